/*
 * Checks the keyboard's options menu, mostly as plain entries and at the end as a real QMenu. The
 * menu is computed from a recording session that holds preferences, clipboard history and panels;
 * running an entry's action changes a preference, posts a notification or calls the session, and
 * the tests read back those records. Entries are a snapshot, so ticks, titles and enabled states
 * are looked up again after each change. The QMenu tests then check that the translation into
 * actions keeps order, ticks, icons, tooltips and ampersands.
 */
#include "keyboard/chrome/chromenotifications.h"
#include "keyboard/chrome/keyboardoptionsmenu.h"
#include "recordingchromesession.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace {

class OptionsMenu : public ::testing::Test
{
protected:
    // Builds the whole menu anew on each call, so at() and choose() always see the current state
    // of the session.
    QList<MenuEntry> entries() const { return KeyboardOptionsMenu(session).entries(); }

    // The entry at a path of titles, e.g. {"Dwell", "Default action", "Drag and Drop"}.
    MenuEntry at(const QStringList& path) const
    {
        QList<MenuEntry> level = entries();
        MenuEntry found;
        for (const QString& title : path) {
            // An unknown title is reported and ends the walk with an empty entry, so the caller
            // gets a named failure instead of a crash.
            const auto e = MenuEntry::find(level, title);
            EXPECT_TRUE(e) << qPrintable(title);
            if (!e)
                return {};
            found = *e;
            level = found.children;
        }
        return found;
    }

    // Acts like a click: the entry must be enabled and have an action. A failed ASSERT leaves only
    // this helper, not the calling test, which goes on and fails at its own checks.
    void choose(const QStringList& path) const
    {
        const MenuEntry e = at(path);
        ASSERT_TRUE(e.enabled) << qPrintable(path.join(u'/'));
        ASSERT_TRUE(bool(e.action));
        e.action();
    }

    // Looks at direct children only; ticks inside nested submenus do not show up.
    static QStringList ticked(const MenuEntry& submenu)
    {
        QStringList titles;
        for (const MenuEntry& e : submenu.children)
            if (e.ticked)
                titles.append(e.title);
        return titles;
    }

    // Separators appear as "-", so one list comparison covers the grouping as well as the order.
    static QStringList titles(const QList<MenuEntry>& list)
    {
        QStringList out;
        for (const MenuEntry& e : list)
            out.append(e.kind == MenuEntry::Kind::separator ? QStringLiteral("-") : e.title);
        return out;
    }

    // Mutable because the helpers are const while the menu and its actions change the session.
    mutable RecordingChromeSession session;
};

} // namespace

TEST_F(OptionsMenu, TopLevelOrderAndScanLineOnlyInScanMode)
{
    // Fifteen items, separators included. The QMenu test relies on these positions: 0 is
    // Clipboard, 2 a separator, 7 Close keyboard and 10 Size.
    const QStringList base{QStringLiteral("Clipboard"),  QStringLiteral("Panels"),         QStringLiteral("-"),
                           QStringLiteral("Settings…"),  QStringLiteral("Custom Keys…"),   QStringLiteral("Report a bug…"),
                           QStringLiteral("-"),          QStringLiteral("Close keyboard"), QStringLiteral("Minimize to pill"),
                           QStringLiteral("-"),          QStringLiteral("Size"),           QStringLiteral("Appearance"),
                           QStringLiteral("Opacity"),    QStringLiteral("Dwell"),          QStringLiteral("Fade keyboard when idle")};
    EXPECT_EQ(titles(entries()), base);

    session.prefs.setScanModeEnabled(true);
    const struct { ScanPhase phase; const char* title; } phases[] = {
        {ScanPhase::idle, "Scan: ready"}, {ScanPhase::row, "Scan: rows"}, {ScanPhase::key, "Scan: keys"}};
    for (const auto& c : phases) {
        SCOPED_TRACE(c.title);
        session.phase = c.phase;
        const auto menu = entries();
        EXPECT_EQ(titles(menu), (base + QStringList{QStringLiteral("-"), QString::fromUtf8(c.title)}));
        // The scan line only informs: it is disabled and has nothing to run.
        EXPECT_FALSE(menu.last().enabled);
        EXPECT_FALSE(bool(menu.last().action));
    }
}

TEST_F(OptionsMenu, SizeTickIsStrictlyWithinFivePercent)
{
    // The scale is the width divided by 980. 760 gives 0.776, which is 0.024 from 80%; 280 gives
    // 0.286, which is 0.014 from 30%. At 735 no size is ticked, because a distance of exactly 0.05
    // does not count.
    const struct { double width; QStringList ticked; } cases[] = {
        {760, {QStringLiteral("80%")}},  // 0.776
        {735, {}},                       // exactly 0.75: 0.05 from both neighbours
        {980, {QStringLiteral("100%")}},
        {280, {QStringLiteral("30%")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        session.prefs.setKeyboardPanelWidth(c.width);
        EXPECT_EQ(ticked(at({QStringLiteral("Size")})), c.ticked);
    }

    choose({QStringLiteral("Size"), QStringLiteral("70%")});
    // The size is asked for by a notification carrying the scale, not by a pixel width.
    ASSERT_EQ(session.posted.size(), 1);
    EXPECT_EQ(session.posted[0].name, ChromeNotification::setKeyboardSizeScale);
    EXPECT_EQ(session.posted[0].userInfo.value(QStringLiteral("scale")).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(session.posted[0].userInfo.value(QStringLiteral("scale")).toDouble(), 0.7);
}

TEST_F(OptionsMenu, OpacityChoicesTickAndWriteThroughTheBinding)
{
    // The tolerance is tighter than for Size: 0.875 is 0.025 from 90% and ticks it, while 0.86 is
    // 0.04 away and ticks nothing.
    const struct { double opacity; QStringList ticked; } cases[] = {
        {0.05, {}}, {0.32, {QStringLiteral("30%")}}, {1.0, {QStringLiteral("100%")}}, {0.875, {QStringLiteral("90%")}}, {0.86, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        session.prefs.setPanelOpacity(c.opacity);
        EXPECT_EQ(ticked(at({QStringLiteral("Opacity")})), c.ticked);
    }
    choose({QStringLiteral("Opacity"), QStringLiteral("50%")});
    EXPECT_DOUBLE_EQ(session.prefs.panelOpacity(), 0.5);
    // The same value must have reached the stored defaults, not just the preferences object.
    EXPECT_DOUBLE_EQ(testplatform::defaults().object(QStringLiteral("panelOpacity")).toDouble(), 0.5);
    // The loop above set the opacity on the preferences directly and left no trace here; the
    // announcement comes from the menu's action alone.
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("announce")});
}

TEST_F(OptionsMenu, AppearanceListsEveryThemeButCustom)
{
    session.prefs.setThemePreset(ThemePreset::forestMist);
    const MenuEntry appearance = at({QStringLiteral("Appearance")});
    // A new theme changes this count, and the first and last titles pin the order of the list.
    ASSERT_EQ(appearance.children.size(), 11);
    EXPECT_EQ(appearance.children.first().title, QStringLiteral("Paper & Ink"));
    EXPECT_EQ(appearance.children.last().title, QStringLiteral("Bold Pop"));
    EXPECT_EQ(ticked(appearance), QStringList{QStringLiteral("Forest Mist")});
    choose({QStringLiteral("Appearance"), QStringLiteral("Bold Pop")});
    EXPECT_EQ(session.prefs.themePreset(), ThemePreset::boldPop);
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("announce")}); // plain binding: no side effect
}

TEST_F(OptionsMenu, ChoosingHowDwellWorksTurnsDwellOn)
{
    // One write to a dwell setting leaves the pair applyDwell, announce, as "Always dwell in
    // panel" shows. The first four choices leave the pair twice: once for the choice itself and
    // once for turning dwell on. "Actions toolbar" does not touch how dwell runs, so it is only
    // announced.
    const struct { QStringList path; QStringList calls; } cases[] = {
        {{QStringLiteral("Dwell"), QStringLiteral("Default action"), QStringLiteral("Drag and Drop")},
         {QStringLiteral("applyDwell"), QStringLiteral("announce"), QStringLiteral("applyDwell"), QStringLiteral("announce")}},
        {{QStringLiteral("Dwell"), QStringLiteral("Scope"), QStringLiteral("Screen")},
         {QStringLiteral("applyDwell"), QStringLiteral("announce"), QStringLiteral("applyDwell"), QStringLiteral("announce")}},
        {{QStringLiteral("Dwell"), QStringLiteral("Panel: 400 ms")},
         {QStringLiteral("applyDwell"), QStringLiteral("announce"), QStringLiteral("applyDwell"), QStringLiteral("announce")}},
        {{QStringLiteral("Dwell"), QStringLiteral("Screen: 4 s")},
         {QStringLiteral("applyDwell"), QStringLiteral("announce"), QStringLiteral("applyDwell"), QStringLiteral("announce")}},
        // Switches never turn dwell on by themselves.
        {{QStringLiteral("Dwell"), QStringLiteral("Actions toolbar")}, {QStringLiteral("announce")}},
        {{QStringLiteral("Dwell"), QStringLiteral("Always dwell in panel")},
         {QStringLiteral("applyDwell"), QStringLiteral("announce")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path.join(u'/')));
        // A session for each case starts with an empty call list and dwell off, so no case profits
        // from an earlier one. The fixture's at() cannot be used, as it reads the fixture's own
        // session.
        RecordingChromeSession fresh;
        fresh.prefs.setDwellEnabled(false);
        const QList<MenuEntry> menu = KeyboardOptionsMenu(fresh).entries();
        const auto dwell = MenuEntry::find(menu, QStringLiteral("Dwell"));
        ASSERT_TRUE(dwell);
        QList<MenuEntry> level = dwell->children;
        MenuEntry e;
        // The first title, "Dwell", was already resolved above.
        for (const QString& title : c.path.mid(1)) {
            const auto found = MenuEntry::find(level, title);
            ASSERT_TRUE(found) << qPrintable(title);
            e = *found;
            level = e.children;
        }
        e.action();
        EXPECT_EQ(fresh.calls, c.calls);
        // The number of calls doubles as the expectation: four mean the choice also switched dwell
        // on, fewer mean it stayed off.
        EXPECT_EQ(fresh.prefs.dwellEnabled(), c.calls.size() == 4);
    }
    // The default action and the times land where asked.
    choose({QStringLiteral("Dwell"), QStringLiteral("Default action"), QStringLiteral("Drag and Drop")});
    EXPECT_EQ(session.prefs.dwellAction(), DwellAction::dragDrop);
    EXPECT_TRUE(session.prefs.dwellEnabled());
    EXPECT_EQ(ticked(at({QStringLiteral("Dwell"), QStringLiteral("Default action")})),
              QStringList{QStringLiteral("Drag and Drop")});
}

TEST_F(OptionsMenu, DwellSwitchAndPause)
{
    EXPECT_FALSE(at({QStringLiteral("Dwell"), QStringLiteral("Pause Dwell")}).enabled); // dwell off
    // The title occurs twice in the path: the submenu and the switch inside it are both called
    // "Dwell".
    choose({QStringLiteral("Dwell"), QStringLiteral("Dwell")});
    EXPECT_TRUE(session.prefs.dwellEnabled());
    choose({QStringLiteral("Dwell"), QStringLiteral("Pause Dwell")});
    EXPECT_EQ(session.calls.last(), QStringLiteral("selectAction:pause"));
    // Set directly so that the next menu is built in the paused state, where the entry offers to
    // resume and names the action it returns to.
    session.prefs.setDwellAction(DwellAction::pause);
    choose({QStringLiteral("Dwell"), QStringLiteral("Resume (Left Click)")});
    EXPECT_EQ(session.calls.last(), QStringLiteral("selectAction:leftClick"));

    // Clears earlier notifications so that index 0 below is the one from this choice.
    session.posted.clear();
    choose({QStringLiteral("Dwell"), QStringLiteral("More in Settings…")});
    ASSERT_EQ(session.posted.size(), 1);
    EXPECT_EQ(session.posted[0].name, ChromeNotification::openSettingsWindow);
    EXPECT_EQ(session.posted[0].userInfo.value(QStringLiteral("category")).toString(), QStringLiteral("accessibility"));
}

TEST_F(OptionsMenu, FadeDelayTurnsFadingOnAndTheSwitchOnlyFlips)
{
    session.prefs.setPanelIdleDimmingEnabled(false);
    const MenuEntry fade = at({QStringLiteral("Fade keyboard when idle")});
    EXPECT_EQ(titles(fade.children),
              (QStringList{QStringLiteral("Fade when idle"), QStringLiteral("-"), QStringLiteral("10s"), QStringLiteral("20s"),
                           QStringLiteral("30s"), QStringLiteral("40s"), QStringLiteral("50s"), QStringLiteral("60s")}));
    // The delay stays ticked while fading is off; the switch itself carries no tick, which is why
    // "Fade when idle" is missing here.
    EXPECT_EQ(ticked(fade), QStringList{QStringLiteral("10s")});

    // A delay writes two settings: 30 seconds, and fading switched on.
    choose({QStringLiteral("Fade keyboard when idle"), QStringLiteral("30s")});
    EXPECT_DOUBLE_EQ(session.prefs.panelIdleDimDelaySeconds(), 30);
    EXPECT_TRUE(session.prefs.panelIdleDimmingEnabled());

    choose({QStringLiteral("Fade keyboard when idle"), QStringLiteral("Fade when idle")});
    EXPECT_FALSE(session.prefs.panelIdleDimmingEnabled());
    // Switching off keeps the delay, so switching on again would return to 30 seconds.
    EXPECT_DOUBLE_EQ(session.prefs.panelIdleDimDelaySeconds(), 30);
}

TEST_F(OptionsMenu, ReportABugSendsTheApplicationInFrontWhenChosen)
{
    session.frontmost = QStringLiteral("org.example.before");
    const MenuEntry report = at({QStringLiteral("Report a bug…")});
    // The application in front changes after the entry was built. The action has to ask at the
    // moment it runs, so "before" must not appear in the notification.
    session.frontmost = QStringLiteral("org.gnome.TextEditor");
    report.action();
    // The same entry runs a second time, now with no application in front, and still posts.
    session.frontmost.reset();
    report.action();
    ASSERT_EQ(session.posted.size(), 2);
    EXPECT_EQ(session.posted[0].name, ChromeNotification::openBugReport);
    EXPECT_EQ(session.posted[0].userInfo.value(QStringLiteral("kind")).toString(), QStringLiteral("bug"));
    EXPECT_EQ(session.posted[0].userInfo.value(QStringLiteral("frontmostBundleID")).toString(),
              QStringLiteral("org.gnome.TextEditor"));
    // The key is there, holding a null value.
    ASSERT_TRUE(session.posted[1].userInfo.contains(QStringLiteral("frontmostBundleID")));
    EXPECT_TRUE(session.posted[1].userInfo.value(QStringLiteral("frontmostBundleID")).isNull());
}

TEST_F(OptionsMenu, WindowItemsPostTheirNotifications)
{
    const struct { const char* title; QString name; } cases[] = {
        {"Settings…", ChromeNotification::openSettings},   {"Custom Keys…", ChromeNotification::openPanelEditor},
        {"Close keyboard", ChromeNotification::hidePanel}, {"Minimize to pill", ChromeNotification::minimizePanel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The fixture's session is shared by all four cases, so the list is emptied to make each
        // count stand alone.
        session.posted.clear();
        choose({QString::fromUtf8(c.title)});
        ASSERT_EQ(session.posted.size(), 1);
        EXPECT_EQ(session.posted[0].name, c.name);
        // These four carry no data: the name of the notification is the whole message.
        EXPECT_TRUE(session.posted[0].userInfo.isEmpty());
    }
}

TEST_F(OptionsMenu, ClipboardEntriesAsOneLineTitles)
{
    EXPECT_EQ(titles(at({QStringLiteral("Clipboard")}).children), QStringList{QStringLiteral("Nothing copied yet")});
    // The placeholder is an ordinary entry that is disabled, so it cannot be chosen as if it were
    // a copied text.
    EXPECT_FALSE(at({QStringLiteral("Clipboard"), QStringLiteral("Nothing copied yet")}).enabled);

    const QString longEntry = QString(200, u'a');
    session.history = {QStringLiteral("first line\n  second line"), longEntry};
    const MenuEntry clipboard = at({QStringLiteral("Clipboard")});
    // Two texts, one item between them and the clear entry, which is therefore at index 3.
    ASSERT_EQ(clipboard.children.size(), 4);
    // The line break and the spaces after it shrink to a single space.
    EXPECT_EQ(clipboard.children[0].title, QStringLiteral("first line second line"));
    // A long title is cut to 48 characters, the ellipsis included: 47 letters and "…".
    EXPECT_EQ(clipboard.children[1].title, QString(47, u'a') + u'…');
    EXPECT_EQ(clipboard.children[1].toolTip, longEntry);
    // The tooltip holds the first 600 characters as the user sees them: an accented letter
    // written as two code units, or an emoji, is one character and is never cut in half.
    const QString accented = QString(700, u'e').replace(QStringLiteral("e"), QStringLiteral("e\u0301"));
    session.history = {accented, QString(599, u'a') + QStringLiteral("😀😀")};
    const MenuEntry tips = at({QStringLiteral("Clipboard")});
    EXPECT_EQ(tips.children[0].toolTip, accented.left(1200));
    EXPECT_EQ(tips.children[1].toolTip, QString(599, u'a') + QStringLiteral("😀"));
    EXPECT_EQ(clipboard.children[3].title, QStringLiteral("Clear Clipboard History"));
    // These entries were built before the history was replaced and still act on their own text.
    // What is pasted is the original with its line break and spaces, not the shortened title.
    clipboard.children[0].action();
    clipboard.children[3].action();
    EXPECT_EQ(session.calls, (QStringList{QStringLiteral("paste:first line\n  second line"), QStringLiteral("clearHistory")}));
}

TEST_F(OptionsMenu, PanelsSubmenu)
{
    // With no panel open there is no "Back to Keyboard"; the switch for the button is offered even
    // when the list is empty.
    EXPECT_EQ(titles(at({QStringLiteral("Panels")}).children),
              (QStringList{QStringLiteral("No panels yet"), QStringLiteral("-"), QStringLiteral("Show Panels Button on Keyboard")}));

    session.prefs.setShowPanelsButton(true);
    // The first panel has no name and is the open one: it is listed as "Untitled panel" and
    // ticked.
    session.panels = {{QStringLiteral("p1"), QString(), true}, {QStringLiteral("p2"), QStringLiteral("Code"), false}};
    session.panelsOpen = true;
    const MenuEntry panels = at({QStringLiteral("Panels")});
    EXPECT_EQ(titles(panels.children),
              (QStringList{QStringLiteral("Untitled panel"), QStringLiteral("Code"), QStringLiteral("-"),
                           QStringLiteral("Back to Keyboard"), QStringLiteral("-"), QStringLiteral("Show Panels Button on Keyboard")}));
    EXPECT_EQ(ticked(panels), (QStringList{QStringLiteral("Untitled panel"), QStringLiteral("Show Panels Button on Keyboard")}));
    // Positions follow the list above: 1 is "Code", 3 "Back to Keyboard", 5 the button switch. The
    // panel is opened by its id, p2, not by its title.
    panels.children[1].action();
    panels.children[3].action();
    // Read before the action runs, since the action flips the setting.
    const bool shown = session.prefs.showPanelsButton();
    panels.children[5].action();
    EXPECT_EQ(session.prefs.showPanelsButton(), !shown);
    EXPECT_EQ(testplatform::defaults().object(QStringLiteral("showPanelsButton")).toBool(), !shown);
    // An exact list, so it also shows that the button switch makes no call on the session.
    EXPECT_EQ(session.calls, (QStringList{QStringLiteral("openPanel:p2"), QStringLiteral("closePanels")}));
}

TEST_F(OptionsMenu, QMenuIsBuiltFreshFromTheEntries)
{
    session.prefs.setKeyboardPanelWidth(760);
    // buildMenu returns a bare pointer that the caller owns.
    std::unique_ptr<QMenu> menu(KeyboardOptionsMenu::buildMenu(entries()));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 15);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Clipboard"));
    ASSERT_NE(actions[0]->menu(), nullptr);
    EXPECT_FALSE(actions[0]->icon().isNull());
    EXPECT_TRUE(actions[2]->isSeparator());
    // Position 10 is Size, separators counted.
    QMenu* size = actions[10]->menu();
    ASSERT_NE(size, nullptr);
    QStringList checked;
    for (QAction* a : size->actions())
        if (a->isChecked())
            checked.append(a->text());
    EXPECT_EQ(checked, QStringList{QStringLiteral("80%")});
    actions[7]->trigger(); // Close keyboard
    ASSERT_EQ(session.posted.size(), 1);
    EXPECT_EQ(session.posted[0].name, ChromeNotification::hidePanel);

    // A second opening reflects the settings changed since.
    session.prefs.setKeyboardPanelWidth(980);
    // Nothing is carried over from the first menu, which still exists: 980 wide is a scale of 1.0,
    // so only 100% is checked.
    std::unique_ptr<QMenu> again(KeyboardOptionsMenu::buildMenu(entries()));
    checked.clear();
    for (QAction* a : again->actions()[10]->menu()->actions())
        if (a->isChecked())
            checked.append(a->text());
    EXPECT_EQ(checked, QStringList{QStringLiteral("100%")});
}

TEST_F(OptionsMenu, MenuTextsShowTheirAmpersands)
{
    // Qt reads "&" in a menu text as a mnemonic mark and hides it: the theme "Paper & Ink", a
    // copied "R&D" or a panel named "Tom & Jerry" must still read as they are written.
    session.history = {QStringLiteral("R&D notes")};
    session.panels = {{QStringLiteral("p1"), QStringLiteral("Tom & Jerry"), false}};
    std::unique_ptr<QMenu> menu(KeyboardOptionsMenu::buildMenu(entries()));
    // The text a menu shows for an action, mnemonic marks removed.
    const auto shown = [](const QAction* a) { return a->iconText(); };
    // Compares the text as the user reads it. An unescaped "R&D notes" would read "RD notes" and
    // not be found, which is the failure this test is after.
    const auto find = [&](QMenu* in, const QString& title) -> QAction* {
        for (QAction* a : in->actions())
            if (shown(a) == title)
                return a;
        ADD_FAILURE() << "no item reads " << qPrintable(title);
        return nullptr;
    };
    const struct { const char* submenu; const char* item; } cases[] = {
        {"Appearance", "Paper & Ink"}, {"Clipboard", "R&D notes"}, {"Panels", "Tom & Jerry"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        QAction* sub = find(menu.get(), QString::fromUtf8(c.submenu));
        // Both conditions are needed before going on: find() returns null for a missing title, and
        // a plain action has no submenu.
        ASSERT_TRUE(sub && sub->menu());
        QAction* item = find(sub->menu(), QString::fromUtf8(c.item));
        ASSERT_NE(item, nullptr);
        EXPECT_NE(item->toolTip(), QString()) << "tooltips are never stripped";
    }
    QAction* paste = find(find(menu.get(), QStringLiteral("Clipboard"))->menu(), QStringLiteral("R&D notes"));
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(paste->toolTip(), QStringLiteral("R&D notes"));
    // Only the displayed text is escaped; the text handed to the session has its single ampersand.
    paste->trigger();
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("paste:R&D notes")});
}

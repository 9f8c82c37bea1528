/*
 * Builds the options menu in two stages: entries() describes it as a list of MenuEntry values read
 * from the session and its preferences, and buildMenu() turns such a list into a QMenu, calling
 * itself for submenus. Ticks and enabled states are fixed when the list is made, while the actions
 * are closures that do their work when chosen, with toggles reading the value at that moment.
 * Closures hold the session by plain pointer, so it must outlive the menus made from them. popUp()
 * joins both stages with a fresh list for each opening.
 */
#include "keyboard/chrome/keyboardoptionsmenu.h"

#include "keyboard/chrome/chromeglyphs.h"
#include "keyboard/chrome/chromenotifications.h"
#include "keyboard/chrome/chromesession.h"
#include "settings/clipboardhistory.h"
#include "settings/settingsbindings.h"
#include "settings/themepreset.h"
#include "settings/userpreferences.h"

#include <QCursor>
#include <QMenu>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

using Choice = KeyboardOptionsMenu::Choice;

QList<Choice> percentChoices()
{
    QList<Choice> choices;
    // Counting in whole percents keeps the steps exact; the division comes last. The list runs
    // from "100%" with 1.0 down to "30%" with 0.3, eight choices in all.
    for (int percent = 100; percent >= 30; percent -= 10)
        choices.append({QString::number(percent) + u'%', percent / 100.0});
    return choices;
}

// Every listed theme, in declaration order; the custom theme is set on the settings page only.
QList<ThemePreset> menuThemes()
{
    QList<ThemePreset> themes;
    for (ThemePreset preset : allCases<ThemePreset>())
        if (preset != ThemePreset::custom)
            themes.append(preset);
    return themes;
}

// Qt takes "&" in a menu text for a mnemonic mark and hides it; titles such as "Paper & Ink", a
// copied text or a panel's name must show every character as written.
QString menuText(QString title)
{
    return title.replace(u'&', QStringLiteral("&&"));
}

// The first `count` characters as the user sees them (grapheme clusters), so that an emoji or
// an accented letter is never cut in half.
QString leadingCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // The finder returns positions in UTF-16 units, so an emoji of four units that forms one
    // cluster moves end by 4 for one step. Testing end against the size stops the loop before the
    // finder runs out and returns -1, and a text shorter than the count comes back whole.
    for (int n = 0; n < count && end < text.size(); ++n)
        end = finder.toNextBoundary();
    return text.left(end);
}

} // namespace

// Searches this level only and does not go down into submenus. With equal titles the first entry
// wins, and the result is a copy, so changing it leaves the list as it was.
std::optional<MenuEntry> MenuEntry::find(const QList<MenuEntry>& entries, const QString& title)
{
    for (const MenuEntry& e : entries)
        if (e.kind != Kind::separator && e.title == title)
            return e;
    return std::nullopt;
}

const QList<Choice>& KeyboardOptionsMenu::sizeChoices()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const QList<Choice> choices = percentChoices();
    return choices;
}

const QList<Choice>& KeyboardOptionsMenu::opacityChoices()
{
    static const QList<Choice> choices = percentChoices();
    return choices;
}

const QList<Choice>& KeyboardOptionsMenu::dwellPanelTimes()
{
    // The values are milliseconds here, whereas the size and opacity lists carry fractions; the
    // unit of a Choice depends on its list.
    static const QList<Choice> choices{{QStringLiteral("400 ms"), 400},
                                       {QStringLiteral("650 ms"), 650},
                                       {QStringLiteral("1000 ms"), 1000},
                                       {QStringLiteral("2000 ms"), 2000}};
    return choices;
}

const QList<Choice>& KeyboardOptionsMenu::dwellScreenTimes()
{
    // The labels count seconds but the values are milliseconds: "2 s" carries 2000.
    static const QList<Choice> choices{{QStringLiteral("1 s"), 1000},
                                       {QStringLiteral("2 s"), 2000},
                                       {QStringLiteral("3 s"), 3000},
                                       {QStringLiteral("4 s"), 4000}};
    return choices;
}

QList<MenuEntry> KeyboardOptionsMenu::entries() const
{
    ChromeSession* session = &m_session;
    // The inner closure copies the pointer and the name, because it runs long after this method
    // and its locals are gone.
    auto post = [session](const QString& name) { return [session, name] { session->post(name); }; };

    QList<MenuEntry> menu;
    menu.append(clipboardMenuItem());
    menu.append(panelsMenuItem());
    menu.append(MenuEntry::separator());
    menu.append(MenuEntry::item(QStringLiteral("Settings…"), post(ChromeNotification::openSettings)));
    menu.append(MenuEntry::item(QStringLiteral("Custom Keys…"), post(ChromeNotification::openPanelEditor)));
    menu.append(MenuEntry::item(QStringLiteral("Report a bug…"), [session] {
        // The application in front when the item is chosen, not when the menu opened.
        const std::optional<QString> bundleID = session->frontmostBundleID();
        // With no application in front the key is still sent, holding a null value, so a receiver
        // finds the key either way.
        session->post(ChromeNotification::openBugReport,
                      {{ChromeNotification::kindKey.toString(), QStringLiteral("bug")},
                       {ChromeNotification::frontmostBundleIDKey.toString(),
                        bundleID ? QVariant(*bundleID) : QVariant::fromValue(nullptr)}});
    }));
    menu.append(MenuEntry::separator());
    menu.append(MenuEntry::item(QStringLiteral("Close keyboard"), post(ChromeNotification::hidePanel)));
    menu.append(MenuEntry::item(QStringLiteral("Minimize to pill"), post(ChromeNotification::minimizePanel)));
    menu.append(MenuEntry::separator());
    menu.append(sizeMenuItem());
    menu.append(appearanceMenuItem());
    menu.append(opacityMenuItem());
    menu.append(dwellMenuItem());
    menu.append(fadeWhenIdleMenuItem());
    // A status line, not a command: it is disabled and shows the phase at the time the list was
    // made, without following later changes.
    if (m_session.preferences().scanModeEnabled()) {
        menu.append(MenuEntry::separator());
        QString status;
        switch (m_session.scanPhase()) {
        case ScanPhase::idle: status = QStringLiteral("Scan: ready"); break;
        case ScanPhase::row: status = QStringLiteral("Scan: rows"); break;
        case ScanPhase::key: status = QStringLiteral("Scan: keys"); break;
        }
        menu.append(MenuEntry::disabled(status));
    }
    // Last, as in the tray's menu it stands for.
    if (m_session.offersQuit()) {
        menu.append(MenuEntry::separator());
        menu.append(MenuEntry::item(QStringLiteral("Quit Murnavel"), [session] { session->quitApplication(); }));
    }
    return menu;
}

MenuEntry KeyboardOptionsMenu::clipboardMenuItem() const
{
    ChromeSession* session = &m_session;
    QList<MenuEntry> items;
    const QStringList history = m_session.clipboardHistoryEntries();
    if (history.isEmpty()) {
        items.append(MenuEntry::disabled(QStringLiteral("Nothing copied yet")));
    } else {
        for (const QString& text : history) {
            // The title is shortened for display, but the closure keeps the full text, so pasting
            // depends neither on the title nor on the entry's place in the history when it is
            // chosen.
            MenuEntry e = MenuEntry::item(ClipboardHistory::menuTitle(text, 48),
                                          [session, text] { session->pasteClipboardHistoryEntry(text); });
            // The tool tip shows much more of the text than the title, with a limit so that a very
            // long copy does not fill the screen.
            e.toolTip = leadingCharacters(text, 600);
            items.append(e);
        }
        items.append(MenuEntry::separator());
        items.append(MenuEntry::item(QStringLiteral("Clear Clipboard History"),
                                     [session] { session->clearClipboardHistory(); }));
    }
    MenuEntry menu = MenuEntry::submenu(QStringLiteral("Clipboard"), items);
    menu.symbol = QStringLiteral("doc.on.clipboard");
    return menu;
}

MenuEntry KeyboardOptionsMenu::panelsMenuItem() const
{
    ChromeSession* session = &m_session;
    QList<MenuEntry> items;
    const QList<FloatingPanelRow> panels = m_session.listedFloatingPanels();
    if (panels.isEmpty())
        items.append(MenuEntry::disabled(QStringLiteral("No panels yet")));
    for (const FloatingPanelRow& panel : panels) {
        // The closure needs its own copy of the id, since the row belongs to a list that ends with
        // this method.
        const QString id = panel.id;
        items.append(MenuEntry::choice(panel.name.isEmpty() ? QStringLiteral("Untitled panel") : panel.name,
                                       panel.isOpen, [session, id] { session->openFloatingPanel(id); }));
    }
    // The way back is offered only while floating panels are open.
    if (m_session.floatingPanelsOpen()) {
        items.append(MenuEntry::separator());
        items.append(MenuEntry::item(QStringLiteral("Back to Keyboard"), [session] { session->closeFloatingPanels(); }));
    }
    items.append(MenuEntry::separator());
    items.append(MenuEntry::choice(QStringLiteral("Show Panels Button on Keyboard"),
                                   m_session.preferences().showPanelsButton(), [session] {
                                       // Flips the value found at the click, not the one ticked
                                       // when the list was made. This entry writes to the
                                       // preferences directly, so it calls persist() itself.
                                       UserPreferences& prefs = session->preferences();
                                       prefs.setShowPanelsButton(!prefs.showPanelsButton());
                                       prefs.persist();
                                   }));
    MenuEntry menu = MenuEntry::submenu(QStringLiteral("Panels"), items);
    menu.symbol = QStringLiteral("square.grid.2x2");
    return menu;
}

MenuEntry KeyboardOptionsMenu::sizeMenuItem() const
{
    ChromeSession* session = &m_session;
    // The size scale is worked out from the panel's width, so the tick follows a width that was
    // set by other means as well.
    const double current = m_session.preferences().keyboardPanelWidth() / sizeBaseWidth;
    QList<MenuEntry> items;
    for (const auto& [title, value] : sizeChoices()) {
        // The choices are 0.1 apart, so a tolerance of 0.05 ticks the nearest one: a scale of 0.84
        // ticks 80%. A scale of 1.2 is outside the list and ticks nothing.
        items.append(MenuEntry::choice(title, std::abs(current - value) < 0.05, [session, value] {
            // The new size is posted as a request carrying the scale; no preference is written
            // here.
            session->post(ChromeNotification::setKeyboardSizeScale,
                          {{ChromeNotification::scaleKey.toString(), value}});
        }));
    }
    return MenuEntry::submenu(QStringLiteral("Size"), items);
}

MenuEntry KeyboardOptionsMenu::appearanceMenuItem() const
{
    // The SettingsBindings object is a temporary that ends with this statement. The binding taken
    // from it is copied into each closure below.
    const auto binding = SettingsBindings(m_session.bindingsSession())
                             .prefBinding(&UserPreferences::themePreset, &UserPreferences::setThemePreset);
    const ThemePreset current = m_session.preferences().themePreset();
    QList<MenuEntry> items;
    for (ThemePreset preset : menuThemes())
        items.append(MenuEntry::choice(displayName(preset), preset == current, [binding, preset] { binding.set(preset); }));
    return MenuEntry::submenu(QStringLiteral("Appearance"), items);
}

MenuEntry KeyboardOptionsMenu::opacityMenuItem() const
{
    const auto binding = SettingsBindings(m_session.bindingsSession()).panelOpacityBinding();
    const double current = m_session.preferences().panelOpacity();
    QList<MenuEntry> items;
    // The tolerance is less than half a step, so values between two choices can leave the list
    // unticked: 0.82 ticks 80%, but 0.85 ticks nothing.
    for (const auto& [title, value] : opacityChoices())
        items.append(MenuEntry::choice(title, std::abs(current - value) < 0.03, [binding, value] { binding.set(value); }));
    return MenuEntry::submenu(QStringLiteral("Opacity"), items);
}

// Ticks are read from the preferences now, while changes go through bindings that the closures
// hold by value, because the locals here are gone by the time an entry is chosen.
MenuEntry KeyboardOptionsMenu::dwellMenuItem() const
{
    ChromeSession* session = &m_session;
    const SettingsBindings bindings(m_session.bindingsSession());
    const UserPreferences& prefs = m_session.preferences();
    const auto enabled = bindings.dwellEnabledBinding();
    // Choosing how dwell works means the user wants it: switch it on when it was off.
    auto thenEnable = [enabled](std::function<void()> set) {
        // The choice is stored before dwell is switched on, so dwell starts with the new setting.
        // If dwell is on already, it is not written again.
        return [enabled, set] {
            set();
            if (!enabled.get())
                enabled.set(true);
        };
    };

    QList<MenuEntry> items;
    items.append(MenuEntry::choice(QStringLiteral("Dwell"), prefs.dwellEnabled(), [enabled] { enabled.set(!enabled.get()); }));
    // There is no separate paused flag: dwell is paused when its action is pause. Resuming
    // therefore has to pick an action, and that is left click, whatever was selected before the
    // pause.
    const bool paused = prefs.dwellAction() == DwellAction::pause;
    MenuEntry pause = MenuEntry::item(paused ? QStringLiteral("Resume (Left Click)") : QStringLiteral("Pause Dwell"), [session] {
        // Read again at the click, because the action may have changed since the title was chosen.
        const bool pausedNow = session->preferences().dwellAction() == DwellAction::pause;
        session->selectDwellAction(pausedNow ? DwellAction::leftClick : DwellAction::pause);
    });
    // With dwell off there is nothing to pause, so the entry is greyed out.
    pause.enabled = prefs.dwellEnabled();
    items.append(pause);
    items.append(MenuEntry::separator());

    const auto scope = bindings.dwellScopeBinding();
    QList<MenuEntry> scopes;
    for (const auto& [title, value] : {std::pair{QStringLiteral("Keys"), DwellScope::keys},
                                       std::pair{QStringLiteral("Panel"), DwellScope::panel},
                                       std::pair{QStringLiteral("Screen"), DwellScope::screen}}) {
        const DwellScope v = value;
        scopes.append(MenuEntry::choice(title, prefs.dwellScope() == v, thenEnable([scope, v] { scope.set(v); })));
    }
    items.append(MenuEntry::submenu(QStringLiteral("Scope"), scopes));

    const auto action = bindings.dwellActionBinding();
    QList<MenuEntry> actions;
    for (const auto& [title, value] : {std::pair{QStringLiteral("Pause Dwell"), DwellAction::pause},
                                       std::pair{QStringLiteral("Left Click"), DwellAction::leftClick},
                                       std::pair{QStringLiteral("Double Click"), DwellAction::doubleClick},
                                       std::pair{QStringLiteral("Right Click"), DwellAction::rightClick},
                                       std::pair{QStringLiteral("Drag and Drop"), DwellAction::dragDrop},
                                       std::pair{QStringLiteral("Scroll Menu"), DwellAction::scrollMenu},
                                       std::pair{QStringLiteral("Options Menu"), DwellAction::optionsMenu}}) {
        const DwellAction v = value;
        // Pause Dwell also goes through thenEnable here, so picking it while dwell is off leaves
        // dwell switched on but paused.
        actions.append(MenuEntry::choice(title, prefs.dwellAction() == v, thenEnable([action, v] { action.set(v); })));
    }
    items.append(MenuEntry::submenu(QStringLiteral("Default action"), actions));
    items.append(MenuEntry::separator());

    const auto panelMs = bindings.dwellMsBinding();
    // Panel and screen times are two separate settings listed one after the other in the same
    // menu, so the prefix in the title tells them apart and each group has its own tick.
    for (const auto& [title, value] : dwellPanelTimes()) {
        const double v = value;
        // Half a millisecond absorbs rounding in the stored number. A time that is not listed,
        // such as 700, ticks no entry in the group.
        items.append(MenuEntry::choice(QStringLiteral("Panel: ") + title, std::abs(prefs.dwellMilliseconds() - v) < 0.5,
                                       thenEnable([panelMs, v] { panelMs.set(v); })));
    }
    const auto screenMs = bindings.dwellScreenMsBinding();
    for (const auto& [title, value] : dwellScreenTimes()) {
        const double v = value;
        items.append(MenuEntry::choice(QStringLiteral("Screen: ") + title,
                                       std::abs(prefs.dwellScreenMilliseconds() - v) < 0.5,
                                       thenEnable([screenMs, v] { screenMs.set(v); })));
    }
    items.append(MenuEntry::separator());

    // This toggle and the next do not use thenEnable, so changing them leaves dwell on or off as
    // it was.
    const auto toolbar = bindings.prefBinding(&UserPreferences::dwellShowToolbar, &UserPreferences::setDwellShowToolbar);
    items.append(MenuEntry::choice(QStringLiteral("Actions toolbar"), prefs.dwellShowToolbar(),
                                   [toolbar] { toolbar.set(!toolbar.get()); }));
    const auto alwaysInPanel = bindings.dwellAlwaysInPanelBinding();
    items.append(MenuEntry::choice(QStringLiteral("Always dwell in panel"), prefs.dwellAlwaysInPanel(),
                                   [alwaysInPanel] { alwaysInPanel.set(!alwaysInPanel.get()); }));
    items.append(MenuEntry::separator());
    items.append(MenuEntry::item(QStringLiteral("More in Settings…"), [session] {
        // The category sent along names the settings page to open.
        session->post(ChromeNotification::openSettingsWindow,
                      {{ChromeNotification::categoryKey.toString(), QStringLiteral("accessibility")}});
    }));
    return MenuEntry::submenu(QStringLiteral("Dwell"), items);
}

MenuEntry KeyboardOptionsMenu::fadeWhenIdleMenuItem() const
{
    const SettingsBindings bindings(m_session.bindingsSession());
    const UserPreferences& prefs = m_session.preferences();
    const auto dimming =
        bindings.prefBinding(&UserPreferences::panelIdleDimmingEnabled, &UserPreferences::setPanelIdleDimmingEnabled);
    const auto delay = bindings.panelIdleDimDelayBinding();

    QList<MenuEntry> items;
    items.append(MenuEntry::choice(QStringLiteral("Fade when idle"), prefs.panelIdleDimmingEnabled(),
                                   [dimming] { dimming.set(!dimming.get()); }));
    items.append(MenuEntry::separator());
    // The label is rounded to whole seconds, but the stored value and the comparison for the tick
    // use the unrounded number.
    for (double seconds : UserPreferences::panelIdleDimDelayChoices()) {
        items.append(MenuEntry::choice(QString::number(qRound(seconds)) + u's',
                                       std::abs(prefs.panelIdleDimDelaySeconds() - seconds) < 0.5,
                                       [delay, dimming, seconds] {
                                           // The delay is set before the fade is switched on, so
                                           // the fade never starts with the previous delay.
                                           delay.set(seconds);
                                           // Picking a delay means the user wants the fade.
                                           if (!dimming.get())
                                               dimming.set(true);
                                       }));
    }
    return MenuEntry::submenu(QStringLiteral("Fade keyboard when idle"), items);
}

// Turns one level of entries into a menu and calls itself for the levels below. Each submenu gets
// the menu above it as parent, so deleting the top menu frees the whole tree.
QMenu* KeyboardOptionsMenu::buildMenu(const QList<MenuEntry>& entries, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // QMenu does not show its actions' tool tips by default, and without this the longer clipboard
    // previews would never appear.
    menu->setToolTipsVisible(true);
    for (const MenuEntry& e : entries) {
        switch (e.kind) {
        case MenuEntry::Kind::separator:
            menu->addSeparator();
            break;
        case MenuEntry::Kind::submenu: {
            QMenu* sub = buildMenu(e.children, menu);
            sub->setTitle(menuText(e.title));
            // The icon is drawn in the menu's own text colour, so it matches the titles in light
            // and dark palettes.
            if (!e.symbol.isEmpty())
                sub->setIcon(ChromeGlyphs::icon(e.symbol, menu->palette().color(QPalette::Text)));
            // addMenu does not take ownership; the parent passed to buildMenu above does.
            menu->addMenu(sub);
            break;
        }
        case MenuEntry::Kind::action: {
            QAction* action = menu->addAction(menuText(e.title));
            action->setEnabled(e.enabled);
            // The plain title is used here without menuText, since doubled ampersands would show
            // up as two in a tool tip.
            action->setToolTip(e.toolTip.isEmpty() ? e.title : e.toolTip);
            if (e.checkable) {
                action->setCheckable(true);
                // Set once from the list. A tick does not follow a preference that changes while
                // the menu is open; the next popUp() reads it again.
                action->setChecked(e.ticked);
            }
            // Entries without an action, where calling the empty function would throw, stay
            // unconnected. The function is copied into the lambda, so the entry list may be
            // destroyed while the menu is still open, and the connection ends with the menu.
            if (e.action)
                QObject::connect(action, &QAction::triggered, menu, [run = e.action] { run(); });
            break;
        }
        }
    }
    return menu;
}

QMenu* KeyboardOptionsMenu::popUp(QWidget* parent) const
{
    // The list is a temporary and is gone after this line; the menu keeps copies of what it needs.
    QMenu* menu = buildMenu(entries(), parent);
    // The menu deletes itself once it closes, so the returned pointer must not be used after that
    // without a guard such as QPointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once instead of waiting for a choice, so the caller gets the menu while
    // it is still open.
    menu->popup(QCursor::pos());
    return menu;
}

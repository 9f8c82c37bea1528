/*
 * Drives the general settings page through its menus, switches and shortcut recorders, and checks
 * the stored preferences, the row texts and the calls that reach the session and the login item.
 * Changes run both ways: a control writes its preference, and a change announced by the session
 * makes the page read its controls again, at a limited rate. The shortcut warnings are also
 * checked without a page, through static functions that take the chords directly. The rate is
 * measured on a test clock that the test moves forward itself.
 */
#include "hub/kit/hubcontrols.h"
#include "hub/settings/hotkeyrecorderview.h"
#include "hub/settings/keyboardsettingscontentview.h"
#include "settingsfixture.h"

#include <QKeyEvent>
#include <QLabel>

namespace {

using General = KeyboardSettingsContentView;
// Each modifier has a bit of its own, so a set is their sum: control, option and command give
// 0x40000 + 0x80000 + 0x100000 = 0x1C0000, the number the recording test expects in the store.
constexpr quint64 ctrl = 0x40000, opt = 0x80000, cmd = 0x100000, shift = 0x20000;

class GeneralPageTest : public SettingsFixture
{
protected:
    // Fits only a control that is a direct child of its row. For one nested deeper the cast gives
    // null.
    static HubSettingRow* rowOf(QWidget* control) { return qobject_cast<HubSettingRow*>(control->parentWidget()); }
};

TEST_F(GeneralPageTest, ControlsWriteTheirSettings)
{
    auto page = show<General>();
    choose(control<QComboBox>(page.get(), u"keyboardLayoutID"_s), u"Dvorak"_s);
    EXPECT_EQ(stored(u"keyboardLayoutID"_s).toString(), QStringLiteral("dvorak"));
    choose(control<QComboBox>(page.get(), u"aiTonePreference"_s), u"Concise"_s);
    EXPECT_EQ(stored(u"aiTonePreference"_s).toString(), QStringLiteral("concise"));
    const struct
    {
        QString key;
        bool before;
    } toggles[] = {{u"autoCorrectOnSpaceEnabled"_s, false}, {u"keepRunningAfterQuit"_s, true}, {u"keySoundsEnabled"_s, true}};
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.key.toStdString());
        auto* toggle = control<HubToggle>(page.get(), t.key);
        // Checked before the click, so a changed default is reported as such and not as a switch
        // that failed to write.
        ASSERT_EQ(toggle->isChecked(), t.before);
        click(toggle);
        EXPECT_EQ(stored(t.key).toBool(), !t.before);
    }
    // The layout row names the layout and its note.
    HubSettingRow* layout = rowOf(control<QComboBox>(page.get(), u"keyboardLayoutID"_s));
    EXPECT_EQ(layout->descriptionLabel()->text(), QStringLiteral("Dvorak"));
    EXPECT_EQ(layout->helpButton()->helpText(),
              QStringLiteral("Ergonomic, RSI-friendly. Numbers, modifiers, and punctuation stay QWERTY."));
    // A change made elsewhere shows, at the latest when the refresh interval is over.
    session.bindings().prefBinding(&UserPreferences::keyboardLayoutID, &UserPreferences::setKeyboardLayoutID)
        .set(KeyboardLayoutID::azerty);
    // Without this the menu might still read "Dvorak", because the page may have read its controls
    // too recently to do so again.
    catchUp();
    EXPECT_EQ(control<QComboBox>(page.get(), u"keyboardLayoutID"_s)->currentText(), QStringLiteral("AZERTY"));
}

TEST_F(GeneralPageTest, OnDeviceSwitchRefreshesSuggestionsOnlyWhileTheKeyboardShows)
{
    auto page = show<General>();
    auto* toggle = control<HubToggle>(page.get(), u"foundationNextWordEnrichmentEnabled"_s);
    session.keyboardPanelVisible = false;
    click(toggle);
    EXPECT_TRUE(stored(u"foundationNextWordEnrichmentEnabled"_s).toBool());
    EXPECT_EQ(session.predictionRefreshes, 0);
    // The first click turned the preference on with the keyboard hidden and asked for nothing.
    // This one turns it off with the keyboard visible, so turning it off is also a reason to
    // refresh.
    session.keyboardPanelVisible = true;
    click(toggle);
    EXPECT_EQ(session.predictionRefreshes, 1);
}

TEST_F(GeneralPageTest, LaunchAtLogin)
{
    auto page = show<General>();
    auto* toggle = control<HubToggle>(page.get(), u"launchAtLogin"_s);
    QLabel* description = rowOf(toggle)->descriptionLabel();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(description->text(), QStringLiteral("Start Murnavel quietly when you log in"));
    click(toggle);
    EXPECT_EQ(services.loginStatus, LoginItemStatus::enabled);
    EXPECT_TRUE(toggle->isChecked());
    click(toggle);
    EXPECT_EQ(services.loginStatus, LoginItemStatus::notRegistered);
    EXPECT_FALSE(toggle->isChecked());

    // A refused change shows the reason and the switch shows what the system holds.
    services.nextLoginItemFailure = QStringLiteral("read-only folder");
    click(toggle);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(description->text(), QStringLiteral("Couldn't change: read-only folder"));
    click(toggle);
    EXPECT_TRUE(toggle->isChecked());
    // A change that succeeds also takes the earlier reason away and restores the usual text.
    EXPECT_EQ(description->text(), QStringLiteral("Start Murnavel quietly when you log in"));

    // Awaiting approval reads as on; turning it off unregisters.
    services.loginStatus = LoginItemStatus::requiresApproval;
    // The status was set from outside the page, so a new page is shown to read it.
    auto fresh = show<General>();
    auto* freshToggle = control<HubToggle>(fresh.get(), u"launchAtLogin"_s);
    EXPECT_TRUE(freshToggle->isChecked());
    click(freshToggle);
    EXPECT_EQ(services.loginStatus, LoginItemStatus::notRegistered);
}

TEST_F(GeneralPageTest, ShortcutDescriptionsWarnAndNameConflicts)
{
    // The fields are key code, modifiers, character and mouse button, where -1 means no button. In
    // bareRight the button is 1, so its key code of 0 does not stand for a key.
    const HotkeyChord ctrlK{40, ctrl, u"k"_s, -1};
    const HotkeyChord cmdK{40, cmd, u"k"_s, -1};
    const HotkeyChord optionK{40, opt, u"k"_s, -1};
    const HotkeyChord bareK{40, 0, u"k"_s, -1};
    const HotkeyChord bareRight{0, 0, {}, 1};
    const HotkeyChord shiftJ{38, shift, u"j"_s, -1};
    const QString warn = QStringLiteral("⚠︎");
    const struct
    {
        QString what;
        HotkeyChord panel, scan, dictation;
        // One text for each row, in the order panel toggle, scan select, dictation.
        QStringList expected;
    } cases[] = {
        {u"defaults"_s,
         {40, ctrl | opt | cmd, u"k"_s, -1},
         {38, ctrl | opt | cmd, u"j"_s, -1},
         {2, ctrl | opt | cmd, u"d"_s, -1},
         {u"Click to rebind"_s, u"Click to rebind"_s, u"Click to rebind"_s}},
        {u"all three equal"_s,
         ctrlK,
         ctrlK,
         ctrlK,
         {u"Click to rebind "_s + warn + u" Same as scan select and dictation"_s,
          u"Click to rebind "_s + warn + u" Same as panel toggle and dictation"_s,
          u"Click to rebind "_s + warn + u" Same as panel toggle and scan select"_s}},
        {u"control and command are one grab"_s,
         ctrlK,
         shiftJ,
         cmdK,
         {u"Click to rebind "_s + warn + u" Same as dictation"_s, u"Click to rebind"_s,
          u"Click to rebind "_s + warn + u" Same as panel toggle"_s}},
        {u"different modifiers do not conflict"_s, ctrlK, shiftJ, optionK,
         {u"Click to rebind"_s, u"Click to rebind"_s, u"Click to rebind"_s}},
        {u"bare key and bare button warn, the conflict follows"_s,
         bareK,
         bareRight,
         bareK,
         {u"Click to rebind · "_s + warn + u" add a modifier "_s + warn + u" Same as dictation"_s,
          u"Click to rebind · "_s + warn + u" needs Ctrl or Alt"_s,
          u"Click to rebind · "_s + warn + u" add a modifier "_s + warn + u" Same as panel toggle"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        const General::NamedChords chords{{u"panel toggle"_s, c.panel}, {u"scan select"_s, c.scan}, {u"dictation"_s, c.dictation}};
        QStringList descriptions;
        // The name tells description() which entry is the chord's own. Without it each row would
        // find itself in the list and report a conflict. Control K and command K count as equal
        // although their modifiers are 0x40000 and 0x100000, while option K, with 0x80000,
        // conflicts with neither.
        for (const auto& [name, chord] : chords)
            descriptions.append(General::description(chord, name, chords));
        EXPECT_EQ(descriptions, c.expected);
    }
    const QString base = QStringLiteral("Click the field, then press the key or mouse-button combination you want.");
    // Shift alone is enough for a key to go without a warning, here as in the descriptions above.
    EXPECT_EQ(General::helpText(shiftJ), base);
    EXPECT_TRUE(General::helpText(bareK).endsWith(u"that key fires globally whenever it's pressed — add Ctrl or Alt."));
    EXPECT_TRUE(General::helpText(bareRight).endsWith(u"that click fires globally on every press — add Ctrl or Alt."));
}

TEST_F(GeneralPageTest, RecordingAShortcutUpdatesEveryRow)
{
    auto page = show<General>();
    auto* dictation = control<HotkeyRecorderView>(page.get(), u"dictationHotkeyChord"_s);
    auto* panel = control<HotkeyRecorderView>(page.get(), u"hotkeyChord"_s);
    dictation->startRecording();
    // Carries no native codes, so the recorder has to find the key code 40 from the Qt key.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QCoreApplication::sendEvent(dictation, &event);
    EXPECT_EQ(stored(u"dictationHotkeyKeyCode"_s).toLongLong(), 40);
    EXPECT_EQ(stored(u"dictationHotkeyModifiers"_s).toULongLong(), 0x1C0000u);
    // The recorded chord is the one the panel toggle has by default. Both rows must change,
    // although only the dictation recorder was used.
    EXPECT_EQ(rowOf(panel)->descriptionLabel()->text(), QStringLiteral("Click to rebind ⚠︎ Same as dictation"));
    EXPECT_EQ(rowOf(dictation)->descriptionLabel()->text(), QStringLiteral("Click to rebind ⚠︎ Same as panel toggle"));
}

// While the user types elsewhere the session announces a change on nearly every key: an open
// settings window reads its controls again at most twice a second, and not at all while hidden
// or minimized, until it is back on screen.
TEST_F(GeneralPageTest, StreamedChangesAreReadAtMostTwiceASecondAndOnlyOnScreen)
{
    using namespace std::chrono_literals;
    auto page = show<General>();
    int reads = 0;
    // Counts the times the page really reads its controls, not the announcements it receives.
    page->onRefresh([&reads] { ++reads; });
    // Each key announces twice and takes 50 ms of test time, so 40 keys make 80 announcements in 2
    // s. The count starts again with each call.
    const auto type = [&](int keys) {
        reads = 0;
        for (int i = 0; i < keys; ++i) {
            Q_EMIT session.changed();
            Q_EMIT session.changed();
            testplatform::clock().advance(50ms);
        }
    };
    type(40); // 2 s at 20 keys a second
    // Two reads a second over 2 s make 4. One more or less is allowed, depending on where the
    // interval falls.
    EXPECT_GE(reads, 3);
    EXPECT_LE(reads, 5);

    for (const bool minimize : {false, true}) {
        SCOPED_TRACE(minimize ? "minimized" : "hidden");
        minimize ? page->setWindowState(Qt::WindowMinimized) : page->hide();
        // Twenty keys last one second, time enough for about two reads if the page still followed
        // the changes.
        type(20);
        EXPECT_EQ(reads, 0);
        minimize ? page->setWindowState(Qt::WindowNoState) : page->show();
        // The count was 0 just before and the clock has not moved since, so this read comes from
        // the return to the screen and does not wait for the interval.
        EXPECT_GE(reads, 1) << "read again on coming back";
    }
}

} // namespace

/*
 * Builds a settings page from rows whose controls mostly read and write preferences through
 * bindings, and keeps the rows' changing texts current through callbacks handed to onRefresh. The
 * constructor makes the widgets once; later updates go through refresh(), which recomputes texts
 * from the stored preferences and the login item state. The launch-at-login switch has no
 * preference binding: its status and last error live in two members, which are written first and
 * shown by the refresh that follows. Shortcut rows depend on one another, because a chord that
 * matches another row's is reported by name.
 */
#include "hub/settings/keyboardsettingscontentview.h"

#include "hub/settings/hotkeyrecorderview.h"
#include "platform/x11keytable.h"
#include "settings/keyboardlayoutid.h"
#include "settings/preferenceenums.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Stands before both kinds of warning in description(), so one row can show it twice: once for the
// missing modifier and once for a conflict.
const QString warning = QStringLiteral("⚠︎");

// One row of the layout table. The name fills both the menu and the row's description; the note is
// shown in the help text only.
struct LayoutInfo
{
    KeyboardLayoutID id;
    QString name;
    // Kept without a closing full stop, because the suffix the constructor appends begins with
    // one.
    QString note;
};

// The list is built on the first call and lives until the program ends, so layoutInfo() can hand
// out references into it. Its order is the order of the menu, and its first entry is also the
// fallback for an unknown id, so it must not be empty.
const QList<LayoutInfo>& layouts()
{
    static const QList<LayoutInfo> list{
        {KeyboardLayoutID::qwerty, QStringLiteral("QWERTY"), QStringLiteral("Standard layout")},
        {KeyboardLayoutID::dvorak, QStringLiteral("Dvorak"), QStringLiteral("Ergonomic, RSI-friendly")},
        {KeyboardLayoutID::colemak, QStringLiteral("Colemak"), QStringLiteral("Less finger travel than QWERTY")},
        {KeyboardLayoutID::colemakDH, QStringLiteral("Colemak-DH"), QStringLiteral("Colemak Mod-DH — index/pinky comfort")},
        {KeyboardLayoutID::azerty, QStringLiteral("AZERTY"), QStringLiteral("French standard layout")},
    };
    return list;
}

const LayoutInfo& layoutInfo(KeyboardLayoutID id)
{
    for (const LayoutInfo& info : layouts())
        if (info.id == id)
            return info;
    // An id missing from the table is shown as QWERTY; the stored preference is left as it is.
    return layouts().first();
}

// Tests bits 16 to 31, the same range as HotkeyRecorderView::deviceIndependentMask. Shift,
// 0x20000, gives true; a value with only lower bits set, such as 0x100, masks to 0 and gives
// false.
bool hasModifier(const HotkeyChord& chord)
{
    return (chord.modifiers & 0xFFFF0000ULL) != 0;
}

} // namespace

// These names are keys as well as display text: description() skips a row's own chord by comparing
// them, so they must stay equal to the names in the constructor's shortcut table. The order here
// is the order in which conflicts are listed.
KeyboardSettingsContentView::NamedChords KeyboardSettingsContentView::namedChords(const UserPreferences& preferences)
{
    return {{QStringLiteral("panel toggle"), preferences.hotkeyChord()},
            {QStringLiteral("scan select"), preferences.scanSelectChord()},
            {QStringLiteral("dictation"), preferences.dictationHotkeyChord()}};
}

bool KeyboardSettingsContentView::sameGrab(const HotkeyChord& a, const HotkeyChord& b)
{
    // Control 0x40000 and Command 0x100000 on the same key compare equal here, since they share an
    // X11 mask. With the numeric pad bit added to one of them, 0x240000, the last test sees
    // 0x200000 against 0 and the chords differ.
    return a.keyCode == b.keyCode && a.character == b.character && a.mouseButton == b.mouseButton
        && X11KeyTable::modifierMask(a.modifiers) == X11KeyTable::modifierMask(b.modifiers)
        // Bits without an X11 counterpart (numeric pad, Fn, Help) still tell chords apart.
        && (a.modifiers & 0xE00000ULL) == (b.modifiers & 0xE00000ULL);
}

// Appends up to two warnings to the fixed opening. A key without modifiers that two other
// shortcuts also use gives "Click to rebind · ⚠︎ add a modifier ⚠︎ Same as scan select and
// dictation".
QString KeyboardSettingsContentView::description(const HotkeyChord& chord, const QString& name,
                                                 const NamedChords& chords)
{
    QString text = QStringLiteral("Click to rebind");
    // A negative mouseButton marks a key chord; 0 and up is a mouse button, which gets the other
    // wording.
    if (!hasModifier(chord))
        text += chord.mouseButton < 0 ? QStringLiteral(" · ") + warning + QStringLiteral(" add a modifier")
                                      : QStringLiteral(" · ") + warning + QStringLiteral(" needs Ctrl or Alt");
    QStringList conflicts;
    for (const auto& [other, otherChord] : chords)
        if (other != name && sameGrab(otherChord, chord))
            conflicts.append(other);
    if (!conflicts.isEmpty())
        text += QStringLiteral(" ") + warning + QStringLiteral(" Same as ") + conflicts.join(QStringLiteral(" and "));
    return text;
}

// Uses the same two tests as description(), so the help text explains a missing modifier exactly
// when the row warns about one.
QString KeyboardSettingsContentView::helpText(const HotkeyChord& chord)
{
    const QString base = QStringLiteral("Click the field, then press the key or mouse-button combination you want.");
    if (hasModifier(chord))
        return base;
    if (chord.mouseButton < 0)
        return base + QStringLiteral(" With no modifiers, that key fires globally whenever it's pressed — add Ctrl or Alt.");
    return base + QStringLiteral(" With no modifiers, that click fires globally on every press — add Ctrl or Alt.");
}

// The login item status is read in the initializer list, so it is set before a callback can use
// it. The callbacks outlive this constructor and therefore capture their widgets and strings by
// value.
KeyboardSettingsContentView::KeyboardSettingsContentView(HubSession& session, SettingsServices& services, QWidget* parent)
    : SettingsPage(session, services, parent), m_loginItemStatus(services.loginItemStatus())
{
    const SettingsBindings b = bindings();

    // Layout and auto-correct.
    QList<MenuItem<KeyboardLayoutID>> layoutItems;
    for (const LayoutInfo& info : layouts())
        layoutItems.append({info.name, info.id});
    // Joined directly to a note: "French standard layout" becomes "French standard layout.
    // Numbers, modifiers, and punctuation stay QWERTY."
    const QString layoutSuffix = QStringLiteral(". Numbers, modifiers, and punctuation stay QWERTY.");
    auto* layoutMenu = boundMenu<KeyboardLayoutID>(
        this, fixedItems(layoutItems),
        b.prefBinding(&UserPreferences::keyboardLayoutID, &UserPreferences::setKeyboardLayoutID), 160,
        QStringLiteral("Keyboard layout"));
    layoutMenu->setObjectName(QStringLiteral("keyboardLayoutID"));
    // The help argument is an empty string, where rows without help pass std::nullopt, because the
    // callback below writes to this row's help button.
    auto* layoutRow = new HubSettingRow(QStringLiteral("Keyboard layout"), QString(), QString(), layoutMenu);
    onRefresh([this, layoutRow, layoutSuffix] {
        const LayoutInfo& info = layoutInfo(preferences().keyboardLayoutID());
        layoutRow->descriptionLabel()->setText(info.name);
        layoutRow->helpButton()->setHelpText(info.note + layoutSuffix);
    });
    auto* autoCorrect = boundToggle(this,
        b.prefBinding(&UserPreferences::autoCorrectOnSpaceEnabled, &UserPreferences::setAutoCorrectOnSpaceEnabled),
        QStringLiteral("Auto-correct on space"));
    autoCorrect->setObjectName(QStringLiteral("autoCorrectOnSpaceEnabled"));
    column()->addWidget(settingsGroup(
        {layoutRow, new HubSettingRow(QStringLiteral("Auto-correct on space"),
                                      QStringLiteral("Fixes likely typos when you press Space"), std::nullopt, autoCorrect)}));

    // App.
    column()->addWidget(new HubGroupLabel(QStringLiteral("App")));
    auto* login = new HubToggle(this);
    login->setObjectName(QStringLiteral("launchAtLogin"));
    login->setAccessibleName(QStringLiteral("Launch at login"));
    // Connected to clicked, which setChecked() does not emit, so the refresh below can move the
    // switch without registering the login item again.
    connect(login, &QAbstractButton::clicked, this, [this](bool on) { setLaunchAtLogin(on); });
    auto* loginRow = new HubSettingRow(QStringLiteral("Launch at login"), QString(), std::nullopt, login);
    onRefresh([this, login, loginRow] {
        // A registration still waiting for approval shows as on, and the description then says
        // what the user has to do.
        login->setChecked(m_loginItemStatus == LoginItemStatus::enabled
                          || m_loginItemStatus == LoginItemStatus::requiresApproval);
        QString text;
        // An error takes precedence over the status text and stays, even when the page is shown
        // again, until the next use of the switch.
        if (m_loginItemError)
            text = *m_loginItemError;
        else if (m_loginItemStatus == LoginItemStatus::requiresApproval)
            text = QStringLiteral("Allow Murnavel in your desktop's startup applications");
        else
            text = QStringLiteral("Start Murnavel quietly when you log in");
        loginRow->descriptionLabel()->setText(text);
    });
    auto* keepRunning = boundToggle(this,
        b.prefBinding(&UserPreferences::keepRunningAfterQuit, &UserPreferences::setKeepRunningAfterQuit),
        QStringLiteral("Keep running after quitting"));
    keepRunning->setObjectName(QStringLiteral("keepRunningAfterQuit"));
    auto* sounds = boundToggle(this, b.prefBinding(&UserPreferences::keySoundsEnabled, &UserPreferences::setKeySoundsEnabled),
                               QStringLiteral("Key sounds"));
    sounds->setObjectName(QStringLiteral("keySoundsEnabled"));
    column()->addWidget(settingsGroup(
        {loginRow,
         new HubSettingRow(QStringLiteral("Keep running after quitting"),
                           QStringLiteral("Quitting hides Murnavel but keeps the keyboard. To stop it completely, use "
                                          "Quit in the tray icon's menu"),
                           std::nullopt, keepRunning),
         new HubSettingRow(QStringLiteral("Key sounds"), QStringLiteral("Click when you press an on-screen key"),
                           std::nullopt, sounds)}));

    // Shortcuts.
    column()->addWidget(new HubGroupLabel(QStringLiteral("Shortcuts")));
    struct ShortcutRow
    {
        QString title;
        // Must match the name in namedChords(); with a different spelling the row would report a
        // conflict with itself.
        QString name;
        QString objectName;
        SettingBinding<HotkeyChord> binding;
    };
    const QList<ShortcutRow> shortcuts{
        {QStringLiteral("Show / Hide panel"), QStringLiteral("panel toggle"), QStringLiteral("hotkeyChord"),
         b.hotkeyChordBinding()},
        {QStringLiteral("Scan select"), QStringLiteral("scan select"), QStringLiteral("scanSelectChord"),
         b.scanSelectChordBinding()},
        {QStringLiteral("Dictation shortcut"), QStringLiteral("dictation"), QStringLiteral("dictationHotkeyChord"),
         b.dictationHotkeyChordBinding()},
    };
    QList<QWidget*> shortcutRows;
    for (const ShortcutRow& shortcut : shortcuts) {
        auto* recorder = new HotkeyRecorderView(shortcut.binding, services.alerts(), this);
        recorder->setObjectName(shortcut.objectName);
        recorder->setAccessibleName(shortcut.title);
        auto* row = new HubSettingRow(shortcut.title, QString(), QString(), recorder);
        // The shortcut table is local to the constructor, so the callback needs its own copies of
        // the name and the binding.
        const QString name = shortcut.name;
        const SettingBinding<HotkeyChord> binding = shortcut.binding;
        // Reads the chords afresh on every refresh, since rebinding one shortcut can add or remove
        // a warning on the other rows.
        onRefresh([this, row, recorder, name, binding] {
            const HotkeyChord chord = binding.get();
            row->descriptionLabel()->setText(description(chord, name, namedChords(preferences())));
            row->helpButton()->setHelpText(helpText(chord));
            recorder->refresh();
        });
        shortcutRows.append(row);
    }
    column()->addWidget(settingsGroup(shortcutRows));

    // AI.
    column()->addWidget(new HubGroupLabel(QStringLiteral("AI")));
    auto* tone = boundMenu<AITonePreference>(
        this,
        fixedItems<AITonePreference>({{QStringLiteral("Neutral"), AITonePreference::neutral},
                                      {QStringLiteral("Friendly"), AITonePreference::friendly},
                                      {QStringLiteral("Concise"), AITonePreference::concise},
                                      {QStringLiteral("Professional"), AITonePreference::professional}}),
        b.prefBinding(&UserPreferences::aiTonePreference, &UserPreferences::setAiTonePreference), 160,
        QStringLiteral("Default rewrite tone"));
    tone->setObjectName(QStringLiteral("aiTonePreference"));
    auto* onDevice = boundToggle(this, b.foundationNextWordEnrichmentBinding(), QStringLiteral("On-device word predictions"));
    onDevice->setObjectName(QStringLiteral("foundationNextWordEnrichmentEnabled"));
    column()->addWidget(settingsGroup(
        {new HubSettingRow(QStringLiteral("Default rewrite tone"), QStringLiteral("Starting tone for AI rewrites"),
                           std::nullopt, tone),
         new HubSettingRow(QStringLiteral("On-device word predictions"), QStringLiteral("Experimental"),
                           QStringLiteral("Disabled by default for reliability. Needs an on-device language model, "
                                          "which this system does not offer yet, so it has no effect here. Probe "
                                          "connectivity from Settings → Diagnostics."),
                           onDevice)}));
}

// The old error is cleared, the change is requested, and the resulting status is read back before
// the refresh shows both. A failure text "denied" would appear as "Couldn't change: denied".
void KeyboardSettingsContentView::setLaunchAtLogin(bool on)
{
    m_loginItemError.reset();
    if (const std::optional<QString> failure = services().setLoginItemRegistered(on))
        m_loginItemError = QStringLiteral("Couldn't change: ") + *failure;
    // Asked of the service instead of derived from `on`: the request can fail or end in
    // requiresApproval. The click has already flipped the switch, and the refresh sets it to the
    // state reported here.
    m_loginItemStatus = services().loginItemStatus();
    refresh();
}

void KeyboardSettingsContentView::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Only a show made by the application reads the status again, which picks up changes
    // made elsewhere while the page was hidden.
    if (event->spontaneous())
        return;
    m_loginItemStatus = services().loginItemStatus();
    refresh();
}

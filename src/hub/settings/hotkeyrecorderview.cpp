/*
 * Lets the user record a shortcut by pressing a key or mouse button, and stores it as a
 * HotkeyChord through a binding. A click starts recording and grabs keyboard and mouse. The event
 * handlers then translate Qt's events into Mac key codes, modifier flags and button numbers, and
 * pass them to handleKey() or handleMouseCandidate(), which decide whether the input is stored,
 * refused or passed over. Recording must end through stopRecording(), since that releases the
 * grabs, clears the flag shared by the recorders and announces the change. Hiding or destroying
 * the widget goes the same way.
 */
#include "hub/settings/hotkeyrecorderview.h"

#include "hub/kit/alertpresenter.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "platform/eventtaps.h"
#include "platform/service.h"
#include "platform/x11keytable.h"

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <bit>

namespace HotkeyEventTranslation {

namespace {

// X11 keysyms of the keys Qt names without a character.
const QHash<int, quint32>& specialKeysyms()
{
    // Consulted only when an event carries no native keysym. Backtab shares Tab's value because Qt
    // reports Shift+Tab as a key of its own; the Shift is kept in the modifier flags.
    static const QHash<int, quint32> table{
        {Qt::Key_Escape, 0xff1b},   {Qt::Key_Tab, 0xff09},      {Qt::Key_Backtab, 0xff09},
        {Qt::Key_Backspace, 0xff08}, {Qt::Key_Return, 0xff0d},  {Qt::Key_Enter, 0xff8d},
        {Qt::Key_Insert, 0xff63},   {Qt::Key_Delete, 0xffff},   {Qt::Key_Home, 0xff50},
        {Qt::Key_End, 0xff57},      {Qt::Key_Left, 0xff51},     {Qt::Key_Up, 0xff52},
        {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},     {Qt::Key_PageUp, 0xff55},
        {Qt::Key_PageDown, 0xff56}, {Qt::Key_Clear, 0xff0b},
        {Qt::Key_VolumeDown, 0x1008ff11}, {Qt::Key_VolumeMute, 0x1008ff12}, {Qt::Key_VolumeUp, 0x1008ff13},
    };
    return table;
}

// The unshifted symbol of each shifted one on the US layout.
quint32 unshift(quint32 keysym)
{
    // With Shift held an event names the shifted symbol, but a shortcut is stored as the key plus
    // a Shift flag. So '!' becomes '1' and ':' becomes ';'.
    static const QHash<quint32, quint32> table{
        {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'}, {'^', '6'}, {'&', '7'}, {'*', '8'},
        {'(', '9'}, {')', '0'}, {'_', '-'}, {'+', '='}, {'{', '['}, {'}', ']'}, {'|', '\\'}, {':', ';'},
        {'"', '\''}, {'<', ','}, {'>', '.'}, {'?', '/'}, {'~', '`'},
    };
    // Letters need no table: 'Q' (0x51) plus 0x20 is 'q' (0x71). A keysym that is neither a
    // capital nor in the table is returned unchanged.
    if (keysym >= 'A' && keysym <= 'Z')
        return keysym + ('a' - 'A');
    return table.value(keysym, keysym);
}

} // namespace

// Qt's modifiers have no Caps Lock state, which is why the native modifiers are passed as well. A
// caller without them passes 0 and has to add the lock flag itself, as mousePressEvent() does.
quint64 modifierFlags(Qt::KeyboardModifiers modifiers, quint32 nativeModifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= X11KeyTable::flagShift;
    if (modifiers & Qt::ControlModifier)
        flags |= X11KeyTable::flagControl;
    if (modifiers & Qt::AltModifier)
        flags |= X11KeyTable::flagAlternate;
    if (modifiers & Qt::MetaModifier)
        flags |= X11KeyTable::flagCommand;
    if (modifiers & Qt::KeypadModifier)
        flags |= 0x200000;
    // X11's LockMask.
    if (nativeModifiers & 0x2)
        flags |= X11KeyTable::flagAlphaShift;
    return flags;
}

// Prefers the native keysym and derives one from Qt's key only when that is missing. The result is
// 0 when neither names a key.
quint32 unshiftedKeysym(const QKeyEvent& event)
{
    if (event.nativeVirtualKey() != 0)
        return unshift(event.nativeVirtualKey());
    const int key = event.key();
    if (const auto it = specialKeysyms().constFind(key); it != specialKeysyms().constEnd())
        return *it;
    // The function keys are consecutive in both numberings, so F5 gives 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0xffbe + quint32(key - Qt::Key_F1);
    // In this range Qt's key values are Latin-1 characters with letters in upper case, so Key_A
    // (0x41) ends up as 'a'.
    if (key > 0 && key < 0x100)
        return unshift(quint32(key));
    return 0;
}

std::optional<quint16> keyCode(quint32 keysym)
{
    return X11KeyTable::macKeyCode(keysym);
}

// Falls back to the hardware key code when the keysym has no entry. An empty result means the key
// cannot be stored, and callers must not replace it with 0, which is a valid code.
std::optional<quint16> keyCode(const QKeyEvent& event)
{
    if (const auto code = keyCode(unshiftedKeysym(event)))
        return code;
    return X11KeyTable::functionKeyAtKeycode(event.nativeScanCode());
}

// The text stored with a key code. Keysyms from 0x20 to 0x7e equal their ASCII characters; the
// four control keys are mapped by hand, and other keys, such as F5, give an empty string.
QString character(quint32 keysym)
{
    switch (keysym) {
    case 0xff1b: return QStringLiteral("\x1b");
    case 0xff0d: return QStringLiteral("\r");
    case 0xff09: return QStringLiteral("\t");
    case 0xff08: return QStringLiteral("\x7f");
    default: break;
    }
    if (keysym >= 0x20 && keysym < 0x7f)
        return QString(QChar(char16_t(keysym))).toLower();
    return {};
}

// Each Qt button is a single bit, so its number is the count of trailing zeros: left 1 gives 0,
// right 2 gives 1, middle 4 gives 2. NoButton has no bit set and would count as 32, hence the
// separate -1.
int buttonNumber(Qt::MouseButton button)
{
    return button == Qt::NoButton ? -1 : std::countr_zero(quint32(button));
}

// Keys that do not make a shortcut on their own. keyPressEvent() swallows them and keeps recording
// until another key arrives.
bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace HotkeyEventTranslation

HotkeyRecorderView::HotkeyRecorderView(SettingBinding<HotkeyChord> chord, AlertPresenter& alerts, QWidget* parent)
    : QAbstractButton(parent), m_chord(std::move(chord)), m_alerts(alerts)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Click, then press a key or mouse button (modifiers optional but recommended). A bare "
                              "left click can't be used — it would take over every click on this computer."));
    // While recording, presses are taken by the overridden handlers before the button can turn
    // them into a click. The stop branch therefore serves activation without a press, such as
    // click().
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_recording)
            stopRecording();
        else
            startRecording();
    });
    refresh();
}

HotkeyRecorderView::~HotkeyRecorderView()
{
    // Without this, s_anyRecording would stay true after a recorder is destroyed in the middle of
    // recording.
    stopRecording();
}

void HotkeyRecorderView::refresh()
{
    setText(m_recording ? QStringLiteral("Press a key or click…") : label());
    // Describes the stored shortcut even while the visible text is the recording prompt.
    setAccessibleDescription(label());
    updateGeometry();
    update();
}

QString HotkeyRecorderView::label() const
{
    const HotkeyChord chord = m_chord.get();
    return SettingsBindings::hotkeyChordLabel(chord.keyCode, chord.modifiers, chord.character, chord.mouseButton);
}

QSize HotkeyRecorderView::sizeHint() const
{
    // Must be the font paintEvent() uses. The extra 20 matches its text inset of 10 on each side:
    // a text 130 wide asks for 150, one 70 wide gets the minimum of 100.
    const QFontMetrics metrics(hubFont(12, QFont::Normal, HubFontDesign::monospaced));
    return {std::max(100, metrics.horizontalAdvance(text()) + 20), metrics.height() + 10};
}

// A second call while recording does nothing, so recordingChanged(true) is emitted once per
// recording.
void HotkeyRecorderView::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    s_anyRecording = true;
    // Our own grabs: every key and click of this application comes here until we stop.
    grabKeyboard();
    grabMouse();
    refresh();
    Q_EMIT recordingChanged(true);
}

// May be called at any time; without a running recording it has no effect. The handlers rely on
// this and call it on paths where recording may already have ended.
void HotkeyRecorderView::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    s_anyRecording = false;
    releaseKeyboard();
    releaseMouse();
    refresh();
    Q_EMIT recordingChanged(false);
}

void HotkeyRecorderView::setChord(const HotkeyChord& chord)
{
    m_chord.set(chord);
    refresh();
}

// Stores the key, cancels, or ignores it and goes on recording.
void HotkeyRecorderView::handleKey(quint16 keyCode, quint64 flags, const QString& character)
{
    if (!m_recording)
        return;
    const quint64 mods = flags & deviceIndependentMask;
    // Code 53, Escape in Mac key codes, cancels only without modifiers and leaves the stored
    // shortcut as it was. With a modifier it is recorded like another key.
    if (keyCode == 53 && mods == 0) {
        stopRecording();
        return;
    }
    const QString chars = character.toLower();
    // A key with neither a label nor a character could not be shown to the user, so it is passed
    // over.
    if (SettingsBindings::hotkeyLabel(keyCode) == u"?" && chars.isEmpty())
        return;
    HotkeyChord chord;
    chord.keyCode = keyCode;
    chord.modifiers = mods;
    chord.character = chars;
    chord.mouseButton = -1;
    // Recording ends before the write, so whatever the new value sets off runs with the grabs
    // released and s_anyRecording cleared.
    stopRecording();
    setChord(chord);
}

// Buttons count from 0 for left and 1 for right. Ctrl with a left click is stored, a plain right
// click needs confirmation, and a plain left click is refused, also when Caps Lock is on.
void HotkeyRecorderView::handleMouseCandidate(int buttonNumber, quint64 mods)
{
    if (!m_recording || buttonNumber < 0)
        return;
    mods &= deviceIndependentMask;
    // Caps Lock is kept in the chord as with a key, but it is no modifier held while clicking:
    // a click with only the lock on would still take over every click while it is on.
    const bool unmodified = (mods & ~X11KeyTable::flagAlphaShift) == 0;
    if (buttonNumber == 0 && unmodified) {
        // The mouse grab must be released before an alert opens, or clicks on its buttons would
        // come to this widget. The same holds for the confirmation below.
        stopRecording();
        warnUnmodifiedLeftClickIsBlocked(m_alerts, window());
        return;
    }
    if (unmodified) {
        stopRecording();
        if (!confirmUnmodifiedMouseChord(m_alerts, window(), buttonNumber))
            return;
    }
    HotkeyChord chord;
    // Code 0 also belongs to a real key, so mouseButton tells the two kinds apart: it is -1 in a
    // key chord and 0 or higher here.
    chord.keyCode = 0;
    chord.modifiers = mods;
    chord.mouseButton = buttonNumber;
    // Needed for clicks with a modifier; after a confirmation recording has already ended and this
    // does nothing.
    stopRecording();
    setChord(chord);
}

void HotkeyRecorderView::warnUnmodifiedLeftClickIsBlocked(AlertPresenter& alerts, QWidget* parent)
{
    HubAlert alert;
    alert.title = QStringLiteral("Left click can't be a shortcut by itself");
    alert.message = QStringLiteral(
        "With no modifier key held, this would take over every left click on the whole desktop — not just in "
        "Murnavel — and there'd be no click left to undo it with. Hold Ctrl, Alt or Shift while clicking, or use a "
        "different mouse button.");
    alert.buttons = {QStringLiteral("OK")};
    alert.style = HubAlert::Style::critical;
    alerts.present(parent, alert);
}

bool HotkeyRecorderView::confirmUnmodifiedMouseChord(AlertPresenter& alerts, QWidget* parent, int buttonNumber)
{
    const QString name = buttonNumber == 1 ? QStringLiteral("right click") : QStringLiteral("click");
    HubAlert alert;
    alert.title = QStringLiteral("Set an unmodified ") + name + QStringLiteral(" as a shortcut?");
    alert.message = QStringLiteral("With no modifier key held, this will trigger on every plain ") + name
        + QStringLiteral(" anywhere on the desktop while this shortcut is active — not just in Murnavel. Hold Ctrl, Alt "
                         "or Shift while clicking for a safer shortcut.");
    alert.buttons = {QStringLiteral("Use a Modifier Instead"), QStringLiteral("Set Anyway")};
    alert.style = HubAlert::Style::critical;
    // Position 1 is "Set Anyway"; any other result counts as a refusal. Reordering the buttons
    // requires changing this number.
    return alerts.present(parent, alert) == 1;
}

void HotkeyRecorderView::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // Accepted before the checks below, so keys that are passed over do not travel on to a parent
    // widget.
    event->accept();
    if (HotkeyEventTranslation::isModifierKey(event->key()))
        return;
    using namespace HotkeyEventTranslation;
    const quint32 keysym = unshiftedKeysym(*event);
    // A key without a code (Print, Pause, Menu, Play) would be stored as 0, the A key's code:
    // it is passed over, the stored shortcut stays and recording goes on.
    const std::optional<quint16> code = keyCode(*event);
    if (!code)
        return;
    // The character comes from the keysym because the event's own text can be a control character
    // while Ctrl is held. Shift+1 arrives as '!' and is passed on as "1" with the Shift flag.
    handleKey(*code, modifierFlags(event->modifiers(), event->nativeModifiers()), character(keysym));
}

void HotkeyRecorderView::mousePressEvent(QMouseEvent* event)
{
    if (!m_recording) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    event->accept();
    // Set before the click is handled, because recording may have ended by the time the button is
    // released. mouseReleaseEvent() then still recognises the release as part of the recorded
    // click.
    m_swallowRelease = true;
    // A mouse event has no lock state of its own: the desktop is asked, as a key event tells it.
    quint64 flags = HotkeyEventTranslation::modifierFlags(event->modifiers(), 0);
    if (platform::isInstalled<EventTaps>() && platform::service<EventTaps>().capsLockOn())
        flags |= X11KeyTable::flagAlphaShift;
    handleMouseCandidate(HotkeyEventTranslation::buttonNumber(event->button()), flags);
}

void HotkeyRecorderView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_swallowRelease || m_recording) {
        m_swallowRelease = false;
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void HotkeyRecorderView::hideEvent(QHideEvent* event)
{
    // A recorder that is no longer visible must not go on taking input; the stored shortcut is
    // kept.
    stopRecording();
    QAbstractButton::hideEvent(event);
}

void HotkeyRecorderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the outline inside the widget: half of the 1.5 wide recording pen, 0.75,
    // lies outside this box.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape, HubDesignTokens::sidebarGlass());
    painter.setPen(QPen(m_recording ? HubDesignTokens::violet() : HubDesignTokens::border2(), m_recording ? 1.5 : 0.5));
    painter.drawPath(shape);
    painter.setFont(hubFont(12, QFont::Normal, HubFontDesign::monospaced));
    painter.setPen(m_recording ? HubDesignTokens::violet() : HubDesignTokens::ink());
    painter.drawText(box.adjusted(10, 0, -10, 0), Qt::AlignCenter, text());
}

/*
 * Sends made-up key and mouse events to one shortcut recorder and checks the chord it stores, the
 * text it shows and the alerts it raises. A test starts recording, sends input and reads the
 * result: an accepted chord ends the recording, while modifier keys and keys without a code leave
 * it running. A key chord has -1 as its button, and a mouse chord has key code 0 and no character.
 * While recording, the field holds the keyboard and mouse grabs, and it gives them up when
 * recording ends, when it is hidden or when it is destroyed.
 */
#include "hub/settings/hotkeyrecorderview.h"
#include "settingsfixture.h"
#include "support/fakes/platform/fakeeventtaps.h"
#include "hub/kit/alertpresenter.h"
#include "platform/service.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <ostream>

// Readable failures.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
// GoogleTest finds this by the argument's type. The stream stays in hexadecimal until told
// otherwise, so it is set back before the button is printed.
static void PrintTo(const HotkeyChord& c, std::ostream* os)
{
    *os << "{key " << c.keyCode << ", modifiers 0x" << std::hex << c.modifiers << std::dec << ", character \""
        << c.character.toStdString() << "\", button " << c.mouseButton << '}';
}

namespace {

// The bits of the stored modifiers. Caps Lock has its own, so control with the lock on is 0x40000
// + 0x10000 = 0x50000 and not equal to control alone.
constexpr quint64 ctrl = 0x40000, opt = 0x80000, cmd = 0x100000, shift = 0x20000, capsLock = 0x10000;

class HotkeyRecorderTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        // The binding leads to the panel toggle's shortcut, which is why storedChord() reads the
        // "hotkey" settings.
        recorder = std::make_unique<HotkeyRecorderView>(session.bindings().hotkeyChordBinding(), services.alerts());
        // Qt lets only a visible widget grab the mouse, so the field has to be shown before a
        // recording starts.
        recorder->show();
        // Taken from the preferences, because the store holds no chord until one is recorded.
        // Tests compare with it where a recording must change nothing.
        original = session.preferences().hotkeyChord();
    }

    // `keysym` 0: no native keysym, as on a platform that gives none; the Qt key stands in.
    void press(int key, Qt::KeyboardModifiers modifiers, quint32 nativeModifiers = 0, quint32 keysym = 0,
               quint32 keycode = 0)
    {
        // QKeyEvent takes the native values as scan code, virtual key and modifiers. The keycode
        // therefore goes before the keysym here, the reverse of this method's parameters.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, keycode, keysym, nativeModifiers);
        QCoreApplication::sendEvent(recorder.get(), &event);
    }

    // Sends the release as well, as a real mouse would, even when the press has already ended the
    // recording. The pressed button is in the set of held buttons for the press and gone from it
    // for the release.
    void mouse(Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at(5, 5);
        QMouseEvent down(QEvent::MouseButtonPress, at, recorder->mapToGlobal(at), button, button, modifiers);
        QCoreApplication::sendEvent(recorder.get(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, recorder->mapToGlobal(at), button, Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(recorder.get(), &up);
    }

    static HotkeyChord keyChord(quint16 code, quint64 mods, const QString& character)
    {
        return HotkeyChord{code, mods, character, -1};
    }

    // Reads the saved values themselves and not the preferences object. A missing value converts
    // to 0 or an empty string, so before the first recording this gives key 0 with button 0 and
    // not the default chord.
    [[nodiscard]] HotkeyChord storedChord() const
    {
        return HotkeyChord{quint16(stored(u"hotkeyKeyCode"_s).toLongLong()), stored(u"hotkeyModifiers"_s).toULongLong(),
                           stored(u"hotkeyCharacter"_s).toString(), int(stored(u"hotkeyMouseButton"_s).toLongLong())};
    }

    std::unique_ptr<HotkeyRecorderView> recorder;
    HotkeyChord original;
};

TEST_F(HotkeyRecorderTest, RecordsKeysWithTheirStoredNumbers)
{
    const struct
    {
        QString what;
        int key;
        Qt::KeyboardModifiers modifiers;
        // Qt has no modifier flag for Caps Lock, so that case passes 0x2, the lock bit of X11, as
        // a native modifier.
        quint32 native;
        HotkeyChord expected;
        // Empty where the text is not checked. Control and command both read as "Ctrl" and option
        // as "Alt", so all three with K show as "Ctrl+Alt+K", with "Ctrl" only once.
        QString label;
    } cases[] = {
        {u"control option command K"_s, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, 0,
         keyChord(40, ctrl | opt | cmd, u"k"_s), u"Ctrl+Alt+K"_s},
        {u"plain K, asked nothing"_s, Qt::Key_K, Qt::NoModifier, 0, keyChord(40, 0, u"k"_s), u"K"_s},
        {u"shift escape records the escape character"_s, Qt::Key_Escape, Qt::ShiftModifier, 0,
         keyChord(53, shift, u"\x1b"_s), u""_s},
        {u"caps lock is a modifier"_s, Qt::Key_J, Qt::ControlModifier, 0x2, keyChord(38, ctrl | capsLock, u"j"_s), u""_s},
        {u"a shifted symbol is stored unshifted"_s, Qt::Key_Exclam, Qt::ShiftModifier | Qt::ControlModifier, 0,
         keyChord(18, shift | ctrl, u"1"_s), u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        recorder->startRecording();
        // Escape cancels only without modifiers; with Shift it is recorded as key 53. An
        // exclamation mark typed with Shift is stored as key 18 with the character "1", so the
        // chord names the key and leaves Shift to the modifiers.
        press(c.key, c.modifiers, c.native);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(storedChord(), c.expected);
        if (!c.label.isEmpty())
            EXPECT_EQ(recorder->text(), c.label);
    }
    // No key raised a question, not even the bare K. Only unmodified clicks do that, as the mouse
    // tests show.
    EXPECT_TRUE(services.recordedAlerts.shown().isEmpty());
}

// Switch interfaces send function keys, often F8, F9 or F13 and up: each records by its key
// code, with or without modifiers, and reads as its cap; so do the volume keys.
TEST_F(HotkeyRecorderTest, RecordsFunctionAndVolumeKeys)
{
    const struct
    {
        QString what;
        int key;
        Qt::KeyboardModifiers modifiers;
        // Given in some cases and 0 in others, so both ways to find the key are covered: by its
        // keysym and by the Qt key alone.
        quint32 keysym;
        // These keys have no character. Their codes follow no single sequence: F9 is 101, F13 is
        // 105 and F20 is 90, so one cannot be worked out from another. From F21 on they do run in
        // order, from 128 to 131 for F24.
        HotkeyChord expected;
        QString label;
    } cases[] = {
        {u"F8"_s, Qt::Key_F8, Qt::NoModifier, 0, keyChord(100, 0, {}), u"F8"_s},
        {u"F9 by its keysym"_s, Qt::Key_F9, Qt::NoModifier, 0xffc6, keyChord(101, 0, {}), u"F9"_s},
        {u"control F9"_s, Qt::Key_F9, Qt::ControlModifier, 0xffc6, keyChord(101, ctrl, {}), u"Ctrl+F9"_s},
        {u"F13"_s, Qt::Key_F13, Qt::NoModifier, 0, keyChord(105, 0, {}), u"F13"_s},
        {u"shift F20"_s, Qt::Key_F20, Qt::ShiftModifier, 0xffd1, keyChord(90, shift, {}), u"Shift+F20"_s},
        {u"F21, past the macOS codes"_s, Qt::Key_F21, Qt::NoModifier, 0xffd2, keyChord(128, 0, {}), u"F21"_s},
        {u"option F24"_s, Qt::Key_F24, Qt::AltModifier, 0, keyChord(131, opt, {}), u"Alt+F24"_s},
        {u"volume up"_s, Qt::Key_VolumeUp, Qt::NoModifier, 0x1008ff13, keyChord(72, 0, {}), u"Volume Up"_s},
        {u"control mute"_s, Qt::Key_VolumeMute, Qt::ControlModifier, 0, keyChord(74, ctrl, {}), u"Ctrl+Mute"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        recorder->startRecording();
        press(c.key, c.modifiers, 0, c.keysym);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(storedChord(), c.expected);
        EXPECT_EQ(recorder->text(), c.label);
    }
}

// Debian's stock keymap names F13 to F24 otherwise (XF86Tools, XF86Launch5, ...) or not at all
// (F19, F24), and other keys share those names: they record by their place.
TEST_F(HotkeyRecorderTest, HighFunctionKeysRecordByTheirPlace)
{
    const struct
    {
        QString what;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 keysym;
        // The place of the key, counted from 191 for F13: F19 is 191 + 6 = 197 and F24 is 191 + 11
        // = 202.
        quint32 keycode;
        HotkeyChord expected;
        QString label;
    } cases[] = {
        {u"F13 as XF86Tools"_s, Qt::Key_Tools, Qt::NoModifier, 0x1008ff81, 191, keyChord(105, 0, {}), u"F13"_s},
        {u"F14 as XF86Launch5"_s, Qt::Key_Launch5, Qt::NoModifier, 0x1008ff45, 192, keyChord(107, 0, {}), u"F14"_s},
        {u"F19 without a name"_s, 0, Qt::NoModifier, 0, 197, keyChord(80, 0, {}), u"F19"_s},
        {u"control F20 as XF86AudioMicMute"_s, Qt::Key_MicMute, Qt::ControlModifier, 0x1008ffb2, 198,
         keyChord(90, ctrl, {}), u"Ctrl+F20"_s},
        {u"F24 without a name"_s, 0, Qt::NoModifier, 0, 202, keyChord(131, 0, {}), u"F24"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        recorder->startRecording();
        // For F19 and F24 both the Qt key and the keysym are 0, so the keycode is all the recorder
        // has to go by.
        press(c.key, c.modifiers, 0, c.keysym, c.keycode);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(storedChord(), c.expected);
        EXPECT_EQ(recorder->text(), c.label);
    }
    // The keyboard's own Tools key, elsewhere, is no function key.
    recorder->startRecording();
    // The Qt key and the keysym are those of the F13 case. Only the keycode differs, 179 against
    // 191, so the place has to decide.
    press(Qt::Key_Tools, Qt::NoModifier, 0, 0x1008ff81, 179);
    EXPECT_TRUE(recorder->isRecording());
    // Still F24 from the last case in the table, so the refused key did not overwrite it.
    EXPECT_EQ(storedChord(), keyChord(131, 0, {}));
    // Ends the recording that the refused key left running.
    press(Qt::Key_Escape, Qt::NoModifier);
}

// A key no key code names would be stored as 0, which is the A key: it is passed over while
// recording goes on, and the shortcut in place (stored and shown) stays.
TEST_F(HotkeyRecorderTest, KeysWithoutACodeArePassedOver)
{
    recorder->startRecording();
    press(Qt::Key_F9, Qt::ControlModifier, 0, 0xffc6);
    // A chord other than the default, known to be stored, so that a key wrongly accepted would
    // show as a changed code in place of 101.
    const HotkeyChord controlF9 = keyChord(101, ctrl, {});
    ASSERT_EQ(storedChord(), controlF9);

    const struct
    {
        QString what;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 keysym;
    } cases[] = {
        {u"print"_s, Qt::Key_Print, Qt::NoModifier, 0xff61},
        {u"print, Qt key only"_s, Qt::Key_Print, Qt::ControlModifier, 0},
        {u"pause"_s, Qt::Key_Pause, Qt::NoModifier, 0xff13},
        {u"play/pause"_s, Qt::Key_MediaTogglePlayPause, Qt::NoModifier, 0x1008ff14},
        {u"control menu"_s, Qt::Key_Menu, Qt::ControlModifier, 0xff67},
        {u"a letter of another script"_s, 0x0416, Qt::ControlModifier, 0x6d6},
    };
    // Started once for all the cases, because no key in the table may end the recording.
    recorder->startRecording();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        press(c.key, c.modifiers, 0, c.keysym);
        EXPECT_TRUE(recorder->isRecording());
        EXPECT_EQ(storedChord(), controlF9);
        // The store and the preferences are both checked, so a change that reached only one of
        // them would be caught.
        EXPECT_EQ(session.preferences().hotkeyChord(), controlF9);
    }
    press(Qt::Key_Escape, Qt::NoModifier);
    // While recording, the field shows its prompt. Cancelling has to bring back the text of the
    // chord in place.
    EXPECT_EQ(recorder->text(), u"Ctrl+F9"_s);

    // Recording goes on past such a key to the next one that has a code.
    recorder->startRecording();
    press(Qt::Key_Pause, Qt::NoModifier, 0, 0xff13);
    press(Qt::Key_F8, Qt::NoModifier, 0, 0xffc5);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(storedChord(), keyChord(100, 0, {}));
    // Keys without a code are passed over silently, with no alert to tell the user.
    EXPECT_TRUE(services.recordedAlerts.shown().isEmpty());
}

TEST_F(HotkeyRecorderTest, EscapeCancelsAndModifierKeysAloneRecordNothing)
{
    click(recorder.get());
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->text(), QStringLiteral("Press a key or click…"));
    // A modifier key arrives with its own modifier already set, so a check for modifiers alone
    // would take it for a finished chord. The recorder has to wait for a key that is not a
    // modifier.
    press(Qt::Key_Control, Qt::ControlModifier);
    press(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(recorder->isRecording());
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(session.preferences().hotkeyChord(), original);
    // Cancelling writes nothing at all: the setting stays absent, where writing the old chord back
    // would have created it.
    EXPECT_FALSE(stored(u"hotkeyKeyCode"_s).isValid());
}

TEST_F(HotkeyRecorderTest, GrabsOnlyWhileRecording)
{
    // Grabs belong to the whole application, so this first makes sure that none is left from
    // before.
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_FALSE(HotkeyRecorderView::isAnyRecording());
    click(recorder.get());
    EXPECT_EQ(QWidget::keyboardGrabber(), recorder.get());
    EXPECT_EQ(QWidget::mouseGrabber(), recorder.get());
    EXPECT_TRUE(HotkeyRecorderView::isAnyRecording());
    click(recorder.get());   // the click on the field itself while recording is a captured click
    // It is also a bare left click, which is refused as a shortcut, yet the recording ends all the
    // same.
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    recorder->startRecording();
    recorder->hide();
    // A hidden field that kept its grabs would go on taking input meant for the rest of the
    // application.
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    recorder->show();
    recorder->startRecording();
    // Destroyed in the middle of a recording, the field still has to give back the mouse and clear
    // the shared recording state, or isAnyRecording() would stay true with no recorder left.
    recorder.reset();
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_FALSE(HotkeyRecorderView::isAnyRecording());
}

TEST_F(HotkeyRecorderTest, MouseButtons)
{
    // A bare left click is refused after the grab is released, and the chord stays.
    recorder->startRecording();
    mouse(Qt::LeftButton);
    EXPECT_FALSE(recorder->isRecording());
    // The list grows over the whole test. The first alert is read by its index here, and the later
    // checks take the last one.
    ASSERT_EQ(services.recordedAlerts.shown().size(), 1);
    EXPECT_EQ(services.recordedAlerts.shown().at(0).title, QStringLiteral("Left click can't be a shortcut by itself"));
    EXPECT_EQ(services.recordedAlerts.shown().at(0).style, HubAlert::Style::critical);
    EXPECT_EQ(session.preferences().hotkeyChord(), original);

    // Right click: u"Use a Modifier Instead"_s keeps, u"Set Anyway"_s stores button 1.
    services.recordedAlerts.queueAnswer(0);
    recorder->startRecording();
    mouse(Qt::RightButton);
    EXPECT_EQ(services.recordedAlerts.shown().last().title, QStringLiteral("Set an unmodified right click as a shortcut?"));
    EXPECT_EQ(services.recordedAlerts.shown().last().buttons,
              QStringList({u"Use a Modifier Instead"_s, u"Set Anyway"_s}));
    EXPECT_EQ(services.recordedAlerts.shown().last().style, HubAlert::Style::critical);
    EXPECT_EQ(session.preferences().hotkeyChord(), original);
    // Queued before the click, because the alert is raised and answered while the event is being
    // delivered. The number is the button's index in the list above, so 1 is "Set Anyway".
    services.recordedAlerts.queueAnswer(1);
    recorder->startRecording();
    mouse(Qt::RightButton);
    // Buttons count from left as 0 and right as 1. A left click therefore needs -1, and not 0, to
    // mean that there is no button.
    EXPECT_EQ(storedChord(), (HotkeyChord{0, 0, QString(), 1}));
    EXPECT_EQ(recorder->text(), QStringLiteral("Right Click"));

    // The middle button is a u"click"_s; with a modifier nothing is asked.
    recorder->startRecording();
    mouse(Qt::MiddleButton);
    EXPECT_EQ(services.recordedAlerts.shown().last().title, QStringLiteral("Set an unmodified click as a shortcut?"));
    // Taken after the middle click's alert, so that only an alert raised by the modified click
    // would change it.
    const qsizetype alerts = services.recordedAlerts.shown().size();
    recorder->startRecording();
    mouse(Qt::LeftButton, Qt::MetaModifier);
    EXPECT_EQ(services.recordedAlerts.shown().size(), alerts);
    EXPECT_EQ(storedChord(), (HotkeyChord{0, cmd, QString(), 0}));
    // Command is stored with its own bit but reads as "Ctrl", as it does for keys.
    EXPECT_EQ(recorder->text(), QStringLiteral("Ctrl+Left Click"));
}

// A mouse event carries no lock state: the desktop's Caps Lock goes into the chord as a key's
// does, and the lock alone is no modifier that makes a left click safe.
TEST_F(HotkeyRecorderTest, MouseShortcutsKeepCapsLockAsKeysDo)
{
    auto taps = std::make_shared<FakeEventTaps>();
    taps->capsLock = true;
    // Installed before the recording starts, so the lock state the recorder finds is the fake's
    // and not that of the desktop running the test.
    platform::install<EventTaps>(taps);
    recorder->startRecording();
    mouse(Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(storedChord(), (HotkeyChord{0, ctrl | capsLock, QString(), 0}));

    recorder->startRecording();
    // For a key the lock comes with the event, in its native modifiers. The result has the same
    // modifiers as the click above, which had to get the lock from the event taps.
    press(Qt::Key_K, Qt::ControlModifier, 0x2);
    EXPECT_EQ(storedChord(), keyChord(40, ctrl | capsLock, u"k"_s));

    // Caps Lock is still on for the next click. If the lock counted as a modifier there, the click
    // would be stored with 0x10000 in place of this chord.
    const HotkeyChord before = storedChord();
    recorder->startRecording();
    mouse(Qt::LeftButton);
    EXPECT_EQ(services.recordedAlerts.shown().last().title, QStringLiteral("Left click can't be a shortcut by itself"));
    EXPECT_EQ(storedChord(), before);
    services.recordedAlerts.queueAnswer(1);
    recorder->startRecording();
    mouse(Qt::RightButton);
    // The right click is still asked about with the lock on, and once confirmed it is stored with
    // the lock's bit.
    EXPECT_EQ(storedChord(), (HotkeyChord{0, capsLock, QString(), 1}));

    // The installed service is this same object, so the recorder sees the change at the next
    // click.
    taps->capsLock = false;
    recorder->startRecording();
    mouse(Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(storedChord(), (HotkeyChord{0, ctrl, QString(), 0}));
    // The installed service is not part of the fixture, so it is removed here to keep the fake out
    // of later tests.
    platform::install<EventTaps>(nullptr);
}

} // namespace

#include "hub/settings/hotkeyrecorderview.h"
#include "settingsfixture.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr quint64 ctrl = 0x40000, opt = 0x80000, cmd = 0x100000, shift = 0x20000, capsLock = 0x10000;

class HotkeyRecorderTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        recorder = std::make_unique<HotkeyRecorderView>(session.bindings().hotkeyChordBinding(), services.alerts());
        recorder->show();
        original = session.preferences().hotkeyChord();
    }

    void press(int key, Qt::KeyboardModifiers modifiers, quint32 nativeModifiers = 0)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, 0, 0, nativeModifiers);
        QCoreApplication::sendEvent(recorder.get(), &event);
    }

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
        quint32 native;
        HotkeyChord expected;
        QString label;
    } cases[] = {
        {u"control option command K"_s, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, 0,
         keyChord(40, ctrl | opt | cmd, u"k"_s), u"⌃⌥⌘K"_s},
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
        press(c.key, c.modifiers, c.native);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(storedChord(), c.expected);
        if (!c.label.isEmpty())
            EXPECT_EQ(recorder->text(), c.label);
    }
    EXPECT_TRUE(services.recordedAlerts.shown().isEmpty());
}

TEST_F(HotkeyRecorderTest, EscapeCancelsAndModifierKeysAloneRecordNothing)
{
    click(recorder.get());
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->text(), QStringLiteral("Press a key or click…"));
    press(Qt::Key_Control, Qt::ControlModifier);
    press(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(recorder->isRecording());
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(session.preferences().hotkeyChord(), original);
    EXPECT_FALSE(stored(u"hotkeyKeyCode"_s).isValid());
}

TEST_F(HotkeyRecorderTest, GrabsOnlyWhileRecording)
{
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_FALSE(HotkeyRecorderView::isAnyRecording());
    click(recorder.get());
    EXPECT_EQ(QWidget::keyboardGrabber(), recorder.get());
    EXPECT_EQ(QWidget::mouseGrabber(), recorder.get());
    EXPECT_TRUE(HotkeyRecorderView::isAnyRecording());
    click(recorder.get());   // the click on the field itself while recording is a captured click
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    recorder->startRecording();
    recorder->hide();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    recorder->show();
    recorder->startRecording();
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
    ASSERT_EQ(services.recordedAlerts.shown().size(), 1);
    EXPECT_EQ(services.recordedAlerts.shown().at(0).title, QStringLiteral("Left click can't be a shortcut by itself"));
    EXPECT_EQ(session.preferences().hotkeyChord(), original);

    // Right click: u"Use a Modifier Instead"_s keeps, u"Set Anyway"_s stores button 1.
    services.recordedAlerts.queueAnswer(0);
    recorder->startRecording();
    mouse(Qt::RightButton);
    EXPECT_EQ(services.recordedAlerts.shown().last().title, QStringLiteral("Set an unmodified right click as a shortcut?"));
    EXPECT_EQ(services.recordedAlerts.shown().last().buttons,
              QStringList({u"Use a Modifier Instead"_s, u"Set Anyway"_s}));
    EXPECT_EQ(session.preferences().hotkeyChord(), original);
    services.recordedAlerts.queueAnswer(1);
    recorder->startRecording();
    mouse(Qt::RightButton);
    EXPECT_EQ(storedChord(), (HotkeyChord{0, 0, QString(), 1}));
    EXPECT_EQ(recorder->text(), QStringLiteral("Right Click"));

    // The middle button is a u"click"_s; with a modifier nothing is asked.
    recorder->startRecording();
    mouse(Qt::MiddleButton);
    EXPECT_EQ(services.recordedAlerts.shown().last().title, QStringLiteral("Set an unmodified click as a shortcut?"));
    const qsizetype alerts = services.recordedAlerts.shown().size();
    recorder->startRecording();
    mouse(Qt::LeftButton, Qt::MetaModifier);
    EXPECT_EQ(services.recordedAlerts.shown().size(), alerts);
    EXPECT_EQ(storedChord(), (HotkeyChord{0, cmd, QString(), 0}));
    EXPECT_EQ(recorder->text(), QStringLiteral("⌘ Left Click"));
}

} // namespace

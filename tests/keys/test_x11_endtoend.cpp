#include "panels/panelactionrunner.h"
#include "keys/hotkeymanager.h"
#include "keys/keyinjector.h"
#include "keys/modifiermousetap.h"
#include "platform/linux/x11eventtaps.h"
#include "platform/linux/xtesteventposter.h"
#include "settings/keyboardkey.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <algorithm>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 control = 0x40000;
constexpr quint64 option = 0x80000;
constexpr quint64 command = 0x100000;

// Starts Xvfb on a free display; returns its name (":N"), or nothing when it did not come up.
std::optional<QByteArray> startPrivateXServer(QProcess& server)
{
    // -displayfd 1: the server writes its display number once it accepts clients.
    server.start(QStandardPaths::findExecutable(u"Xvfb"_s),
                 {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"800x600x24"_s, u"-nolisten"_s, u"tcp"_s});
    if (!server.waitForStarted(10000))
        return std::nullopt;
    QByteArray number;
    QDeadlineTimer deadline(15000);
    while (!number.contains('\n') && !deadline.hasExpired() && server.waitForReadyRead(int(deadline.remainingTime())))
        number += server.readAllStandardOutput();
    if (!number.contains('\n'))
        return std::nullopt;
    return ":" + number.trimmed();
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

// A private X server, and the one-field application in another process on it.
class X11EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        const auto display = startPrivateXServer(m_server);
        ASSERT_TRUE(display) << "Xvfb did not start";
        m_display = *display;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, QString::fromLatin1(m_display));
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        m_target.setProcessEnvironment(env);
        m_target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_target.start(QStringLiteral(MURNAVEL_KEYTARGET_PATH), {});
        ASSERT_TRUE(m_target.waitForStarted(10000));
        ASSERT_TRUE(waitForLine("focused", 20000)) << "the target window never took the keyboard focus";
    }

    void TearDown() override
    {
        if (m_target.state() != QProcess::NotRunning) {
            m_target.write("quit\n");
            if (!m_target.waitForFinished(5000))
                m_target.kill();
            m_target.waitForFinished(5000);
        }
        stopProcess(m_server);
    }

    // Waits for a line starting with `prefix` from the target; returns its rest.
    std::optional<QByteArray> waitForLine(const QByteArray& prefix, int ms)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            while (m_target.canReadLine()) {
                const QByteArray line = m_target.readLine().trimmed();
                if (line.startsWith(prefix))
                    return line.mid(prefix.size());
            }
            if (deadline.hasExpired())
                return std::nullopt;
            m_target.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 100)));
            QCoreApplication::processEvents();
        }
    }

    std::optional<QString> ask(const QByteArray& what)
    {
        m_target.write(what + "\n");
        const auto answer = waitForLine(what + ":", 5000);
        if (!answer)
            return std::nullopt;
        return QString::fromUtf8(QByteArray::fromPercentEncoding(*answer));
    }

    // Asks until the answer is `expected` or the deadline passes; returns the last answer.
    QString askUntil(const QByteArray& what, const QString& expected, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        QString last;
        while (!deadline.hasExpired()) {
            last = ask(what).value_or(u"<no answer>"_s);
            if (last == expected)
                break;
            QTest::qWait(20);
        }
        return last;
    }

    QProcess m_server;
    QProcess m_target;
    QByteArray m_display;
};

KeyboardKey virtualKey(quint16 code, const QString& label)
{
    KeyboardKey key;
    key.id = u"a."_s + label;
    key.label = label;
    key.kind = KeyKind::virtualKey(code, label);
    return key;
}

// Gives `keysym` a key of its own unless the keymap has one already, as a switch interface's
// driver or the user's xmodmap does for F13 and up, which the default keymap leaves out.
bool giveKeysymAKey(const QByteArray& displayName, KeySym keysym)
{
    Display* display = XOpenDisplay(displayName.constData());
    if (!display)
        return false;
    bool given = XKeysymToKeycode(display, keysym) != 0;
    int minKeycode = 0, maxKeycode = 0, perKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    KeySym* map = XGetKeyboardMapping(display, KeyCode(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
    for (int kc = minKeycode; map && !given && kc <= maxKeycode; ++kc) {
        const KeySym* syms = map + (kc - minKeycode) * perKeycode;
        if (std::all_of(syms, syms + perKeycode, [](KeySym sym) { return sym == NoSymbol; })) {
            XChangeKeyboardMapping(display, kc, 1, &keysym, 1);
            given = true;
        }
    }
    if (map)
        XFree(map);
    XSync(display, False);
    XCloseDisplay(display);
    return given;
}

} // namespace

// Text with punctuation, a digit and a letter no key of the US layout types reaches another
// application; Command-A (Control-A on X11) then selects it all.
TEST_F(X11EndToEnd, TypesIntoAnotherApplicationAndSelectsAll)
{
    XTestEventPoster poster(m_display);
    ASSERT_TRUE(poster.isAvailable());
    KeyInjector injector(&poster, &poster);

    EXPECT_TRUE(injector.typeUnicodeText(u"Hello, wörld 1"_s, 0));
    EXPECT_EQ(askUntil("text", u"Hello, wörld 1"_s), u"Hello, wörld 1"_s);

    EXPECT_TRUE(injector.tapKey(virtualKey(0, u"a"_s), command));
    EXPECT_EQ(askUntil("selection", u"Hello, wörld 1"_s), u"Hello, wörld 1"_s);

    // Delete removes the selection; typing by key codes and text alike.
    EXPECT_TRUE(injector.tapKey(KeyInjector::deleteKeyCode, 0));
    EXPECT_TRUE(injector.typeText(u"é!"_s, 0));
    EXPECT_EQ(askUntil("text", u"é!"_s), u"é!"_s);

    // A chord of two strokes (to the line's start, selecting, then Delete) goes as one pair.
    EXPECT_TRUE(injector.tapKey(KeyInjector::deleteKeyCode, command));
    EXPECT_EQ(askUntil("text", QString()), QString());

    poster.restoreKeyboardMapping();
}

// A registered shortcut fires on the chord and takes the key from the focused application;
// holding the chord is one press; a mouse chord swallows its click.
TEST_F(X11EndToEnd, GlobalShortcutsFire)
{
    XTestEventPoster poster(m_display);
    X11EventTaps taps(m_display);
    ASSERT_TRUE(poster.isAvailable());
    ASSERT_TRUE(taps.isAvailable());
    HotkeyManager manager(&taps);
    int toggles = 0, selects = 0;
    manager.startToggleKeyboard(HotkeyChord{40, control | option | command, u"k"_s, -1}, [&] { ++toggles; });
    manager.startScanSelect(HotkeyChord{0, command, QString(), 1}, [&] { ++selects; });
    ASSERT_EQ(manager.state(HotkeyManager::Slot::toggleKeyboard), HotkeyManager::SlotState::keyboardMonitor);
    ASSERT_EQ(manager.state(HotkeyManager::Slot::scanSelect), HotkeyManager::SlotState::mouseTap);

    KeyInjector injector(&poster, &poster);
    EXPECT_TRUE(injector.tapKey(quint16(40), control | option | command));
    EXPECT_TRUE(QTest::qWaitFor([&] { return toggles == 1; }, 10000)) << toggles;

    // Held: three presses without a release are auto-repeats of one press.
    for (int i = 0; i < 3; ++i)
        poster.postKeyCode(40, control | option | command, true, std::nullopt);
    poster.postKeyCode(40, control | option | command, false, std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toggles >= 2; }, 10000));
    // The plain key still reaches the application: the grab takes only the chord.
    EXPECT_TRUE(injector.tapKey(quint16(40), 0));
    EXPECT_EQ(askUntil("text", u"k"_s), u"k"_s);
    EXPECT_EQ(toggles, 2);

    EXPECT_TRUE(poster.postMouseButton(1, true, QPoint(100, 20), command));
    EXPECT_TRUE(poster.postMouseButton(1, false, QPoint(100, 20), command));
    EXPECT_TRUE(QTest::qWaitFor([&] { return selects == 1; }, 10000));
    // A mouse chord ignores Caps Lock.
    EXPECT_TRUE(injector.tapKey(quint16(57), 0));
    EXPECT_TRUE(poster.postMouseButton(1, true, QPoint(100, 20), command));
    EXPECT_TRUE(poster.postMouseButton(1, false, QPoint(100, 20), command));
    EXPECT_TRUE(QTest::qWaitFor([&] { return selects == 2; }, 10000));
    EXPECT_TRUE(injector.tapKey(quint16(57), 0));

    manager.stopToggle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(injector.tapKey(quint16(40), control | option | command));
    EXPECT_TRUE(injector.tapKey(quint16(38), 0));
    EXPECT_EQ(askUntil("text", u"kj"_s), u"kj"_s) << "a stopped shortcut no longer takes its key";
    EXPECT_EQ(toggles, 2);
}

// A switch user holds the scan-select switch down a moment, and its selection types a letter.
// The selection happens on the press; the letter goes out once the switch is up: before, the
// switch key's grab would take it, or a Control still held would make it Control-A (select
// all). Released and pressed again, the switch fires again. Switches come as a chord (Control+J)
// and as a plain key (Space).
TEST_F(X11EndToEnd, WhatAShortcutTypesArrivesOnceItsChordIsUp)
{
    struct Switch
    {
        const char* name;
        HotkeyChord chord;
        QList<KeySym> keys; // pressed in this order, released in reverse
    };
    const QList<Switch> switches{
        {"Control+J", HotkeyChord{38, control, u"j"_s, -1}, {XK_Control_L, XK_j}},
        {"Space", HotkeyChord{49, 0, u" "_s, -1}, {XK_space}},
    };
    XTestEventPoster poster(m_display);
    X11EventTaps taps(m_display);
    ASSERT_TRUE(poster.isAvailable());
    ASSERT_TRUE(taps.isAvailable());
    Display* user = XOpenDisplay(m_display.constData());   // the hardware switch
    ASSERT_NE(user, nullptr);
    for (const Switch& pressed : switches) {
        SCOPED_TRACE(pressed.name);
        QString expected = ask("text").value_or(QString());
        HotkeyManager manager(&taps);
        KeyInjector injector(&poster, &poster);
        int fired = 0;
        manager.startScanSelect(pressed.chord, [&] {
            // By key code, then as text: the two ways a selection types.
            if (++fired == 1)
                injector.tapKey(virtualKey(0, u"a"_s), 0);
            else
                injector.typeUnicodeText(u"b"_s, 0);
        });
        ASSERT_EQ(manager.state(HotkeyManager::Slot::scanSelect), HotkeyManager::SlotState::keyboardMonitor);
        const auto hold = [&](bool down) {
            QList<KeyCode> keys;
            for (const KeySym sym : pressed.keys)
                keys.append(XKeysymToKeycode(user, sym));
            if (!down)
                std::reverse(keys.begin(), keys.end());
            for (const KeyCode key : keys)
                XTestFakeKeyEvent(user, key, down ? True : False, CurrentTime);
            XFlush(user);
        };
        for (const QString& typed : {u"a"_s, u"b"_s}) {
            const int before = fired;
            hold(true);
            EXPECT_TRUE(QTest::qWaitFor([&] { return fired == before + 1; }, 10000)) << "fires on the press";
            hold(false);
            expected += typed;
            EXPECT_EQ(askUntil("text", expected), expected);
        }
        EXPECT_EQ(fired, 2);
    }
    XCloseDisplay(user);
    poster.restoreKeyboardMapping();
}

// Function keys as switch interfaces send them fire their shortcuts: Control-F9, and F24, whose
// key code lies past the macOS range.
TEST_F(X11EndToEnd, FunctionKeyShortcutsFire)
{
    ASSERT_TRUE(giveKeysymAKey(m_display, XK_F24));
    XTestEventPoster poster(m_display);
    X11EventTaps taps(m_display);
    ASSERT_TRUE(poster.isAvailable());
    ASSERT_TRUE(taps.isAvailable());
    HotkeyManager manager(&taps);
    int controlF9 = 0, f24 = 0;
    manager.startToggleKeyboard(HotkeyChord{101, control, QString(), -1}, [&] { ++controlF9; });
    manager.startScanSelect(HotkeyChord{131, 0, QString(), -1}, [&] { ++f24; });
    ASSERT_EQ(manager.state(HotkeyManager::Slot::toggleKeyboard), HotkeyManager::SlotState::keyboardMonitor);
    ASSERT_EQ(manager.state(HotkeyManager::Slot::scanSelect), HotkeyManager::SlotState::keyboardMonitor);

    KeyInjector injector(&poster, &poster);
    EXPECT_TRUE(injector.tapKey(quint16(101), control));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controlF9 == 1; }, 10000)) << controlF9;
    EXPECT_TRUE(injector.tapKey(quint16(131), 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f24 == 1; }, 10000)) << f24;
    // A plain F9 is not the chord; the F24 after it, seen after it, shows it has gone by.
    EXPECT_TRUE(injector.tapKey(quint16(101), 0));
    EXPECT_TRUE(injector.tapKey(quint16(131), 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f24 == 2; }, 10000)) << f24;
    EXPECT_EQ(controlF9, 1);
}

// The stock keymap names F13 XF86Tools and F19 nothing: their shortcuts are grabbed at their
// keys' places. When the keyboard map changes (a layout switch, a keyboard plugged in) the
// shortcuts are grabbed again on the keys that carry them now.
TEST_F(X11EndToEnd, ShortcutsFollowTheKeyboardMap)
{
    X11EventTaps taps(m_display);
    ASSERT_TRUE(taps.isAvailable());
    HotkeyManager manager(&taps);
    int toggles = 0, f13 = 0, f19 = 0;
    manager.startToggleKeyboard(HotkeyChord{40, control | option, u"k"_s, -1}, [&] { ++toggles; });
    manager.startScanSelect(HotkeyChord{105, 0, QString(), -1}, [&] { ++f13; });
    manager.startDictationToggle(HotkeyChord{80, 0, QString(), -1}, [&] { ++f19; });
    ASSERT_EQ(manager.state(HotkeyManager::Slot::toggleKeyboard), HotkeyManager::SlotState::keyboardMonitor);
    EXPECT_EQ(manager.state(HotkeyManager::Slot::scanSelect), HotkeyManager::SlotState::keyboardMonitor);
    EXPECT_EQ(manager.state(HotkeyManager::Slot::dictation), HotkeyManager::SlotState::keyboardMonitor);

    Display* user = XOpenDisplay(m_display.constData());   // the keyboard
    ASSERT_NE(user, nullptr);
    const auto tap = [&](QList<KeyCode> keys) {
        for (const KeyCode key : keys)
            XTestFakeKeyEvent(user, key, True, CurrentTime);
        std::reverse(keys.begin(), keys.end());
        for (const KeyCode key : keys)
            XTestFakeKeyEvent(user, key, False, CurrentTime);
        XFlush(user);
    };
    tap({191});
    EXPECT_TRUE(QTest::qWaitFor([&] { return f13 == 1; }, 10000)) << "F13 (XF86Tools here) did not fire";
    tap({197});
    EXPECT_TRUE(QTest::qWaitFor([&] { return f19 == 1; }, 10000)) << "F19 (no name here) did not fire";

    // Another layout: K and J trade places.
    const KeyCode controlKey = XKeysymToKeycode(user, XK_Control_L), altKey = XKeysymToKeycode(user, XK_Alt_L);
    const KeyCode oldK = XKeysymToKeycode(user, XK_k), oldJ = XKeysymToKeycode(user, XK_j);
    KeySym k = XK_k, j = XK_j;
    XChangeKeyboardMapping(user, oldJ, 1, &k, 1);
    XChangeKeyboardMapping(user, oldK, 1, &j, 1);
    XSync(user, False);
    // The new map reaches the shortcuts' connection after a moment: tapped until it fires.
    QElapsedTimer sinceTap;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        if (toggles == 0 && (!sinceTap.isValid() || sinceTap.elapsed() > 300)) {
            tap({controlKey, altKey, oldJ});
            sinceTap.start();
        }
        return toggles > 0;
    }, 10000)) << "the key that types K now did not fire";
    tap({controlKey, altKey, oldK});
    tap({191});
    EXPECT_TRUE(QTest::qWaitFor([&] { return f13 == 2; }, 10000));
    EXPECT_EQ(toggles, 1) << "the key that types J now still fires the K shortcut";
    XCloseDisplay(user);
}

// The Media & System template's overview, launcher and screenshot keys send what GNOME, KDE and
// Xfce bind: Super on its own, Alt+F1 and Print. The desktop here is a client that grabs those
// keys on the root window, as their window managers and shortcut daemons do.
TEST_F(X11EndToEnd, SystemKeysReachTheDesktopsBindings)
{
    XTestEventPoster poster(m_display);
    ASSERT_TRUE(poster.isAvailable());
    Display* desktop = XOpenDisplay(m_display.constData());
    ASSERT_NE(desktop, nullptr);
    const Window root = DefaultRootWindow(desktop);
    const KeyCode superKey = XKeysymToKeycode(desktop, XK_Super_L);
    const KeyCode printKey = XKeysymToKeycode(desktop, XK_Print);
    const KeyCode f1Key = XKeysymToKeycode(desktop, XK_F1);
    ASSERT_NE(superKey, 0);
    ASSERT_NE(printKey, 0);
    XGrabKey(desktop, superKey, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
    XGrabKey(desktop, printKey, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
    XGrabKey(desktop, f1Key, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
    XSync(desktop, False);
    // The next key press the desktop sees: its keysym and modifier state.
    const auto nextPress = [&]() -> std::optional<std::pair<KeySym, unsigned int>> {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            while (XPending(desktop)) {
                XEvent event;
                XNextEvent(desktop, &event);
                if (event.type == KeyPress)
                    return std::pair{XkbKeycodeToKeysym(desktop, KeyCode(event.xkey.keycode), 0, 0),
                                     event.xkey.state & (ShiftMask | ControlMask | Mod1Mask)};
            }
            QTest::qWait(10);
        }
        return std::nullopt;
    };

    const struct
    {
        SystemEvent event;
        KeySym keysym;
        unsigned int state;
    } cases[] = {
        {SystemEvent::missionControl, XK_Super_L, 0},
        {SystemEvent::spotlight, XK_F1, Mod1Mask},
        {SystemEvent::screenshot, XK_Print, 0},
    };
    KeyInjector injector(&poster, &poster);
    for (const auto& c : cases) {
        SCOPED_TRACE(displayName(c.event).toStdString());
        if (const auto type = PanelActionRunner::systemKeyType(c.event)) {
            EXPECT_TRUE(poster.postMediaKey(*type, true));
            EXPECT_TRUE(poster.postMediaKey(*type, false));
        } else {
            const auto chord = PanelActionRunner::systemChord(c.event);
            ASSERT_TRUE(chord);
            EXPECT_TRUE(injector.tapKey(chord->keyCode, chord->modifiers));
        }
        const auto press = nextPress();
        ASSERT_TRUE(press) << "the desktop saw no key";
        EXPECT_EQ(press->first, c.keysym);
        EXPECT_EQ(press->second, c.state);
    }
    XCloseDisplay(desktop);
}

// X11 cannot change a click in flight: the stamped click is held back and replayed with the
// latched modifier keys down, so the application sees a Control-click (Command on X11).
TEST_F(X11EndToEnd, LatchedModifierStampsTheNextClick)
{
    XTestEventPoster poster(m_display);
    X11EventTaps taps(m_display);
    ModifierMouseTap tap(&taps, &poster);
    int completed = 0;
    tap.onStampedClickCompleted = [&] { ++completed; };
    tap.stamper.latchedFlags = command;
    ASSERT_TRUE(tap.install());

    // The "user" clicks into the field (XTest stands in for the mouse).
    poster.postMouseButton(0, true, QPoint(50, 20), 0);
    poster.postMouseButton(0, false, QPoint(50, 20), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return completed == 1; }, 10000));
    EXPECT_EQ(askUntil("clicks", QString::number(Qt::ControlModifier)), QString::number(Qt::ControlModifier));
    EXPECT_EQ(poster.hardwareModifierFlags(), 0u) << "no modifier key is left down";

    // Latches cleared: the tap goes and clicks arrive untouched.
    tap.stamper.latchedFlags = 0;
    tap.uninstall();
    QCoreApplication::processEvents();
    poster.postMouseButton(0, true, QPoint(60, 20), 0);
    poster.postMouseButton(0, false, QPoint(60, 20), 0);
    const QString expected = QString::number(Qt::ControlModifier) + u",0"_s;
    EXPECT_EQ(askUntil("clicks", expected), expected);
    EXPECT_EQ(completed, 1);
}

// Our own windows under a point, topmost first, as the stamping tap looks for the panel. Runs
// again in a child process on the X11 platform of a private server.
TEST(X11Windows, OwnWindowsUnderAPoint)
{
    if (QGuiApplication::platformName() != u"xcb"_s) {
        if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        QProcess server;
        const auto display = startPrivateXServer(server);
        ASSERT_TRUE(display) << "Xvfb did not start";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, QString::fromLatin1(*display));
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=X11Windows.OwnWindowsUnderAPoint"_s});
        const bool finished = child.waitForFinished(60000);
        const QByteArray output = child.readAll();
        if (!finished)
            child.kill();
        stopProcess(server);
        ASSERT_TRUE(finished) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }

    QWidget panel;
    panel.setObjectName(u"keyboard"_s);
    panel.setGeometry(0, 0, 200, 100);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QWidget indicator;
    indicator.setObjectName(ModifierMouseTap::dwellIndicatorIdentifier.toString());
    indicator.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    indicator.setGeometry(40, 40, 20, 20);
    indicator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&indicator));

    X11EventTaps taps(qgetenv("DISPLAY"));
    ASSERT_TRUE(taps.isAvailable());
    const auto identifiers = [&](QPoint at) {
        QStringList names;
        for (const StackedWindow& w : taps.windowsAt(at, ModifierMouseTap::windowSearchLimit))
            names.append((w.isOwn ? u"own "_s : u"other "_s) + w.identifier);
        return names;
    };
    const QStringList expected{u"own murnavel.dwell.indicator"_s, u"own keyboard"_s};
    EXPECT_TRUE(QTest::qWaitFor([&] { return identifiers(QPoint(50, 50)) == expected; }, 10000))
        << identifiers(QPoint(50, 50)).join(u", "_s).toStdString();
    EXPECT_TRUE(ModifierMouseTap::ownPanelWindow(taps.windowsAt(QPoint(50, 50), 12)));
    EXPECT_TRUE(ModifierMouseTap::ownPanelWindow(taps.windowsAt(QPoint(150, 50), 12)));
    EXPECT_FALSE(ModifierMouseTap::ownPanelWindow(taps.windowsAt(QPoint(500, 400), 12)));

    // Another application's window over the panel ends the walk: nothing under it is listed.
    Display* other = XOpenDisplay(qgetenv("DISPLAY").constData());
    ASSERT_NE(other, nullptr);
    const Window cover = XCreateSimpleWindow(other, DefaultRootWindow(other), 140, 30, 40, 40, 0, 0, 0);
    XMapRaised(other, cover);
    XSync(other, False);
    const QStringList covered{u"other "_s};
    EXPECT_TRUE(QTest::qWaitFor([&] { return identifiers(QPoint(150, 50)) == covered; }, 10000))
        << identifiers(QPoint(150, 50)).join(u", "_s).toStdString();
    EXPECT_FALSE(ModifierMouseTap::ownPanelWindow(taps.windowsAt(QPoint(150, 50), 12)));
    XCloseDisplay(other);
}

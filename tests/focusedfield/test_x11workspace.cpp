// The X11 workspace on a private Xvfb: the frontmost application from the focused window's
// properties, activation reports, and global key and button monitoring.

#include "platform/linux/x11ownkeypresses.h"
#include "platform/linux/x11workspace.h"
#include "platform/linux/xtesteventposter.h"
#include "support/processhelper.h"

#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace testprocess;

// Fixture that gives each test its own X server and a client connection that plays the user, other
// applications and at times the window manager. The workspace under test is built by the tests
// themselves, after DISPLAY names the private server. Since it is not handed this connection in
// most tests, changes made here need an XSync and usually a wait before it can be expected to know
// of them.
class X11WorkspaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        m_xvfb = std::make_unique<Helper>(QProcessEnvironment::systemEnvironment());
        const auto display = startXvfb(*m_xvfb);
        ASSERT_TRUE(display) << "Xvfb reported no display";
        // Has to come before XOpenDisplay(nullptr), which takes the server's name from DISPLAY.
        // Without it the test would connect to the desktop of whoever runs it and send keys and
        // clicks there.
        qputenv("DISPLAY", display->toUtf8());
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
    }

    void TearDown() override
    {
        // Clients go before the server: Xlib's default handler ends the whole process when a
        // connection breaks under it. GoogleTest calls TearDown after a skipped or failed SetUp
        // too, so the display may still be null here and the pointers empty.
        m_workspace.reset();
        if (m_display)
            XCloseDisplay(m_display);
        m_xvfb.reset();
    }

    // A top-level window as a toolkit makes it: a process id, a class and maybe a desktop-entry id.
    Window makeWindow(unsigned long pid, const char* className, const char* desktopId = nullptr)
    {
        const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100, 100, 0, 0, 0);
        // Xlib takes format 32 data as an array of long, even where long has 64 bits. That is why
        // pid is an unsigned long; the address of a 32-bit int would be read past its end.
        XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
        // XClassHint has non-const members, hence the casts; XSetClassHint just reads the two
        // strings. The class is the part the tests expect back as the name, and the instance is
        // the same for every window so that it cannot be mistaken for it.
        XClassHint hint{const_cast<char*>("instance"), const_cast<char*>(className)};
        XSetClassHint(m_display, window, &hint);
        if (desktopId)
            XChangeProperty(m_display, window, XInternAtom(m_display, "_GTK_APPLICATION_ID", False),
                            XInternAtom(m_display, "UTF8_STRING", False), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(desktopId), int(strlen(desktopId)));
        XMapWindow(m_display, window);
        // Waits until the server has handled the requests, so another connection that asks
        // afterwards finds the window mapped and with its properties set.
        XSync(m_display, False);
        return window;
    }

    // The four numbers are required by the call but not used; the returned flag alone says whether
    // input can be simulated.
    bool hasXTest() const
    {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        return XTestQueryExtension(m_display, &event, &error, &major, &minor);
    }

    // What the user does at the real keyboard and mouse: the letter a, then a left click.
    void pressAAndClick()
    {
        const KeyCode a = XKeysymToKeycode(m_display, XK_a);
        // Press and release are sent as a pair, so nothing stays held down to modify or repeat
        // into the events that follow. These events bypass XTestEventPoster, which is why they can
        // stand for the user's own input in a process that also posts keys.
        XTestFakeKeyEvent(m_display, a, True, CurrentTime);
        XTestFakeKeyEvent(m_display, a, False, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }

    // Owns the server process, so it has to outlive both connections below.
    std::unique_ptr<Helper> m_xvfb;
    Display* m_display = nullptr;
    std::unique_ptr<X11Workspace> m_workspace;
};

TEST_F(X11WorkspaceTest, FrontmostApplicationAndActivation)
{
    m_workspace = std::make_unique<X11Workspace>();
    // No window has been made or focused yet, which must give no application and not an empty one.
    EXPECT_EQ(m_workspace->frontmostApplication(), std::nullopt);

    const Window editor = makeWindow(4242, "Gedit", "org.gnome.gedit");
    const Window terminal = makeWindow(4343, "XTerm");
    // The server refuses the focus to a window that is not viewable, so this relies on makeWindow
    // having mapped it.
    XSetInputFocus(m_display, editor, RevertToParent, CurrentTime);
    XSync(m_display, False);
    EXPECT_EQ(m_workspace->frontmostApplication(),
              (RunningApplication{4242, QStringLiteral("org.gnome.gedit"), QStringLiteral("Gedit")}));
    // The terminal has no desktop-entry id, so its class serves as both identifier and name. The
    // editor above has one and keeps the two apart: org.gnome.gedit and Gedit.
    EXPECT_EQ(m_workspace->runningApplication(4343),
              (RunningApplication{4343, QStringLiteral("XTerm"), QStringLiteral("XTerm")}));
    EXPECT_EQ(m_workspace->runningApplication(1), std::nullopt);

    // A window manager announces the active window: the workspace reports the activation.
    QSignalSpy activated(m_workspace.get(), &Workspace::applicationActivated);
    // Sets the root window's property as a window manager would and leaves the input focus where
    // it is.
    const auto announce = [&](Window window) {
        unsigned long active = window;
        XChangeProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False),
                        XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&active), 1);
        XSync(m_display, False);
    };
    announce(terminal);
    // An assertion, because first() below must not be called on an empty spy.
    ASSERT_TRUE(waitUntil([&] { return activated.count() > 0; }));
    EXPECT_EQ(activated.first().first().toInt(), 4343);
    // The editor still holds the input focus, so this also shows that the announced active window
    // takes precedence over it.
    EXPECT_EQ(m_workspace->frontmostApplication().value_or(RunningApplication{}).processID, 4343);

    // The same application announced again, or another of its windows: no activation.
    for (const Window same : {terminal, makeWindow(4343, "XTerm")}) {
        announce(same);
        // The first activation is still in the spy, so a second entry is what would be wrong. A
        // negative check has to sit out its whole 300 ms.
        EXPECT_FALSE(waitUntil([&] { return activated.count() > 1; }, std::chrono::milliseconds(300)));
    }
    announce(editor);
    ASSERT_TRUE(waitUntil([&] { return activated.count() > 1; }));
    // Exactly two: the terminal once and the editor once. A late report for one of the repeats
    // would show up here as a third.
    EXPECT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.last().first().toInt(), 4242);
}

// The answer for a process is kept between field reads: it must follow its window going away,
// to the process's other window or to nothing, and a new window of a reused process id.
TEST_F(X11WorkspaceTest, AProcessIsAnsweredFromItsLivingWindow)
{
    m_workspace = std::make_unique<X11Workspace>();
    const Window first = makeWindow(4343, "XTerm");
    // Asks the workspace anew on each call, so the waits below poll its current answer and not a
    // copy taken earlier.
    const auto app = [&] { return m_workspace->runningApplication(4343); };
    ASSERT_EQ(app(), (RunningApplication{4343, QStringLiteral("XTerm"), QStringLiteral("XTerm")}));
    EXPECT_EQ(app(), (RunningApplication{4343, QStringLiteral("XTerm"), QStringLiteral("XTerm")}));

    // Same process id but another class, so the name in the answer tells which of the two windows
    // it was read from.
    const Window second = makeWindow(4343, "UXTerm");
    EXPECT_EQ(app().value_or(RunningApplication{}).localizedName, QStringLiteral("XTerm")) << "the first window still stands";
    XDestroyWindow(m_display, first);
    XSync(m_display, False);
    // XSync proves no more than that the server has destroyed the window. The workspace may learn
    // of it a little later, so the answer is polled until it moves on to the second window.
    EXPECT_TRUE(waitUntil([&] { return app().value_or(RunningApplication{}).localizedName == QStringLiteral("UXTerm"); }));

    XDestroyWindow(m_display, second);
    XSync(m_display, False);
    EXPECT_TRUE(waitUntil([&] { return app() == std::nullopt; }));

    makeWindow(4343, "Gedit", "org.gnome.gedit");
    // The previous answer for this process id was "nothing". Getting the new window at once,
    // without a wait, shows that such an answer is not held on to.
    EXPECT_EQ(app(), (RunningApplication{4343, QStringLiteral("org.gnome.gedit"), QStringLiteral("Gedit")}));
}

TEST_F(X11WorkspaceTest, ActivatingAnApplicationGivesItsWindowTheFocus)
{
    m_workspace = std::make_unique<X11Workspace>();
    const Window editor = makeWindow(4242, "Gedit", "org.gnome.gedit");
    const Window terminal = makeWindow(4343, "XTerm");
    // Puts the focus on the other window first, so that finding it on the editor later can be due
    // to the activation alone.
    XSetInputFocus(m_display, terminal, RevertToParent, CurrentTime);
    XSync(m_display, False);

    // No window manager: the window is raised and takes the input focus itself.
    EXPECT_TRUE(m_workspace->activateApplication(4242));
    Window focus = None;
    int revert = 0;
    // Each poll asks the server again, since the focus is changed by requests that this connection
    // did not send.
    ASSERT_TRUE(waitUntil([&] {
        XGetInputFocus(m_display, &focus, &revert);
        return focus == editor;
    }));
    EXPECT_FALSE(m_workspace->activateApplication(1));

    // With a window manager (this connection plays one), the request goes to it.
    const Window root = DefaultRootWindow(m_display);
    // Selecting this mask on the root window is what makes a client the window manager, and the
    // server grants it to one client at a time. It also brings the client messages sent to the
    // root under that mask to this connection.
    XSelectInput(m_display, root, SubstructureRedirectMask);
    // The list of managed windows in the long-sized elements that format 32 needs; the count
    // passed below must match its length.
    unsigned long managed[] = {editor, terminal};
    XChangeProperty(m_display, root, XInternAtom(m_display, "_NET_CLIENT_LIST", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(managed), 2);
    XSync(m_display, False);
    EXPECT_TRUE(m_workspace->activateApplication(4343));
    std::optional<XClientMessageEvent> request;
    ASSERT_TRUE(waitUntil([&] {
        // XNextEvent blocks on an empty queue, so XPending is asked before each call. Events of
        // other types are dropped, and the last client message wins.
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage)
                request = event.xclient;
        }
        return request.has_value();
    }));
    EXPECT_EQ(request->message_type, XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False));
    // The message is delivered through the root window, but its window field has to name the
    // window to activate.
    EXPECT_EQ(request->window, terminal);
}

TEST_F(X11WorkspaceTest, GlobalKeysAndButtonsAreNoticedWithoutTheirIdentity)
{
    if (!hasXTest())
        GTEST_SKIP() << "the X server has no XTEST";
    m_workspace = std::make_unique<X11Workspace>();
    QSignalSpy keys(m_workspace.get(), &Workspace::globalKeyDown);
    QSignalSpy downs(m_workspace.get(), &Workspace::globalMouseDown);
    QSignalSpy ups(m_workspace.get(), &Workspace::globalMouseUp);

    pressAAndClick();
    // Waits for exactly one of each: the release of the key must not count as a second key press,
    // while the button's press and release are reported apart.
    ASSERT_TRUE(waitUntil([&] { return keys.count() == 1 && downs.count() == 1 && ups.count() == 1; }))
        << keys.count() << " keys, " << downs.count() << " downs, " << ups.count() << " ups";
    EXPECT_TRUE(keys.first().isEmpty());   // the signal carries nothing about the key
}

// Shows that posted keys are told apart press by press and not by key code: the letter posted here
// is pressed by the user straight afterwards and must still be noticed.
TEST_F(X11WorkspaceTest, KeysThisProcessPostsAreNotGlobalKeyPresses)
{
    if (!hasXTest())
        GTEST_SKIP() << "the X server has no XTEST";
    m_workspace = std::make_unique<X11Workspace>();
    QSignalSpy keys(m_workspace.get(), &Workspace::globalKeyDown);
    QSignalSpy downs(m_workspace.get(), &Workspace::globalMouseDown);

    // The keyboard's own keys: a shifted letter (Shift goes down too), a text and a chord.
    XTestEventPoster poster;
    ASSERT_TRUE(poster.isAvailable());
    ASSERT_TRUE(poster.postKeyCode(0, KeyEventPoster::shiftFlag, true, std::nullopt));   // A
    ASSERT_TRUE(poster.postKeyCode(0, KeyEventPoster::shiftFlag, false, std::nullopt));
    ASSERT_TRUE(poster.postUnicodeText(QStringLiteral("b!"), 0, true, std::nullopt));
    ASSERT_TRUE(poster.postKeyCode(123, KeyEventPoster::optionFlag, true, std::nullopt));   // word left
    ASSERT_TRUE(poster.postKeyCode(123, KeyEventPoster::optionFlag, false, std::nullopt));
    // Then the user presses the same letter and clicks: the click is recorded after every key.
    pressAAndClick();
    // The click serves as a marker. Input is recorded in order, so once it is reported, any posted
    // key that was wrongly taken for the user's would have been counted already.
    ASSERT_TRUE(waitUntil([&] { return downs.count() == 1; }));
    EXPECT_EQ(keys.count(), 1);
}

TEST_F(X11WorkspaceTest, ClicksOnOurOwnWindowsAreNotGlobal)
{
    if (!hasXTest())
        GTEST_SKIP() << "the X server has no XTEST";
    // Our windows are the ones this test's connection makes; a window manager's frame comes from
    // another connection.
    Display* manager = XOpenDisplay(nullptr);
    // A second connection is needed because ownership goes by the client that created a window,
    // not by the process: both clients live in this one.
    ASSERT_NE(manager, nullptr);
    makeWindow(1, "Ours");
    const Window framed = makeWindow(1, "Ours");
    // The frame covers x 300 to 419 and y 0 to 119, and our window is put at 10, 10 inside it. So
    // 350, 50 lands on our window and 303, 3 on the frame's uncovered edge.
    const Window frame = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 300, 0, 120, 120, 0, 0, 0);
    XMapWindow(manager, frame);
    // Requests of two connections have no order between them. The frame must exist on the server
    // before the other connection names it as a parent.
    XSync(manager, False);
    XReparentWindow(m_display, framed, frame, 10, 10);
    XSync(m_display, False);
    const Window theirs = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 200, 100, 100, 0, 0, 0);
    XMapWindow(manager, theirs);
    XSync(manager, False);

    struct Case
    {
        const char* name;
        QPoint at;
        // Whether the click has to be reported; converted to int it is the expected count, 0 or 1.
        bool global;
    };
    const Case cases[] = {
        {"our window", {50, 50}, false},
        {"our window in a frame", {350, 50}, false},
        {"the frame around it", {303, 3}, true},
        {"another application's window", {50, 250}, true},
        {"the desktop", {600, 500}, true},
    };
    const auto clickAt = [this](QPoint at) {
        // Screen -1 means the screen the pointer is on. The pointer has to be moved first, as a
        // simulated button acts at its current position.
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The connection is passed in so that windows made by this client count as our own; the
        // windows of the manager connection do not.
        m_workspace = std::make_unique<X11Workspace>(X11Workspace::OwnWindows::of(XGetXCBConnection(m_display)));
        QSignalSpy keys(m_workspace.get(), &Workspace::globalKeyDown);
        QSignalSpy downs(m_workspace.get(), &Workspace::globalMouseDown);
        QSignalSpy ups(m_workspace.get(), &Workspace::globalMouseUp);
        clickAt(c.at);
        // A key after it: recorded after the click, so reported after it too.
        const KeyCode a = XKeysymToKeycode(m_display, XK_a);
        XTestFakeKeyEvent(m_display, a, True, CurrentTime);
        XTestFakeKeyEvent(m_display, a, False, CurrentTime);
        XSync(m_display, False);
        // A click on our own window gives no signal to wait for. The key that follows it does, and
        // once that has arrived a count of 0 is final.
        ASSERT_TRUE(waitUntil([&] { return keys.count() == 1; }));
        EXPECT_EQ(downs.count(), int(c.global));
        EXPECT_EQ(ups.count(), int(c.global));
        // Ends this workspace before the next pass. The assignment there would otherwise build the
        // new one while the old one was still running.
        m_workspace.reset();
    }
    XCloseDisplay(manager);
}

// Needs no X server: the ledger gets its times as arguments, so the cases can place posts and
// recorded presses milliseconds apart without waiting.
TEST(X11OwnKeyPresses, RecordedPressesMatchThePostedOnesOnce)
{
    using namespace std::chrono_literals;
    const X11OwnKeyPresses::TimePoint t0{};
    struct Case
    {
        const char* name;
        QList<std::pair<unsigned, std::chrono::milliseconds>> posted;   // key code, when
        QList<std::pair<unsigned, std::chrono::milliseconds>> recorded;
        // One answer for each recorded press, in the same order; true means the press was matched
        // to a post.
        QList<bool> expectedOwn;
    };
    // In the fourth case key 38 is posted twice and recorded three times: the first two presses
    // use up the two posts and the third is the user's. In the last case the press comes 1500 ms
    // after the post, too late to be matched to it.
    const Case cases[] = {
        {"a posted key is ours once", {{38, 0ms}}, {{38, 5ms}, {38, 6ms}}, {true, false}},
        {"a key nobody posted is the user's", {}, {{38, 0ms}}, {false}},
        {"another key leaves the posted one waiting", {{38, 0ms}}, {{39, 1ms}, {38, 2ms}}, {false, true}},
        {"each of two posts matches one press", {{50, 0ms}, {38, 0ms}, {38, 1ms}}, {{50, 2ms}, {38, 2ms}, {38, 3ms}, {38, 4ms}},
         {true, true, true, false}},
        {"a press never recorded does not hide a later real one", {{38, 0ms}}, {{38, 1500ms}}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11OwnKeyPresses ledger;
        for (const auto& [code, at] : c.posted)
            ledger.notePosted(code, t0 + at);
        QList<bool> own;
        // A match uses up its post, so the order of these calls decides which press is ours.
        for (const auto& [code, at] : c.recorded)
            own.append(ledger.takeRecorded(code, t0 + at));
        EXPECT_EQ(own, c.expectedOwn);
    }
}

// End to end on a private desktop with a window manager (Xvfb, openbox, session and
// accessibility buses): the real `murnavel` at its first start on small screens. Our windows
// open beside the keyboard, never under it, wholly inside the work area; the settings window
// has a title bar with a close button. With MURNAVEL_WINDOWS_SCREENSHOTS set to a folder the
// test also writes the pictures of docs/ (first start, hub, settings window).

#include "support/atspinodes.h"
#include "support/atspidesktoptest.h"
#include "support/loopbackserver.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;

namespace {

// The suite's parameter: pixels that size the virtual screen, the rectangle the windows must stay
// in, and the screenshots, and that name each run.
struct ScreenSize
{
    int width;
    int height;
};

// The helpers depend on an order of calls: startMurnavel() opens m_display, which the X helpers
// need, and waitForWindow("murnavel.keyboard") must have succeeded before keyboard() can look the
// window up in m_windows. Elements inside windows are found through the accessibility tree, the
// windows themselves through X properties.
class WindowsEndToEnd : public AtspiDesktopTest, public testing::WithParamInterface<ScreenSize>
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp runs; a 1366 by 768 parameter becomes "1366x768x24", which is
        // width, height and colour depth.
        m_screenSize = QStringLiteral("%1x%2x24").arg(GetParam().width).arg(GetParam().height);
        AtspiDesktopTest::SetUp();
        // A fatal failure or a skip inside a called function returns only from that function, so
        // it is checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        startWindowManager();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_home.isValid());
        m_proxy.answerAll(200, "{}");
    }

    void TearDown() override
    {
        // gtest calls TearDown even when SetUp failed or skipped, so the process may not have been
        // started and m_display may still be null.
        if (m_murnavel.state() != QProcess::NotRunning) {
            m_murnavel.kill();
            m_murnavel.waitForFinished(3000);
        }
        if (m_display)
            XCloseDisplay(m_display);
        // The base class comes last: our X connection has to be closed while its server still
        // runs, because Xlib's default reaction to a lost server is to end the whole test program.
        AtspiDesktopTest::TearDown();
    }

    // A first start: no settings yet, so the hub opens with the privacy card once the
    // accessibility bus answers.
    void startMurnavel()
    {
        // A copy, so that the settings for the application stay out of m_environment. HOME, the
        // XDG folders and the MURNAVEL paths all point into the temporary folder, which is what
        // makes every run a first start.
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("MURNAVEL_DEFAULTS_FILE"), m_home.filePath(QStringLiteral("defaults.json")));
        environment.insert(QStringLiteral("MURNAVEL_DATA_DIR"), m_home.filePath(QStringLiteral("murnavel")));
        // Requests to the proxy land on the loopback server, which SetUp told to answer 200 with
        // an empty JSON object.
        environment.insert(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), m_proxy.baseURL().toString());
        m_murnavel.setProcessEnvironment(environment);
        // Error output joins standard output, so output() can show both in a failure message.
        m_murnavel.setProcessChannelMode(QProcess::MergedChannels);
        m_murnavel.start(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), {});
        // A failed ASSERT leaves only this helper; the test has to check HasFatalFailure() after
        // calling it.
        ASSERT_TRUE(m_murnavel.waitForStarted(10'000));
        // The test's own connection to the private desktop, with the display name taken from
        // m_environment and not from the environment of the test program.
        m_display = XOpenDisplay(m_environment.value(QStringLiteral("DISPLAY")).toLocal8Bit().constData());
        ASSERT_NE(m_display, nullptr);
        // Windows come and go while the tree is walked: a vanished one is only skipped.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }

    [[nodiscard]] QString output()
    {
        // readAll() empties the pipe, so what was read before is kept in m_output and each failure
        // message can show the log from the start.
        m_output += m_murnavel.readAll();
        return QString::fromUtf8(m_output);
    }

    [[nodiscard]] std::optional<Node> find(const QString& name)
    {
        // The tree is walked anew on each call, and the first node with exactly this name wins.
        // Nodes with an empty rectangle are passed over, since they have no place to click or
        // compare.
        for (const Node& node : accessibleNodes(qint32(m_murnavel.processId())))
            if (node.name == name && !node.extents.isEmpty())
                return node;
        return std::nullopt;
    }

    std::optional<Node> waitFor(const QString& name)
    {
        std::optional<Node> node;
        // The condition stores the node it finds, so the last poll leaves the result in `node`. A
        // timeout is a non-fatal failure: the caller gets an empty optional and must check it
        // before use.
        EXPECT_TRUE(waitUntil([&] { return (node = find(name)).has_value(); }, 30s))
            << "no \"" << name.toStdString() << "\"; murnavel said:\n" << output().toStdString();
        return node;
    }

    void click(QPoint at)
    {
        // The coordinates are those of the screen, and -1 means the screen the pointer is on. Xlib
        // only queues the motion, press and release, so without the flush they could stay in the
        // buffer. Nothing waits for the effect; callers poll for it.
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
    }

    [[nodiscard]] QByteArray stringProperty(Window window, const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        QByteArray value;
        // Reads at most 1024 units of 32 bits, so 4096 bytes. The count is in items, which equals
        // bytes only for properties of format 8, such as text. A window without the property gives
        // an empty array.
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, name, False), 0, 1024, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success && data) {
            value = QByteArray(reinterpret_cast<const char*>(data), int(count));
            XFree(data);
        }
        return value;
    }

    [[nodiscard]] QList<long> longsProperty(Window window, const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        QList<long> values;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, name, False), 0, 1024, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success && data && format == 32) {
            // Xlib hands out format 32 items as C longs, even where a long has 64 bits, so the
            // data must be stepped through as long and not as a 32-bit type.
            for (unsigned long i = 0; i < count; ++i)
                values.append(reinterpret_cast<const long*>(data)[i]);
        }
        // Outside the check above, because a property of another format is refused there but its
        // memory was still allocated.
        if (data)
            XFree(data);
        return values;
    }

    // Our client window whose role or title is `key`, searched through the window manager's frames.
    [[nodiscard]] std::optional<Window> clientWindow(const QByteArray& key, Window under = 0)
    {
        if (!under)
            under = DefaultRootWindow(m_display);
        // A depth-first search: a window manager puts client windows inside its own frames, so
        // they are usually not direct children of the root.
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, under, &root, &parent, &children, &count))
            return std::nullopt;
        std::optional<Window> found;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            // A window that vanished since the query, or that is not shown, is skipped along with
            // everything inside it. The end of the test relies on this: a hidden settings window
            // counts as gone.
            if (!XGetWindowAttributes(m_display, children[i], &a) || a.map_state != IsViewable)
                continue;
            // The floating windows carry the application's name too; they have a role.
            const QByteArray role = stringProperty(children[i], "WM_WINDOW_ROLE");
            // A window with a role answers to the role alone. The one with the role
            // "murnavel.keyboard" is therefore not taken for the hub when the key is "Murnavel",
            // whatever its title says.
            if (role == key || (role.isEmpty() && stringProperty(children[i], "_NET_WM_NAME") == key))
                found = children[i];
            else
                found = clientWindow(key, children[i]);
        }
        if (children)
            XFree(children);
        return found;
    }

    // The window's rectangle on the screen, with the decoration the window manager gives it.
    [[nodiscard]] QRect frameOf(Window window)
    {
        XWindowAttributes a;
        XGetWindowAttributes(m_display, window, &a);
        int x = 0, y = 0;
        Window child = 0;
        // The position in the attributes is relative to the parent, which may be the window
        // manager's frame, so the client's corner is translated to root coordinates instead.
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        const QList<long> extents = longsProperty(window, "_NET_FRAME_EXTENTS"); // left, right, top, bottom
        QRect frame(x, y, a.width, a.height);
        // A client at (100, 120) of 600 by 400 with extents 1, 1, 20, 1 gives a frame at (99, 100)
        // of 602 by 421. Without the property the client's own rectangle is returned.
        if (extents.size() == 4)
            frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
        return frame;
    }

    std::optional<QRect> waitForWindow(const QByteArray& key)
    {
        std::optional<Window> window;
        EXPECT_TRUE(waitUntil([&] { return (window = clientWindow(key)).has_value(); }, 30s))
            << "no window " << key.toStdString() << "; murnavel said:\n" << output().toStdString();
        if (!window)
            return std::nullopt;
        // Placed, framed and settled.
        QRect frame;
        int same = 0;
        // The window counts as settled once its frame, not empty, has equalled the previous
        // reading 15 times in a row; any change sets the count back to 0. If that does not happen
        // within 5 seconds, the last rectangle read is used.
        waitUntil([&] {
            const QRect now = frameOf(*window);
            same = now == frame ? same + 1 : 0;
            frame = now;
            return same >= 15 && !frame.isEmpty();
        }, 5s);
        // Remembered under its key, so that keyboard() and the test can ask for the window again
        // without a search.
        m_windows.insert(key, *window);
        return frame;
    }

    [[nodiscard]] QRect screen() const { return QRect(0, 0, GetParam().width, GetParam().height); }
    // Measured on each call, so a keyboard that moved in the meantime is compared at its current
    // place.
    [[nodiscard]] QRect keyboard() { return frameOf(m_windows.value("murnavel.keyboard")); }

    void expectBesideKeyboard(const QString& name)
    {
        const std::optional<Node> node = waitFor(name);
        if (!node)
            return;
        // Both rectangles are in screen coordinates. Sharing one pixel counts as overlap, touching
        // edges do not: an element whose last column is 139 passes beside a keyboard that starts
        // at 140.
        EXPECT_FALSE(node->extents.intersects(keyboard()))
            << name.toStdString() << " at " << describe({*node}).toStdString() << " lies under the keyboard";
        EXPECT_TRUE(screen().contains(node->extents)) << name.toStdString() << " is off the screen";
    }

    void screenshot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("MURNAVEL_WINDOWS_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), 0, 0, unsigned(GetParam().width),
                                  unsigned(GetParam().height), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        QImage picture(GetParam().width, GetParam().height, QImage::Format_RGB32);
        // Each pixel is taken as 0xRRGGBB and made opaque, so 0x336699 is stored as 0xff336699.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, QRgb(XGetPixel(image, x, y)) | 0xff000000);
        XDestroyImage(image);
        EXPECT_TRUE(picture.save(folder + u'/' + name));
    }

    // Members are destroyed in reverse order, so the folder and the server outlive the process
    // that uses them.
    QTemporaryDir m_home;
    LoopbackServer m_proxy;
    QProcess m_murnavel;
    QByteArray m_output;
    Display* m_display = nullptr;
    QHash<QByteArray, Window> m_windows;
};

TEST_P(WindowsEndToEnd, FirstStartHubAndSettingsOpenBesideTheKeyboardInsideTheScreen)
{
    startMurnavel();
    if (HasFatalFailure())
        return;
    // Waited for first, because every later comparison needs the keyboard's entry in m_windows.
    ASSERT_TRUE(waitForWindow("murnavel.keyboard"));
    const std::optional<QRect> hub = waitForWindow("Murnavel");
    ASSERT_TRUE(hub);
    EXPECT_TRUE(screen().contains(*hub)) << "the hub reaches off the screen";
    EXPECT_FALSE(hub->intersects(keyboard())) << "the keyboard covers the hub: " << QDebug::toString(*hub).toStdString()
                                              << " and " << QDebug::toString(keyboard()).toStdString();

    // The privacy card's buttons can be reached.
    expectBesideKeyboard(QStringLiteral("Got it"));
    expectBesideKeyboard(QStringLiteral("Review privacy settings\u2026"));
    // The pictures have fixed file names, so only the 1366 wide run takes them and the smaller run
    // cannot overwrite them.
    const bool large = GetParam().width >= 1366;
    if (large)
        screenshot(QStringLiteral("first-start.png"));
    click(find(QStringLiteral("Got it"))->extents.center());
    // The click takes effect some time later; the card must be gone before the sidebar is checked
    // and photographed.
    ASSERT_TRUE(waitUntil([&] { return !find(QStringLiteral("Got it")).has_value(); }, 15s));

    // The sidebar's rows that lay under the keyboard before.
    expectBesideKeyboard(QStringLiteral("Help / Report"));
    expectBesideKeyboard(QStringLiteral("Settings"));
    if (large)
        screenshot(QStringLiteral("hub-first-start.png"));

    // The settings window: a normal window with a title bar and a close button, over the hub.
    click(find(QStringLiteral("Settings"))->extents.center());
    const std::optional<QRect> settings = waitForWindow("Murnavel Settings");
    ASSERT_TRUE(settings);
    const Window settingsWindow = m_windows.value("Murnavel Settings");
    const QList<long> extents = longsProperty(settingsWindow, "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4);
    // Index 2 is the top edge. More than 10 pixels tells a title bar from a mere border.
    EXPECT_GT(extents[2], 10) << "no title bar";
    const QList<long> actions = longsProperty(settingsWindow, "_NET_WM_ALLOWED_ACTIONS");
    // The property is a list of atoms, read as longs, hence the cast of the atom looked for.
    EXPECT_TRUE(actions.contains(long(XInternAtom(m_display, "_NET_WM_ACTION_CLOSE", False)))) << "no close button";
    EXPECT_TRUE(screen().contains(*settings)) << "the settings window reaches off the screen";
    EXPECT_FALSE(settings->intersects(keyboard())) << "the keyboard covers the settings window: "
                                                   << QDebug::toString(*settings).toStdString();
    expectBesideKeyboard(QStringLiteral("Launch at login"));
    if (large)
        screenshot(QStringLiteral("settings-window.png"));

    // Its close button's request hides it.
    XEvent close{};
    // The EWMH way to ask the window manager to close a window: the message names the window but
    // is sent to the root, with the two substructure masks, so that the window manager receives
    // it. The 2 in data.l[1] marks a request that stands for a direct user action.
    close.xclient.type = ClientMessage;
    close.xclient.window = settingsWindow;
    close.xclient.message_type = XInternAtom(m_display, "_NET_CLOSE_WINDOW", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = CurrentTime;
    close.xclient.data.l[1] = 2;
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &close);
    XFlush(m_display);
    EXPECT_TRUE(waitUntil([&] { return !clientWindow("Murnavel Settings").has_value(); }, 15s))
        << "the close button left the settings window open";
}

INSTANTIATE_TEST_SUITE_P(SmallScreens, WindowsEndToEnd, testing::Values(ScreenSize{1366, 768}, ScreenSize{1280, 720}),
                         [](const testing::TestParamInfo<ScreenSize>& info) {
                             // Gives names such as "1366x768"; gtest accepts only letters, digits
                             // and underscores here.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace

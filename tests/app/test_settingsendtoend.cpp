// End to end on a private desktop (Xvfb, session bus, accessibility bus): in the real
// `murnavel`, the keyboard's options menu opens the hub, the hub's Settings row opens the
// settings window at General, the keyboard layout is chosen there, and the keyboard's letter
// keys follow it; the dwell menu's "More in Settings…" opens the window at Accessibility.

#include "support/atspinodes.h"
#include "support/atspidesktoptest.h"
#include "support/loopbackserver.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;
using namespace Qt::StringLiterals;

namespace {

class SettingsEndToEnd : public AtspiDesktopTest
{
protected:
    void SetUp() override
    {
        AtspiDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_home.isValid());
        m_proxy.answerAll(200, "{}");
    }

    void TearDown() override
    {
        if (m_murnavel.state() != QProcess::NotRunning) {
            m_murnavel.kill();
            m_murnavel.waitForFinished(3000);
        }
        if (m_display)
            XCloseDisplay(m_display);
        AtspiDesktopTest::TearDown();
    }

    [[nodiscard]] QString defaultsPath() const { return m_home.filePath(QStringLiteral("defaults.json")); }

    void startMurnavel()
    {
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("MURNAVEL_DEFAULTS_FILE"), defaultsPath());
        environment.insert(QStringLiteral("MURNAVEL_DATA_DIR"), m_home.filePath(QStringLiteral("murnavel")));
        environment.insert(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), m_proxy.baseURL().toString());
        m_murnavel.setProcessEnvironment(environment);
        m_murnavel.setProcessChannelMode(QProcess::MergedChannels);
        // Quietly, as at login: the hub opens only when asked.
        m_murnavel.start(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), {QStringLiteral("--login-item")});
        ASSERT_TRUE(m_murnavel.waitForStarted(10'000));
        m_display = XOpenDisplay(m_environment.value(QStringLiteral("DISPLAY")).toLocal8Bit().constData());
        ASSERT_NE(m_display, nullptr);
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("Keyboard options")).has_value() && letterKeys().contains(u"Q"_s); }, 30s))
            << "no keyboard; murnavel said:\n" << output().toStdString();
        for (const QRect& key : letterKeys())
            m_keyboardArea |= key;
        m_optionsAt = find(QStringLiteral("Keyboard options"))->extents.topLeft();
        m_keyboardWindows = viewableWindows();
    }

    // A window manager keeps the keyboard above other windows; Xvfb has none, so the test does.
    void raiseKeyboard()
    {
        for (Window window : std::as_const(m_keyboardWindows))
            XRaiseWindow(m_display, window);
        XSync(m_display, False);
    }

    [[nodiscard]] QString output()
    {
        m_output += m_murnavel.readAll();
        return QString::fromUtf8(m_output);
    }

    // The node with that name; of several, the one `prefer` picks first.
    [[nodiscard]] std::optional<Node> find(const QString& name,
                                           const std::function<bool(const Node&, const Node&)>& prefer = {})
    {
        std::optional<Node> found;
        for (const Node& node : accessibleNodes(qint32(m_murnavel.processId())))
            if (node.name == name && (!found || (prefer && prefer(node, *found))))
                found = node;
        return found;
    }

    // The keyboard's letter keys by their letter in capitals (labels follow the shift state).
    // The keyboard may have moved aside for a window of ours since: its options button says where to.
    [[nodiscard]] QHash<QString, QRect> letterKeys()
    {
        const QList<Node> nodes = accessibleNodes(qint32(m_murnavel.processId()));
        QRect area = m_keyboardArea;
        for (const Node& node : nodes)
            if (node.name == u"Keyboard options" && !m_optionsAt.isNull())
                area.translate(node.extents.topLeft() - m_optionsAt);
        QHash<QString, QRect> keys;
        for (const Node& node : nodes)
            if (node.name.size() == 1 && node.name.at(0).isLetter()
                && (area.isEmpty() || area.contains(node.extents.center())))
                keys.insert(node.name.toUpper(), node.extents);
        return keys;
    }

    void click(QPoint at)
    {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XFlush(m_display);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
    }

    // Waits for the node, then clicks its centre.
    void clickWhenShown(const QString& name, const std::function<bool(const Node&, const Node&)>& prefer = {})
    {
        std::optional<Node> node;
        ASSERT_TRUE(waitUntil([&] { return (node = find(name, prefer)).has_value(); }, 15s))
            << "no \"" << name.toStdString() << "\"; shown: " << describe(accessibleNodes(qint32(m_murnavel.processId()))).toStdString()
            << "\nmurnavel said:\n" << output().toStdString();
        click(node->extents.center());
    }

    // The newest viewable top-level window other than `known`, in root coordinates.
    [[nodiscard]] std::optional<QRect> newWindow(const QList<QRect>& known)
    {
        std::optional<QRect> found;
        for (const QRect& window : viewableWindowRects())
            if (!known.contains(window))
                found = window;
        return found;
    }

    [[nodiscard]] QList<Window> viewableWindows()
    {
        QList<Window> windows;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return windows;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(m_display, children[i], &a) && a.map_state == IsViewable && a.width > 10)
                windows.append(children[i]);
        }
        if (children)
            XFree(children);
        return windows;
    }

    [[nodiscard]] QList<QRect> viewableWindowRects()
    {
        QList<QRect> rects;
        for (Window window : viewableWindows()) {
            XWindowAttributes a;
            if (XGetWindowAttributes(m_display, window, &a))
                rects.append(QRect(a.x, a.y, a.width, a.height));
        }
        return rects;
    }

    // The rows of a menu as this style lays them out: margin, item and separator heights.
    struct MenuRows
    {
        int margin = 0;
        int item = 0;
        int separator = 0;
    };
    [[nodiscard]] static MenuRows menuRows()
    {
        QMenu menu;
        QAction* first = menu.addAction(QStringLiteral("Settings…"));
        QAction* separator = menu.addSeparator();
        menu.addAction(QStringLiteral("Custom Keys…"));
        menu.ensurePolished();
        menu.adjustSize();
        return {menu.actionGeometry(first).y(), menu.actionGeometry(first).height(),
                menu.actionGeometry(separator).height()};
    }

    // Opens the keyboard's options menu (a popup, which the accessibility tree does not list)
    // and clicks the row `items` items and `separators` separators from its top.
    std::optional<QRect> clickOptionsMenuRow(int items, int separators)
    {
        const QList<QRect> before = viewableWindowRects();
        clickWhenShown(QStringLiteral("Keyboard options"));
        std::optional<QRect> menu;
        EXPECT_TRUE(waitUntil([&] { return (menu = newWindow(before)).has_value(); }, 10s)) << "the options menu did not open";
        if (!menu)
            return std::nullopt;
        // The options menu has 13 items and 4 separators (scan mode off, no tray: "Quit Murnavel"
        // last); scaled to its real height.
        const MenuRows rows = menuRows();
        const double predicted = 2 * rows.margin + 13 * rows.item + 4 * rows.separator;
        const double scale = menu->height() / predicted;
        const double y = (rows.margin + items * rows.item + separators * rows.separator + rows.item / 2.0) * scale;
        click(QPoint(menu->x() + menu->width() / 3, menu->y() + int(y)));
        return menu;
    }

    [[nodiscard]] QString defaultsText() const
    {
        QFile file(defaultsPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The top letter row reads P Y F G C R L from left to right, as on Dvorak.
    [[nodiscard]] bool lettersFollowDvorak()
    {
        const QHash<QString, QRect> keys = letterKeys();
        const QStringList row{u"P"_s, u"Y"_s, u"F"_s, u"G"_s, u"C"_s, u"R"_s, u"L"_s};
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (!keys.contains(row.at(i)))
                return false;
            if (i > 0) {
                const QRect before = keys.value(row.at(i - 1)), now = keys.value(row.at(i));
                if (now.center().x() <= before.center().x() || std::abs(now.center().y() - before.center().y()) > 2)
                    return false;
            }
        }
        return true;
    }

    // Where the keyboard's keys are (other windows have one-letter nodes too), and its windows.
    QRect m_keyboardArea;
    QPoint m_optionsAt;
    QList<Window> m_keyboardWindows;
    QTemporaryDir m_home;
    LoopbackServer m_proxy;
    QProcess m_murnavel;
    QByteArray m_output;
    Display* m_display = nullptr;
};

const auto widest = [](const Node& a, const Node& b) { return a.extents.width() > b.extents.width(); };
const auto rightmost = [](const Node& a, const Node& b) { return a.extents.x() > b.extents.x(); };

TEST_F(SettingsEndToEnd, OptionsMenuHubSettingsRowAndDwellMenuReachTheSettings)
{
    startMurnavel();
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(lettersFollowDvorak());

    // "Settings…" in the keyboard's options menu opens the hub.
    // Below Clipboard, Panels and a separator.
    clickOptionsMenuRow(2, 1);
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Node> hub = find(QStringLiteral("Murnavel"), widest);
        return hub && hub->extents.width() >= 1000;
    }, 15s)) << "the hub did not open; murnavel said:\n" << output().toStdString();

    // The first opening shows the privacy card over the hub; "Got it" puts it away.
    clickWhenShown(QStringLiteral("Got it"));
    ASSERT_TRUE(waitUntil([&] { return !find(QStringLiteral("Got it")).has_value(); }, 15s));

    // The hub's Settings row opens the settings window at General.
    clickWhenShown(QStringLiteral("Settings"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("Launch at login")).has_value(); }, 15s))
        << "General did not show; murnavel said:\n" << output().toStdString();

    // Keyboard layout → Dvorak: the stored value and the keyboard's keys follow.
    // The menu's list is a popup too: its five rows share its height, Dvorak is the second.
    const QList<QRect> beforeList = viewableWindowRects();
    // The pop-up button reads its current choice.
    clickWhenShown(QStringLiteral("QWERTY"), rightmost);
    std::optional<QRect> list;
    ASSERT_TRUE(waitUntil([&] { return (list = newWindow(beforeList)).has_value(); }, 10s))
        << "the layout menu did not open";
    click(QPoint(list->x() + list->width() / 3, list->y() + int(list->height() * 1.5 / 5)));
    ASSERT_TRUE(waitUntil([&] { return defaultsText().contains(u"\"dvorak\""); }, 15s))
        << "the layout was not stored; murnavel said:\n" << output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return lettersFollowDvorak(); }, 15s)) << "the keys did not follow Dvorak";

    // "More in Settings…" of the dwell menu opens the window at Accessibility.
    raiseKeyboard();
    // Dwell: below ten items and three separators; its submenu opens beside it, and "More in
    // Settings…" is its last row.
    const QList<QRect> before = viewableWindowRects();
    const std::optional<QRect> menu = clickOptionsMenuRow(10, 3);
    ASSERT_TRUE(menu.has_value());
    std::optional<QRect> submenu;
    ASSERT_TRUE(waitUntil([&] {
        QList<QRect> known = before;
        known.append(*menu);
        return (submenu = newWindow(known)).has_value();
    }, 10s)) << "the dwell menu did not open";
    const MenuRows rows = menuRows();
    click(QPoint(submenu->x() + submenu->width() / 3, submenu->bottom() - rows.margin - rows.item / 2));
    EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("Enable scan")).has_value(); }, 15s))
        << "Accessibility did not show; shown: " << describe(accessibleNodes(qint32(m_murnavel.processId()))).toStdString();
    EXPECT_FALSE(find(QStringLiteral("Launch at login")).has_value());
}

} // namespace

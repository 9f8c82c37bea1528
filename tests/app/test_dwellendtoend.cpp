// End to end on a private desktop: the real `murnavel` with dwell on beside another
// application. The test only moves the pointer (XTest motion) and waits; resting on the
// keyboard's keys (found through the accessible tree) types into the other application's field,
// each key once. With dwell on the whole screen, resting on the other application's button
// clicks it with the click type picked on the dwell toolbar, and a one-shot type goes back to a
// left click. A corner opens the options menu; our own click in another corner leaves it open,
// the user's click closes it. A dwell drag holds the left button, and quitting lets it go.
// Under a window manager, with every indicator shown, each click type reaches a GTK button
// through the ring drawn over it; without a compositing manager our windows are cut to what
// they draw, and with one they are not.

// Qt and our headers first: X11's macros must not reach them.
#include "platform/linux/jsondefaultsstore.h"

#include <QFile>

#include "keyboardprocesstest.h"
#include "support/x11shapes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;

namespace {

class DwellEndToEnd : public KeyboardProcessTest
{
protected:
    void TearDown() override
    {
        m_clicks.reset();
        KeyboardProcessTest::TearDown();
    }

    void startDwellingKeyboard(const QVariantHash& settings)
    {
        ASSERT_TRUE(m_home.isValid());
        QFile defaults(m_home.filePath(QStringLiteral("defaults.json")));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        QVariantHash all{{QStringLiteral("dwellEnabled"), true}, {QStringLiteral("dwellMilliseconds"), 400.0}};
        all.insert(settings);
        defaults.write(JsonDefaultsStore::encode(all));
        defaults.close();
        startKeyboard();
    }

    QHash<QString, QPoint> keyCentres() { return atspinodes::keyCentres(qint32(m_keyboard.processId())); }

    void moveTo(QPoint at)
    {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XFlush(m_display);
    }

    // The other application with one large button at the screen's top right (the Qt
    // murnavel_clicktarget, or the GTK murnavel_gtktarget with "button"); its presses so far
    // read back as lastReportedText().
    void startClickTarget(const QString& program = QStringLiteral(MURNAVEL_CLICKTARGET_PATH),
                          const QStringList& arguments = {})
    {
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_clicks = std::make_unique<Helper>(environment);
        ASSERT_TRUE(m_clicks->start(program, arguments));
        ASSERT_TRUE(m_clicks->waitForLine("READY")) << "the click target did not show";
        ASSERT_TRUE(waitUntil([&] {
            for (const Node& node : accessibleNodes(m_clicks->processID()))
                if (node.name == u"Click target")
                    m_button = node.extents;
            return m_button.isValid();
        }, 30s)) << "the click target is not in the accessible tree";
    }

    // The keyboard's showing accessible nodes by name, once it has started and shows `needed`.
    QHash<QString, QRect> waitForKeyboardNodes(const QStringList& needed)
    {
        QHash<QString, QRect> nodes;
        EXPECT_TRUE(waitUntil([&] {
            nodes.clear();
            for (const Node& node : accessibleNodes(qint32(m_keyboard.processId())))
                nodes.insert(node.name, node.extents);
            return keyboardOutput().contains(u"Murnavel started")
                && std::all_of(needed.begin(), needed.end(), [&](const QString& name) { return nodes.contains(name); });
        }, 30s)) << "missing " << needed.join(u", ").toStdString() << "; keyboard said:\n" << keyboardOutput().toStdString();
        return nodes;
    }

    // Whether the options menu shows (hidden widgets have no extents, so they are not listed).
    bool optionsMenuShown()
    {
        const QList<Node> nodes = accessibleNodes(qint32(m_keyboard.processId()));
        return std::any_of(nodes.begin(), nodes.end(),
                           [](const Node& node) { return node.name.startsWith(u"dwell-options-"); });
    }

    // The click type as the keyboard last saved it.
    QString savedDwellAction()
    {
        QFile defaults(m_home.filePath(QStringLiteral("defaults.json")));
        if (!defaults.open(QIODevice::ReadOnly))
            return {};
        const auto values = JsonDefaultsStore::decode(defaults.readAll());
        return values ? values->value(QStringLiteral("dwellAction")).toString() : QString();
    }

    // One rest of the pointer on the other application's button, `offset` from its centre,
    // after picking `tool` on the dwell toolbar if any.
    struct ClickStep
    {
        const char16_t* tool;
        QPoint offset;
        const char16_t* pressesAfter; // everything the button saw by then
        const char16_t* actionAfter;  // the click type then: one-shot types go back to a left click
    };

    // Rests on the button for each step; the ring must have been drawn where the pointer rested.
    void clickButtonInSteps(const QHash<QString, QRect>& toolbar, const QList<ClickStep>& steps)
    {
        for (const ClickStep& step : steps) {
            if (step.tool) {
                const QString tool = QString::fromUtf16(step.tool);
                const QString action = tool.mid(tool.lastIndexOf(u'-') + 1);
                moveTo(toolbar.value(tool).center());
                ASSERT_TRUE(waitUntil([&] { return savedDwellAction() == action; }, 15s))
                    << "resting on " << tool.toStdString() << " saved " << savedDwellAction().toStdString()
                    << "\nkeyboard said:\n" << keyboardOutput().toStdString();
            }
            const QPoint at = m_button.center() + step.offset;
            moveTo(at);
            const QString expected = QString::fromUtf16(step.pressesAfter);
            ASSERT_TRUE(waitUntil([&] { return m_clicks->lastReportedText() == expected; }, 15s))
                << "expected " << expected.toStdString() << ", the target received "
                << m_clicks->lastReportedText().toStdString() << "\nkeyboard said:\n" << keyboardOutput().toStdString();
            // The indicator window stays where it last showed, hidden once the dwell fired.
            const Window ring = x11shapes::findByRole(m_display, "murnavel.dwell.indicator");
            const QPoint centre = x11shapes::screenGeometry(m_display, ring).center();
            EXPECT_LE((centre - at).manhattanLength(), 2)
                << "the ring showed at " << centre.x() << "," << centre.y() << ", not over " << expected.toStdString();
            ASSERT_TRUE(waitUntil([&] { return savedDwellAction() == QString::fromUtf16(step.actionAfter); }, 15s))
                << "after " << expected.toStdString() << " the click type is " << savedDwellAction().toStdString();
        }
    }

    std::unique_ptr<Helper> m_clicks;
    QRect m_button;

    unsigned int buttonMask()
    {
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &x, &y, &wx, &wy, &mask);
        return mask & (Button1Mask | Button2Mask | Button3Mask);
    }
};

TEST_F(DwellEndToEnd, RestingOnKeysTypesEachKeyOnce)
{
    startTarget(QStringLiteral("line"), QStringLiteral("Then say "));
    startDwellingKeyboard({});
    QHash<QString, QPoint> keys;
    ASSERT_TRUE(waitUntil([&] {
        keys = keyCentres();
        return keyboardOutput().contains(u"Murnavel started") && keys.contains(QStringLiteral("h"))
            && keys.contains(QStringLiteral("i"));
    }, 30s)) << "no keyboard keys; keyboard said:\n" << keyboardOutput().toStdString();

    // Each key is reached from the side, as a hand moves, and rested on; the next key only
    // types once the pointer left the last one, so a repeat would show as a doubled letter.
    for (const auto& [key, expected] : {std::pair{u"h", u"Then say h"}, {u"i", u"Then say hi"}, {u"h", u"Then say hih"}}) {
        const QPoint centre = keys.value(QString::fromUtf16(key));
        moveTo(centre + QPoint(0, -60));
        moveTo(centre);
        ASSERT_TRUE(waitUntil([&] { return m_target->lastReportedText() == QString::fromUtf16(expected); }, 15s))
            << "resting on " << QString::fromUtf16(key).toStdString() << " the field shows "
            << m_target->lastReportedText().toStdString() << "\nkeyboard said:\n" << keyboardOutput().toStdString();
    }
}

TEST_F(DwellEndToEnd, ClickTypesFromTheToolbarClickAnotherApplicationAndOneShotsRevert)
{
    startClickTarget();
    startDwellingKeyboard({{QStringLiteral("dwellScope"), QStringLiteral("screen")},
                           {QStringLiteral("dwellShowToolbar"), true},
                           {QStringLiteral("dwellScreenMilliseconds"), 300.0}});
    moveTo(QPoint(300, 40)); // a resting place over nothing while the keyboard starts
    const QHash<QString, QRect> nodes = waitForKeyboardNodes(
        {QStringLiteral("dwell-toolbar-doubleClick"), QStringLiteral("dwell-toolbar-rightClick")});
    ASSERT_FALSE(HasFailure());
    // The pointer never rests anywhere else: on the whole screen, every rest clicks.
    clickButtonInSteps(nodes,
                       {
                           {nullptr, {}, u"left", u"leftClick"},
                           {u"dwell-toolbar-doubleClick", {}, u"left left double", u"leftClick"},
                           {u"dwell-toolbar-rightClick", {}, u"left left double right", u"leftClick"},
                       });
}

// The ring is drawn over the other application's button at every fire, under a window manager
// that frames the windows it manages; each click, and both ends of a drag, still reach the
// button (a GTK one) rather than the ring. A compositor runs, so the ring keeps its whole square
// and no hole in it lets the click through.
TEST_F(DwellEndToEnd, EveryClickTypeReachesAGtkButtonThroughTheShownRing)
{
    startWindowManager();
    if (IsSkipped() || HasFailure())
        return;
    const x11shapes::FakeCompositor compositor(m_environment.value(QStringLiteral("DISPLAY")));
    ASSERT_TRUE(compositor.owns());
    startClickTarget(QStringLiteral(MURNAVEL_GTKTARGET_PATH), {QStringLiteral("button")});
    startDwellingKeyboard({{QStringLiteral("dwellScope"), QStringLiteral("screen")},
                           {QStringLiteral("dwellShowToolbar"), true},
                           {QStringLiteral("dwellHideIndicators"), false},
                           {QStringLiteral("dwellScreenMilliseconds"), 300.0}});
    moveTo(QPoint(300, 40));
    const QHash<QString, QRect> nodes =
        waitForKeyboardNodes({QStringLiteral("dwell-toolbar-doubleClick"), QStringLiteral("dwell-toolbar-rightClick"),
                              QStringLiteral("dwell-toolbar-dragDrop")});
    ASSERT_FALSE(HasFailure());
    clickButtonInSteps(nodes,
                       {
                           // GTK reports both presses of a double click, then the double click.
                           {nullptr, {}, u"left", u"leftClick"},
                           {u"dwell-toolbar-doubleClick", {}, u"left left left double", u"leftClick"},
                           {u"dwell-toolbar-rightClick", {}, u"left left left double right", u"leftClick"},
                           {u"dwell-toolbar-dragDrop", {}, u"left left left double right left", u"dragDrop"},
                           {nullptr, {-60, 0}, u"left left left double right left drag", u"leftClick"},
                       });
}

TEST_F(DwellEndToEnd, OurCornerClickLeavesTheOptionsMenuOpenTheUsersClickClosesIt)
{
    startClickTarget();
    startDwellingKeyboard({{QStringLiteral("dwellScope"), QStringLiteral("screen")},
                           {QStringLiteral("dwellScreenMilliseconds"), 300.0},
                           {QStringLiteral("dwellCornerTopLeft"), QStringLiteral("optionsMenu")},
                           {QStringLiteral("dwellCornerTopRight"), QStringLiteral("leftClick")}});
    moveTo(QPoint(300, 40));
    waitForKeyboardNodes({});
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(optionsMenuShown());

    moveTo(QPoint(2, 2));
    ASSERT_TRUE(waitUntil([&] { return optionsMenuShown(); }, 15s))
        << "no options menu; keyboard said:\n" << keyboardOutput().toStdString();

    // The top-right corner lies on the other application's button: our corner click lands there.
    const QString before = m_clicks->lastReportedText();
    moveTo(QPoint(1021, 2));
    ASSERT_TRUE(waitUntil([&] { return m_clicks->lastReportedText() != before; }, 15s))
        << "no corner click; keyboard said:\n" << keyboardOutput().toStdString();
    EXPECT_EQ(m_clicks->lastReportedText(), (before.isEmpty() ? QString() : before + u' ') + QStringLiteral("left"));
    // The desktop reports our press to the keyboard as it reports it to the target; a press
    // taken for the user's would close the menu within moments.
    EXPECT_FALSE(waitUntil([&] { return !optionsMenuShown(); }, 1500ms)) << "our own click closed the options menu";

    click(m_button.center());
    EXPECT_TRUE(waitUntil([&] { return !optionsMenuShown(); }, 15s))
        << "the user's click left the options menu open; keyboard said:\n" << keyboardOutput().toStdString();
}

TEST_F(DwellEndToEnd, ADragHeldAtQuitIsReleased)
{
    startTarget(QStringLiteral("line"), QStringLiteral("drag"));
    startDwellingKeyboard({{QStringLiteral("dwellScope"), QStringLiteral("screen")},
                           {QStringLiteral("dwellAction"), QStringLiteral("dragDrop")},
                           {QStringLiteral("dwellScreenMilliseconds"), 300.0}});
    ASSERT_TRUE(waitUntil([&] { return keyboardOutput().contains(u"Murnavel started") && !keyCentres().isEmpty(); }, 30s))
        << "keyboard said:\n" << keyboardOutput().toStdString();
    // A point far from the keyboard (it sits at the bottom of the screen).
    moveTo(QPoint(40, 60));
    moveTo(QPoint(60, 80));
    ASSERT_TRUE(waitUntil([&] { return (buttonMask() & Button1Mask) != 0; }, 15s))
        << "no dwell press; keyboard said:\n" << keyboardOutput().toStdString();
    m_keyboard.terminate();
    ASSERT_TRUE(m_keyboard.waitForFinished(15'000));
    EXPECT_EQ(buttonMask(), 0u) << "a button is still down after quitting";
}

// Without a compositing manager nothing blends our windows' transparent pixels (they would
// show black), so each window is cut to what it draws: the ring to its band, the corner
// indicator to its triangle, the keyboard to its rounded rectangle, the puck to its disc. With
// one (here the test owns its selection) they keep their rectangles. The indicator takes no
// clicks either way.
TEST_F(DwellEndToEnd, WindowsAreCutToTheirDrawingOnlyWithoutACompositor)
{
    const QString display = m_environment.value(QStringLiteral("DISPLAY"));
    ASSERT_FALSE(compositorRuns(display));
    // Nothing fires while the test looks: the ring and the corner keep charging.
    startDwellingKeyboard({{QStringLiteral("dwellScope"), QStringLiteral("screen")},
                           {QStringLiteral("dwellMilliseconds"), 600'000.0},
                           {QStringLiteral("dwellScreenMilliseconds"), 600'000.0},
                           {QStringLiteral("dwellCornerTopLeft"), QStringLiteral("leftClick")}});
    const QPoint open(300, 100); // over nothing
    moveTo(open);
    const QRect minimize = waitForKeyboardNodes({QStringLiteral("Minimize")}).value(QStringLiteral("Minimize"));
    ASSERT_FALSE(HasFailure());

    struct Shape
    {
        QByteArray role;
        QSize size;
        QPoint drawn, clear; // a point it draws and one it leaves clear, in its own coordinates
    };
    const Shape ring{"murnavel.dwell.indicator", {62, 62}, {31, 2}, {31, 31}};
    const Shape corner{"murnavel.dwell.indicator", {40, 40}, {6, 6}, {34, 34}}; // the top-left triangle
    const Shape keyboard{"murnavel.keyboard", {}, {40, 40}, {0, 0}};
    const Shape puck{"murnavel.puck", {}, {38, 38}, {1, 1}};
    // Whether the shown window of `shape` is cut to its drawing (`cut`) or keeps its rectangle.
    const auto shows = [&](const Shape& shape, bool cut) {
        const Window window = x11shapes::findByRole(m_display, shape.role);
        if (!window || !x11shapes::isViewable(m_display, window)
            || (shape.size.isValid() && x11shapes::screenGeometry(m_display, window).size() != shape.size))
            return false;
        if (!cut)
            return !x11shapes::hasBoundingShape(m_display, window);
        const QRegion bounding = x11shapes::boundingRegion(m_display, window);
        return x11shapes::hasBoundingShape(m_display, window) && bounding.contains(shape.drawn)
            && !bounding.contains(shape.clear);
    };
    const auto indicatorTakesNoClicks = [&] {
        const Window window = x11shapes::findByRole(m_display, "murnavel.dwell.indicator");
        return window && x11shapes::inputRegion(m_display, window).isEmpty();
    };

    EXPECT_TRUE(waitUntil([&] { return shows(keyboard, true); })) << "the keyboard is not cut to its corners";
    EXPECT_TRUE(waitUntil([&] { return shows(ring, true); })) << "the ring is not cut to its band";
    EXPECT_TRUE(indicatorTakesNoClicks());
    moveTo(QPoint(2, 2));
    EXPECT_TRUE(waitUntil([&] { return shows(corner, true); })) << "the corner indicator is not cut to its triangle";
    EXPECT_TRUE(indicatorTakesNoClicks());

    auto compositor = std::make_unique<x11shapes::FakeCompositor>(display);
    ASSERT_TRUE(compositor->owns());
    EXPECT_TRUE(waitUntil([&] { return shows(corner, false) && shows(keyboard, false); }))
        << "cut with a compositor running";
    EXPECT_TRUE(indicatorTakesNoClicks());
    click(minimize.center());
    moveTo(open);
    EXPECT_TRUE(waitUntil([&] { return shows(puck, false) && shows(ring, false); }))
        << "the puck or the ring is cut with a compositor running";

    compositor.reset(); // the compositor quits
    EXPECT_TRUE(waitUntil([&] { return shows(puck, true) && shows(ring, true); }))
        << "the puck or the ring is not cut once the compositor quit";
    EXPECT_TRUE(indicatorTakesNoClicks());
}

} // namespace

// End to end on a private desktop: the real `murnavel` with dwell on beside another
// application whose field has the focus. The test only moves the pointer (XTest motion) and
// waits; resting on the keyboard's keys (found through the accessible tree) types into the
// field, each key once. A dwell drag holds the left button, and quitting lets it go.

// Qt and our headers first: X11's macros must not reach them.
#include "platform/linux/jsondefaultsstore.h"

#include <QFile>

#include "keyboardprocesstest.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;

namespace {

class DwellEndToEnd : public KeyboardProcessTest
{
protected:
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

    QHash<QString, QPoint> keyCentres()
    {
        QHash<QString, QPoint> centres;
        for (const Node& node : accessibleNodes(qint32(m_keyboard.processId())))
            if (node.name.size() == 1 || node.name == u"space")
                centres.insert(node.name, node.extents.center());
        return centres;
    }

    void moveTo(QPoint at)
    {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XFlush(m_display);
    }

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

} // namespace

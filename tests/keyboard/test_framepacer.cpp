#include "keyboard/framepacer.h"
#include "keyboard/hoveranimator.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A widget that fades like a key and notes what each of its paints showed.
class FadingWidget : public QWidget
{
public:
    explicit FadingWidget(QWidget* parent) : QWidget(parent), hover(new HoverAnimator(this))
    {
        connect(hover, &HoverAnimator::progressChanged, this, [this] {
            steps.append(hover->progress());
            update();
        });
    }
    HoverAnimator* hover;
    QList<double> steps;
    QList<double> painted;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        painted.append(hover->progress());
    }
};

struct PacedWindow
{
    QWidget window;
    FadingWidget* key = new FadingWidget(&window);
    FadingWidget* other = new FadingWidget(&window);
    FramePacer* pacer = nullptr;

    PacedWindow()
    {
        window.resize(200, 100);
        key->setGeometry(0, 0, 100, 100);
        other->setGeometry(100, 0, 100, 100);
        pacer = FramePacer::attach(&window);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(QTest::qWaitFor([this] { return key->paints > 0 && other->paints > 0; }));
    }
};

} // namespace

// Without a fade a repaint goes out at once, and the pacer's clock stays off.
TEST(FramePacer, RepaintsAtOnceWhileNothingFades)
{
    PacedWindow w;
    EXPECT_EQ(FramePacer::attach(&w.window), w.pacer);
    const int before = w.other->paints;
    w.other->update();
    QCoreApplication::sendPostedEvents(&w.window, QEvent::UpdateRequest);
    EXPECT_EQ(w.other->paints, before + 1);
    EXPECT_EQ(w.pacer->state(), QAbstractAnimation::Stopped);
}

// Through a fade every step is painted (the fade keeps its frame rate), a repaint asked for
// between frames is painted too, and the clock stops once the fade is over.
TEST(FramePacer, FadeStepsAndHeldRepaintsAreAllPaintedThenTheClockStops)
{
    PacedWindow w;
    const int otherBefore = w.other->paints;
    w.key->hover->setHovering(true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.key->steps.size() >= 2; }));
    w.other->update();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return w.pacer->state() == QAbstractAnimation::Stopped && !w.key->painted.isEmpty()
               && w.key->painted.constLast() == 1.0;
    }));
    EXPECT_GT(w.other->paints, otherBefore);
    EXPECT_FALSE(HoverAnimator::anyRunning());
    for (double step : std::as_const(w.key->steps)) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(w.key->painted.contains(step));
    }
}

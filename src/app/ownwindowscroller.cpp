/*
 * Turns a custom key's scroll command into a scroll bar movement in one of our own windows, and
 * lists the floating windows a wheel event elsewhere has to avoid. A command goes from the
 * controller's hook to the choice of a window, then to the search for its largest scroll area, and
 * ends in a clamped change of that area's bar. Window and area are looked up afresh for each
 * command, so no pointer is kept between two key presses.
 */
#include "app/ownwindowscroller.h"

#include "panels/axscroller.h"
#include "typing/murnavelcontroller.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace {

// The stay-on-top hint divides ordinary windows from floating ones, here and in
// floatingWindowFrames(): changing it on a window moves that window from one group to the other.
bool isOrdinaryWindow(const QWidget* w)
{
    const auto type = w->windowType();
    return w->isVisible() && !w->isMinimized() && (type == Qt::Window || type == Qt::Dialog)
        && !(w->windowFlags() & Qt::WindowStaysOnTopHint);
}

} // namespace

QWidget* OwnWindowScroller::targetWindow()
{
    if (QWidget* active = QApplication::activeWindow(); active && isOrdinaryWindow(active))
        return active;
    // Reached when no window of ours is active or the active one is floating; the first ordinary
    // window in Qt's list then serves.
    const auto windows = QApplication::topLevelWidgets();
    const auto it = std::find_if(windows.begin(), windows.end(), isOrdinaryWindow);
    return it == windows.end() ? nullptr : *it;
}

QAbstractScrollArea* OwnWindowScroller::largestScrollable(QWidget* root, bool vertical)
{
    QAbstractScrollArea* best = nullptr;
    qint64 bestArea = 0;
    QList<QWidget*> stack{root};
    while (!stack.isEmpty()) {
        QWidget* view = stack.takeLast();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) {
            const QScrollBar* bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
            // The bar's maximum is how much longer the content is than the viewport.
            if (area->isVisible() && bar->maximum() > 1) {
                // Widened before multiplying, so the product cannot overflow int. Since bestArea
                // starts at 0 and the test is strict, an area without size is never chosen.
                const qint64 size = qint64(area->width()) * area->height();
                if (size > bestArea) {
                    bestArea = size;
                    best = area;
                }
            }
        }
        // The descent goes on below a scroll area too, so nested ones compete by size. Child
        // windows are left out because they are windows in their own right.
        for (QObject* child : view->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
                stack.append(w);
    }
    return best;
}

bool OwnWindowScroller::scroll(QWidget* window, ScrollDirection direction, ScrollAmount amount)
{
    const bool vertical = direction == ScrollDirection::up || direction == ScrollDirection::down;
    QAbstractScrollArea* area = window ? largestScrollable(window, vertical) : nullptr;
    if (!area)
        return false;
    QScrollBar* bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    const int visible = vertical ? area->viewport()->height() : area->viewport()->width();
    // A page keeps a tenth of the view as overlap: a 400 px viewport moves by 360 px.
    const int step = amount == ScrollAmount::page ? int(0.9 * visible) : 120;
    const int sign = direction == ScrollDirection::down || direction == ScrollDirection::right ? 1 : -1;
    // At 950 of 1000, a step of 120 stops at 1000. A bar already at its end still answers true.
    bar->setValue(std::clamp(bar->value() + sign * step, bar->minimum(), bar->maximum()));
    return true;
}

QList<QRectF> OwnWindowScroller::floatingWindowFrames()
{
    QList<QRectF> frames;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint) && w->windowOpacity() > 0
            && !w->testAttribute(Qt::WA_TransparentForMouseEvents))
            frames.append(QRectF(w->frameGeometry()));
    return frames;
}

void installCustomKeyScrolling(MurnavelController& controller)
{
    controller.scrollOwnWindow = [](ScrollDirection direction, ScrollAmount amount) {
        if (QWidget* window = OwnWindowScroller::targetWindow())
            OwnWindowScroller::scroll(window, direction, amount);
    };
    controller.ownWindowFrames = [] { return OwnWindowScroller::floatingWindowFrames(); };
    controller.wheelTargetFrame = [](ScrollDirection direction, ScrollAmount amount) {
        return AXScroller::wheelTargetFrame(direction, amount);
    };
    controller.scrollFrontmostApp = [](ScrollDirection direction, ScrollAmount amount) {
        return AXScroller::scrollFrontmostApp(direction, amount);
    };
}

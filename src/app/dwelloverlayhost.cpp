/*
 * Shows the dwell controller's overlay state in two floating windows, one for the progress
 * indicator and one for the menus. A change signal queues a single sync, which reads the current
 * state, fills the matching view and hides the window that isn't needed, so after a sync at most
 * one of the two is visible. Positions arrive with y pointing up and are flipped to Qt's
 * coordinates just before a window is placed. The controller and preferences are held by reference
 * and must outlive the host.
 */
#include "app/dwelloverlayhost.h"

#include "app/floatingpanelwindow.h"
#include "dwell/dwellcontroller.h"
#include "dwell/dwellscreens.h"
#include "keyboard/dwell/dwellindicatorviews.h"
#include "keyboard/dwell/dwellmenuviews.h"

#include <QPainterPath>

namespace {

// The screens are read on each call, so a changed layout is taken into account. Rounding goes
// outwards to keep fractional edges inside: a span from 10.4 to 30.4 becomes 10 to 31, which is 21
// wide.
QRect toQt(const QRectF& yUp)
{
    return DwellScreens::flip(DwellScreens::platformScreens()).toQt(yUp).toAlignedRect();
}

} // namespace

DwellOverlayHost::DwellOverlayHost(DwellController& dwell, const UserPreferences& prefs, QObject* parent)
    : QObject(parent)
    , m_dwell(dwell)
    , m_prefs(prefs)
    , m_indicator(std::make_unique<FloatingPanelWindow>(DwellWindowID::indicator, FloatingPanelWindow::Kind::overlay))
    , m_menu(std::make_unique<FloatingPanelWindow>(DwellWindowID::menu, FloatingPanelWindow::Kind::overlay))
{
    // The indicator sits where dwell clicks: every click must reach what lies below it.
    m_indicator->setWindowFlag(Qt::WindowTransparentForInput, true);
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->setInput(FloatingPanelWindow::Input::none);
    m_menu->setInput(FloatingPanelWindow::Input::outline);
    // Ring and corner share one root and one window; showIndicator makes one visible and hides the
    // other.
    auto* indicatorRoot = new QWidget;
    m_ring = new DwellRingView(prefs, indicatorRoot);
    m_corner = new DwellCornerIndicatorView(prefs, indicatorRoot);
    m_indicator->setContent(indicatorRoot);
    m_indicator->resize(cornerSide, cornerSide);

    auto* menuRoot = new QWidget;
    m_scrollMenu = new DwellScrollMenuView(dwell, prefs, menuRoot);
    m_optionsMenu = new DwellOptionsMenuView(dwell, prefs, menuRoot);
    m_menu->setContent(menuRoot);
    m_menu->resize(cornerSide, cornerSide);

    connect(&dwell, &DwellController::changed, this, [this] {
        // At a fire the indicator goes before the click is posted, not a turn later.
        if (!m_dwell.overlay().isIndicator() && m_indicator->isVisible())
            m_indicator->hide();
        scheduleSync();
    });
}

DwellOverlayHost::~DwellOverlayHost() = default;

void DwellOverlayHost::scheduleSync()
{
    // Several changes within one turn of the event loop are merged into one sync, which reads the
    // latest state anyway.
    if (m_syncPending)
        return;
    m_syncPending = true;
    QMetaObject::invokeMethod(this, [this] {
        // The flag is cleared before the sync, so a change signalled during the sync queues
        // another one instead of being lost.
        m_syncPending = false;
        sync();
    }, Qt::QueuedConnection);
}

QPointF DwellOverlayHost::cornerOrigin(DwellCorner corner, double size, QPointF pointer)
{
    const auto screen = DwellScreens::containing(pointer);
    const QRectF f = screen ? screen->frame : QRectF();
    using namespace DwellGeometry;
    // With y pointing up, the origin is the square's lower left corner, so the top corners
    // subtract the size from maxY. On a frame of 1920 x 1080 at 0,0, a square of 100 at the top
    // left starts at (0, 980).
    switch (corner) {
    case DwellCorner::topLeft: return {minX(f), maxY(f) - size};
    case DwellCorner::topRight: return {maxX(f) - size, maxY(f) - size};
    case DwellCorner::bottomLeft: return {minX(f), minY(f)};
    case DwellCorner::bottomRight: return {maxX(f) - size, minY(f)};
    }
    return {};
}

void DwellOverlayHost::showIndicator(const QRectF& yUpFrame, QWidget* shown)
{
    const QRect frame = toQt(yUpFrame);
    m_indicator->setGeometry(frame);
    // The content is sized to the window before the chosen view is, and both start at 0,0, so the
    // view fills the window exactly.
    m_indicator->content()->setGeometry(QRect(QPoint(0, 0), frame.size()));
    m_ring->setVisible(shown == m_ring);
    m_corner->setVisible(shown == m_corner);
    shown->setGeometry(QRect(QPoint(0, 0), frame.size()));
    // The key is -1 for the ring and the corner's number otherwise. Progress updates arrive with
    // the same key and so don't set the outline again.
    const int outline = shown == m_ring ? -1 : static_cast<int>(m_corner->corner());
    if (outline != m_indicatorOutline) {
        m_indicatorOutline = outline;
        if (shown == m_ring) {
            m_indicator->setOutline(&DwellRingView::outline);
        } else {
            m_indicator->setOutline([corner = m_corner->corner()](QSize size) {
                // The triangle is centred in the window. With a window 60 wide and a side of 40,
                // the inset is 10, and growing the box by 1 on each side makes it 42 wide.
                const double inset = (size.width() - DwellCornerIndicatorView::side) / 2.0;
                const QRectF box(inset, inset, DwellCornerIndicatorView::side, DwellCornerIndicatorView::side);
                return cornerTriangle(corner, box.adjusted(-1, -1, 1, 1)); // with the outline's pen
            });
        }
    }
    if (!m_indicator->isVisible())
        m_indicator->showWithoutActivating();
    m_indicator->raise();
}

void DwellOverlayHost::sync()
{
    const DwellOverlayState state = m_dwell.overlay();
    switch (state.kind) {
    case DwellOverlayState::Kind::ring: {
        m_ring->setProgress(state.progress);
        const QPointF p = m_dwell.pointer();
        const double half = DwellRingView::side / 2.0;
        // Half the side is taken off both coordinates, which centres the ring on the pointer
        // whichever way y points.
        showIndicator(QRectF(p.x() - half, p.y() - half, DwellRingView::side, DwellRingView::side), m_ring);
        m_menu->hide();
        return;
    }
    case DwellOverlayState::Kind::corner: {
        // The state has to be set first, because showIndicator asks the view for its corner when
        // choosing the outline.
        m_corner->setState(state.corner, state.progress);
        const QPointF origin = cornerOrigin(state.corner, cornerSide, m_dwell.pointer());
        showIndicator(QRectF(origin, QSizeF(cornerSide, cornerSide)), m_corner);
        m_menu->hide();
        return;
    }
    case DwellOverlayState::Kind::hidden:
        m_indicator->hide();
        m_menu->hide();
        return;
    case DwellOverlayState::Kind::scrollMenu:
    case DwellOverlayState::Kind::optionsMenu:
        m_indicator->hide();
        placeMenu();
        return;
    }
}

void DwellOverlayHost::placeMenu()
{
    const QRectF rect = m_dwell.menuRect();
    // An empty rectangle means there is no place for a menu, so the window is hidden instead of
    // being given a size of zero.
    if (rect.width() <= 0 || rect.height() <= 0) {
        m_menu->hide();
        return;
    }
    const bool scroll = m_dwell.overlay().kind == DwellOverlayState::Kind::scrollMenu;
    const QRect frame = toQt(rect);
    if (m_menu->geometry() != frame)
        m_menu->setGeometry(frame);
    m_menu->content()->setGeometry(QRect(QPoint(0, 0), frame.size()));
    QWidget* shown = scroll ? static_cast<QWidget*>(m_scrollMenu) : m_optionsMenu;
    m_scrollMenu->setVisible(scroll);
    m_optionsMenu->setVisible(!scroll);
    // The scroll menu fills its window; the options menu sits at the top of its 232 × 220.
    const QSize size = shown->size();
    // In a window 232 wide, an options menu 200 wide is moved to x = (232 - 200) / 2 = 16.
    shown->move(scroll ? QPoint(0, 0) : QPoint((frame.width() - size.width()) / 2, 0));
    if (shown->geometry() != m_menuOutline) {
        m_menuOutline = shown->geometry();
        // Rectangle and radius are captured by value, so the outline doesn't depend on later
        // changes to the members. The size passed in is ignored because the shape follows the
        // menu's place within the window.
        m_menu->setOutline([drawn = QRectF(m_menuOutline), radius = scroll ? 16.0 : 12.0](QSize) {
            QPainterPath shape;
            shape.addRoundedRect(drawn, radius, radius);
            return shape;
        });
    }
    if (!m_menu->isVisible())
        m_menu->showWithoutActivating();
    m_menu->raise();
}

/*
 * Places the puck's window and keeps its origin in the preferences. Stored origins have y pointing
 * up and are flipped to Qt's coordinates just before the window is moved.
 */
#include "app/minimizedpuckhost.h"

#include "app/floatingpanelwindow.h"
#include "app/x11positioncheck.h"
#include "keyboard/keyboardsession.h"
#include "keyboard/minimizedpuckview.h"
#include "keyboard/panelgeometry.h"
#include "settings/screenframes.h"
#include "settings/userpreferences.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>

namespace {

ScreenFlip screenFlip()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Built anew for each use, so a changed primary screen is taken into account.
    return ScreenFlip(primary ? primary->geometry().y() + primary->geometry().height() : 0);
}

} // namespace

MinimizedPuckHost::MinimizedPuckHost(KeyboardSession& session, std::function<void()> onRestore, QObject* parent)
    : QObject(parent), m_session(session), m_window(new FloatingPanelWindow(QStringLiteral("murnavel.puck")))
{
    // A provisional frame: show() sets the real size and place.
    m_window->setGeometry(screenFlip().toQt(QRectF(80, 80, 68, 68)).toRect());
    m_view = new MinimizedPuckView(session, std::move(onRestore));
    m_window->setContent(m_view);
    // The puck's disc, centred in its window; its shadow needs a compositor to show.
    m_window->setOutline([&session](QSize size) {
        // The size is read at each call. In a window 68 wide, a puck of 48 starts at 34 - 24 = 10.
        const double d = session.preferences().puckSize();
        QPainterPath disc;
        disc.addEllipse(QRectF(size.width() / 2.0 - d / 2, size.height() / 2.0 - d / 2, d, d));
        return disc;
    });
    X11PositionCheck::watch(m_window, true);
    connect(this, &MinimizedPuckHost::puckShown, m_view, &MinimizedPuckView::puckSurfaceDidBecomeVisible);
}

MinimizedPuckHost::~MinimizedPuckHost()
{
    delete m_window;
}

void MinimizedPuckHost::show(QPointF point)
{
    auto& prefs = m_session.preferences();
    const double side = PanelGeometry::puckWindowSide(prefs.puckSize());
    const ScreenFrames screens = MinimizedPuckView::screenFrames();
    // Recording keeps the origin inside the screens; the window goes where the record put it.
    prefs.recordPuckFrameOrigin(point, screens);
    const QPointF clamped(prefs.savedPuckFrameOriginX(), prefs.savedPuckFrameOriginY());
    m_window->setGeometry(screenFlip().toQt(QRectF(clamped, QSizeF(side, side))).toRect());
    m_window->showWithoutActivating();
    // Recorded a second time from where the view really is, since rounding or the window manager
    // may have moved it.
    prefs.recordPuckFrameOrigin(m_view->hostOrigin(), screens);
    // Comes last, so listeners find the window shown and its origin recorded.
    Q_EMIT puckShown();
}

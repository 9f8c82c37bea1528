/*
 * Owns the floating keyboard window and keeps its size in the preferences. The constructor turns
 * the stored size into an opening frame, puts the view inside and starts watching the window's
 * events. From then on each resize passes through the event filter into the preferences, unless a
 * custom panel is fitted. Showing and refreshing are separate calls, in that order.
 */
#include "app/keyboardpanelhost.h"

#include "app/floatingpanelwindow.h"
#include "app/keyrepeatmanagerrepeater.h"
#include "app/x11positioncheck.h"
#include "keyboard/keyboardgridview.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/keyboardsession.h"
#include "keyboard/panelgeometry.h"
#include "settings/userpreferences.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>

namespace {

// Where the keyboard opens before any later placement: (140, 140) from the bottom-left.
constexpr QPointF openingOrigin(140, 140);

} // namespace

KeyboardPanelHost::KeyboardPanelHost(KeyboardSession& session, QObject* parent)
    : QObject(parent), m_panel(new FloatingPanelWindow(QStringLiteral("murnavel.keyboard"))), m_session(&session)
{
    const auto& prefs = session.preferences();
    const QSizeF size =
        PanelGeometry::openingPanelSize(QSizeF(prefs.keyboardPanelWidth(), prefs.keyboardPanelHeight()));
    m_panel->setMinimumSize(static_cast<int>(PanelGeometry::minimumWindowWidth),
                            static_cast<int>(PanelGeometry::minimumWindowHeight));
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The flip needs the y of the primary screen's lower edge. On a screen 1080 high at y 0, a
    // panel 300 high opens with its top at 1080 - 140 - 300 = 640; with no screen, the substitute
    // height puts the top at 0.
    const ScreenFlip flip(primary ? primary->geometry().y() + primary->geometry().height() : size.height() + 140);
    const QRectF frame = flip.toQt(QRectF(openingOrigin, size));
    m_panel->setGeometry(frame.toRect());
    m_view = new KeyboardPanelView(session);
    m_view->grid()->setRepeaterFactory(keyRepeatManagerFactory());
    m_panel->setContent(m_view);
    // The radius is read from the view at each call, so the outline follows later changes to it.
    m_panel->setOutline([view = m_view](QSize size) {
        const double r = view->cornerRadius();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), size), r, r);
        return shape;
    });
    m_panel->installEventFilter(this);
    X11PositionCheck::watch(m_panel);
}

// The window has no other owner here. The filter comes off first, so events sent while the window
// is destroyed do not come back to this host.
KeyboardPanelHost::~KeyboardPanelHost()
{
    m_panel->removeEventFilter(this);
    delete m_panel;
}

void KeyboardPanelHost::showPanel()
{
    m_panel->showWithoutActivating();
}

void KeyboardPanelHost::refreshAfterBecomingVisible()
{
    if (!m_session)
        return;
    if (m_session->isKeyboardPanelVisible())
        m_session->restartPredictionRefresh();
}

bool KeyboardPanelHost::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed: the base class returns false, so the window still handles the
    // event.
    if (watched == m_panel && event->type() == QEvent::Resize)
        schedulePersistPanelSize();
    return QObject::eventFilter(watched, event);
}

void KeyboardPanelHost::schedulePersistPanelSize()
{
    if (!m_session)
        return;
    // No size is stored while a custom panel is shown inside the keyboard window.
    if (m_view->panelFit())
        return;
    const QSizeF stored = PanelGeometry::storedPanelSize(QSizeF(m_panel->size()));
    auto& prefs = m_session->preferences();
    prefs.setKeyboardPanelWidth(stored.width());
    prefs.setKeyboardPanelHeight(stored.height());
    prefs.persist();
}

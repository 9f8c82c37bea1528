/*
 * Translates Qt events on marked widgets into register, hover and unregister calls on the
 * controller. Role and name are read from the widget at each event and no list is kept here, so a
 * changed mark takes effect through its own property event. liveFrames() walks the window's
 * widgets afresh on each call, so moving or scrolling needs no tracking.
 */
#include "keyboard/dwell/dwelltargettracker.h"

#include "settings/screenframes.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// A missing property and an unknown role text both mean that the object is no target.
std::optional<DwellTargetRole> roleOf(const QObject* object)
{
    if (!object->isWidgetType())
        return std::nullopt;
    const QString role = object->property("dwellRole").toString();
    if (role == u"key")
        return DwellTargetRole::key;
    if (role == u"panel")
        return DwellTargetRole::panel;
    return std::nullopt;
}

std::function<void()> fireOf(QWidget* widget)
{
    // The action may be kept longer than the widget; the QPointer then turns it into a no-op.
    // Calling by name spares the targets a common base class.
    return [target = QPointer<QWidget>(widget)] {
        if (target)
            QMetaObject::invokeMethod(target.data(), "dwellFire");
    };
}

ScreenFlip screenFlip()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The flip is built from the primary screen's bottom edge: a top at 0 and a height of 1080
    // give 1080.
    return ScreenFlip(primary ? primary->geometry().y() + primary->geometry().height() : 0);
}

} // namespace

DwellTargetTracker::DwellTargetTracker(DwellController& dwell, QObject* parent)
    : QObject(parent), m_dwell(&dwell)
{
    dwell.setTargetFrames(this);
    qApp->installEventFilter(this);
}

DwellTargetTracker::~DwellTargetTracker()
{
    qApp->removeEventFilter(this);
    // The controller may be gone first, in which case the QPointer is null and there is nothing to
    // detach.
    if (m_dwell)
        m_dwell->setTargetFrames(nullptr);
}

void DwellTargetTracker::registerShownTargets()
{
    if (!m_dwell)
        return;
    // Hidden targets are skipped, as their Show event will register them.
    for (QWidget* widget : QApplication::allWidgets())
        if (const auto role = roleOf(widget); role && widget->isVisible())
            m_dwell->registerTarget(widget->objectName(), *role, fireOf(widget));
}

// Only observes: each path returns false, so the event still reaches its receiver.
bool DwellTargetTracker::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The filter sees the events of the whole application, so the cheap type test comes before any
    // cast or property lookup.
    if (!m_dwell || (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Enter && type != QEvent::Leave
                     && type != QEvent::DynamicPropertyChange))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    if (type == QEvent::DynamicPropertyChange) {
        if (static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() != "dwellRole")
            return false;
        // A widget marked while hidden waits for its Show event; one that lost its role is
        // unregistered whether visible or not.
        if (const auto role = roleOf(widget); role && widget->isVisible())
            m_dwell->registerTarget(widget->objectName(), *role, fireOf(widget));
        else if (!role)
            m_dwell->unregister(widget->objectName());
        return false;
    }
    const auto role = roleOf(widget);
    if (!role)
        return false;
    const QString id = widget->objectName();
    switch (type) {
    case QEvent::Show: m_dwell->registerTarget(id, *role, fireOf(widget)); break;
    case QEvent::Hide: m_dwell->unregister(id); break;
    case QEvent::Enter: m_dwell->setHover(id, *role, fireOf(widget)); break;
    case QEvent::Leave: m_dwell->clearHover(id); break;
    default: break;
    }
    return false;
}

DwellFrames DwellTargetTracker::liveFrames(const QString& windowIdentifier) const
{
    DwellFrames frames;
    const ScreenFlip flip = screenFlip();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() != windowIdentifier || !top->isVisible())
            continue;
        // The window itself may be a target, and findChildren() does not include it.
        QList<QWidget*> widgets{top};
        widgets.append(top->findChildren<QWidget*>());
        for (QWidget* widget : std::as_const(widgets)) {
            const auto role = roleOf(widget);
            if (!role || !widget->isVisible())
                continue;
            // What the widget shows: clipped by scrolling parents and the window.
            const QRect shown = widget->visibleRegion().boundingRect();
            // A widget scrolled wholly out of view still counts as visible but has nothing to aim
            // at.
            if (shown.isEmpty())
                continue;
            const QRect global(widget->mapToGlobal(shown.topLeft()), shown.size());
            frames.append({widget->objectName(), {flip.fromQt(QRectF(global)), *role}});
        }
    }
    return frames;
}

#include "typing/changerelay.h"

#include "platform/clock.h"
#include "platform/service.h"

#include <QMetaMethod>
#include <QTimer>

ChangeRelay::ChangeRelay(QObject* source, std::function<void()> handler, Delivery delivery,
                         std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_delivery(delivery), m_interval(interval)
{
    if (m_delivery == Delivery::throttled) {
        m_timer = platform::service<Clock>().createTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer.get(), &Timer::timeout, this, &ChangeRelay::deliverThrottled);
    }
    // Every signal the child declares beyond QObject's own (destroyed, objectNameChanged).
    const QMetaObject* meta = source->metaObject();
    const int relaySlot = staticMetaObject.indexOfSlot("relay()");
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            QMetaObject::connect(source, i, this, relaySlot);
    }
}

ChangeRelay::~ChangeRelay() = default;

void ChangeRelay::relay()
{
    switch (m_delivery) {
    case Delivery::immediate:
        m_handler();
        return;
    case Delivery::nextTurn:
        QTimer::singleShot(0, this, [this] { m_handler(); });
        return;
    case Delivery::throttled:
        // The first change goes out at once; later ones within the interval collapse into
        // one delivery at its end.
        if (m_timer->isActive()) {
            m_pending = true;
            return;
        }
        m_handler();
        m_timer->start(m_interval);
        return;
    }
}

void ChangeRelay::deliverThrottled()
{
    if (!m_pending)
        return;
    m_pending = false;
    m_handler();
    m_timer->start(m_interval);
}

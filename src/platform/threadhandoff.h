#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

// Work handed to another thread's event loop. Qt's queue synchronises through futexes and
// reference counts that ThreadSanitizer cannot see in an uninstrumented Qt, so each hand-off
// would be reported as a race; here the work travels in an event that only the receiving
// thread frees, with the ordering marked for the sanitizer. In other builds the marks are
// nothing.
namespace threadhandoff {

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
inline void release(const void* address) { __tsan_release(const_cast<void*>(address)); }
inline void acquire(const void* address) { __tsan_acquire(const_cast<void*>(address)); }
#else
inline void release(const void*) {}
inline void acquire(const void*) {}
#endif

class WorkEvent : public QEvent
{
public:
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    explicit WorkEvent(std::function<void()> work) : QEvent(type()), m_work(std::move(work)) {}
    void run() { m_work(); }

private:
    std::function<void()> m_work;
};

// The object whose thread runs the work posted to it.
class Receiver : public QObject
{
public:
    using QObject::QObject;

    bool event(QEvent* event) override
    {
        acquire(this);
        if (event->type() != WorkEvent::type())
            return QObject::event(event);
        static_cast<WorkEvent*>(event)->run();
        return true;
    }
};

// Runs `work` on `receiver`'s thread, queued after everything posted to it before.
inline void post(Receiver* receiver, std::function<void()> work)
{
    auto* event = new WorkEvent(std::move(work));
    release(receiver);
    QCoreApplication::postEvent(receiver, event);
}

} // namespace threadhandoff

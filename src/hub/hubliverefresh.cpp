/*
 * A request ends in one of three ways: the refresh runs, the timer starts for the rest of the
 * interval, or the view is marked stale. The timeout checks visibility again before it runs. The
 * event filter runs a stale view once it is on screen.
 */
#include "hub/hubliverefresh.h"

#include "platform/clock.h"
#include "platform/service.h"

#include <QEvent>
#include <QWidget>

HubLiveRefresh::HubLiveRefresh(QWidget* view, std::function<void()> refresh, std::chrono::milliseconds every)
    : QObject(view), m_view(view), m_refresh(std::move(refresh)), m_interval(every),
      m_timer(platform::service<Clock>().createTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &Timer::timeout, this, [this] {
        if (onScreen())
            run();
        else
            m_stale = true;
    });
    view->installEventFilter(this);
}

HubLiveRefresh::~HubLiveRefresh() = default;

void HubLiveRefresh::request()
{
    if (!onScreen()) {
        m_stale = true;
        watchWindow();
        return;
    }
    if (m_timer->isActive())
        return;
    const std::chrono::nanoseconds now = platform::service<Clock>().monotonic();
    if (!m_lastRun || now - *m_lastRun >= m_interval) {
        run();
        return;
    }
    // Rounding up avoids waking early: a run at 1000 ms and a request at 1200.4 ms leave 299.6 of
    // 500, so it waits 300.
    m_timer->start(std::chrono::ceil<std::chrono::milliseconds>(*m_lastRun + m_interval - now));
}

bool HubLiveRefresh::onScreen() const
{
    return m_view->isVisible() && !m_view->window()->isMinimized();
}

void HubLiveRefresh::run()
{
    m_timer->stop();
    m_stale = false;
    // Recorded before the callback, so a prompt request() from inside it waits instead of
    // recursing.
    m_lastRun = platform::service<Clock>().monotonic();
    m_refresh();
}

void HubLiveRefresh::watchWindow()
{
    // The page may have moved into another window since it was built.
    QWidget* window = m_view->window();
    // The constructor already filters the view itself.
    if (window == m_window || window == m_view)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    window->installEventFilter(this);
}

bool HubLiveRefresh::eventFilter(QObject* watched, QEvent* event)
{
    const bool back = (watched == m_view || watched == m_window)
                      && (event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange);
    if (back && m_stale && onScreen())
        run();
    return QObject::eventFilter(watched, event);
}

#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;
class Timer;

// Paces a view's refresh under a stream of change announcements. The session announces a
// change on nearly every key, and a page that rebuilt itself each time would cost more than the
// key itself. Here a refresh runs at once for a change after a quiet spell, and a burst of
// changes gives at most one more refresh per interval (one single-shot timer, started by the
// first change of the burst), with the state at that moment. Nothing
// runs while the view is hidden or its window minimized: the view refreshes once when it is on
// screen again. Main thread only.
class HubLiveRefresh : public QObject
{
    Q_OBJECT
public:
    // Settings and lists: a second change within half a second shows half a second later.
    static constexpr std::chrono::milliseconds interval{500};
    // Live figures (the dashboard, its badge) change with every key, and each of their refreshes
    // repaints raised cards: every two seconds keeps an open hub under a millisecond per key.
    static constexpr std::chrono::milliseconds liveFiguresInterval{2000};

    // The helper is a child of `view`; `refresh` redraws the view from the current values.
    HubLiveRefresh(QWidget* view, std::function<void()> refresh, std::chrono::milliseconds every = interval);
    ~HubLiveRefresh() override;

    // A change was announced.
    void request();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool onScreen() const;
    void run();
    void watchWindow();

    QWidget* m_view;
    std::function<void()> m_refresh;
    std::chrono::milliseconds m_interval;
    std::unique_ptr<Timer> m_timer;
    std::optional<std::chrono::nanoseconds> m_lastRun;
    // A change arrived while the view was off screen.
    bool m_stale = false;
    QPointer<QWidget> m_window;
};

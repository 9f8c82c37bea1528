#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class Timer;

// A save that waits until edits pause: every schedule() restarts the wait, so a burst of
// edits closer together than the delay leads to one save after the last of them. The wait
// runs on the platform clock, so tests move time by hand.
class DebouncedSave
{
public:
    static constexpr std::chrono::milliseconds defaultDelay{400};

    explicit DebouncedSave(std::function<void()> save, std::chrono::milliseconds delay = defaultDelay);
    ~DebouncedSave();

    void schedule();
    void cancel();
    [[nodiscard]] bool isPending() const;

private:
    std::function<void()> m_save;
    std::chrono::milliseconds m_delay;
    std::unique_ptr<Timer> m_timer;
};

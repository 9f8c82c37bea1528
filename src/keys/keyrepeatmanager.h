#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class Timer;

// Repeats a held on-screen key like a held physical key: after `initialDelay` the handler
// runs again every `repeatInterval` while the left mouse button stays down. The button is
// polled at every fire rather than watched, so a release anywhere ends the repeat.
//
//     press at 0 ms, delay 500 ms, interval 100 ms:
//     500 ms  button down -> arm the repeating timer (no run yet)
//     600 ms  button down -> run;   700 ms  down -> run;   800 ms  up -> stop, no run
//
// A repeat belongs to its owner (the key view): when the owner or this manager is destroyed,
// or stop() is called, no further run happens, so a held Delete stops deleting once its key
// is gone.
class KeyRepeatManager
{
public:
    using ButtonState = std::function<bool()>;

    // `isLeftButtonDown` defaults to the application's own mouse state.
    explicit KeyRepeatManager(QObject* owner = nullptr, ButtonState isLeftButtonDown = {});
    ~KeyRepeatManager();

    std::chrono::milliseconds initialDelay{500};
    std::chrono::milliseconds repeatInterval{100};

    // Starts a repeat for the key just pressed, replacing any running one.
    void startMonitoringForRepeat(std::function<void()> handler);
    void stop();
    [[nodiscard]] bool isActive() const;

    // The timing a key view uses for the repeat settings (in milliseconds), with the floors
    // that keep a zero setting from firing continuously.
    [[nodiscard]] static std::chrono::milliseconds effectiveInitialDelay(int settingMs);
    [[nodiscard]] static std::chrono::milliseconds effectiveRepeatInterval(int settingMs);

private:
    [[nodiscard]] bool ownerAlive() const;

    QPointer<QObject> m_owner;
    bool m_hasOwner = false;
    ButtonState m_isLeftButtonDown;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<QObject> m_context; // disconnects the running repeat when replaced
};

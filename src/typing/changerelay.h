#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class Timer;

// Turns every signal of a child object into one call of `handler`, so an owner can re-send
// the changes of any child in one line, whatever signals the child has.
class ChangeRelay : public QObject
{
    Q_OBJECT
public:
    // How a change reaches the handler.
    enum class Delivery {
        immediate,   // at once, inside the child's emit
        nextTurn,    // on the next turn of the event loop
        throttled,   // at most once per interval, the latest change kept
    };

    ChangeRelay(QObject* source, std::function<void()> handler, Delivery delivery = Delivery::immediate,
                std::chrono::milliseconds interval = std::chrono::milliseconds{0}, QObject* parent = nullptr);
    ~ChangeRelay() override;

public Q_SLOTS:
    void relay();

private:
    void deliverThrottled();

    std::function<void()> m_handler;
    Delivery m_delivery;
    std::chrono::milliseconds m_interval;
    std::unique_ptr<Timer> m_timer;
    bool m_pending = false;
};

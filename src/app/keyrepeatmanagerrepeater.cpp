/*
 * Adapts KeyRepeatManager to the keyboard's KeyRepeater interface, with one manager for each
 * repeater the factory makes.
 */
#include "app/keyrepeatmanagerrepeater.h"

#include "keys/keyrepeatmanager.h"

namespace {

class KeyRepeatManagerRepeater : public KeyRepeater
{
public:
    explicit KeyRepeatManagerRepeater(QObject* owner) : m_manager(owner) {}

    void start(std::chrono::milliseconds initialDelay, std::chrono::milliseconds interval,
               std::function<void()> handler) override
    {
        // Both delays are set before monitoring starts, so a repeat never begins with the timing
        // of an earlier start().
        m_manager.initialDelay = initialDelay;
        m_manager.repeatInterval = interval;
        m_manager.startMonitoringForRepeat(std::move(handler));
    }
    void stop() override { m_manager.stop(); }

private:
    KeyRepeatManager m_manager;
};

} // namespace

KeyRepeaterFactory keyRepeatManagerFactory()
{
    return [](QObject* owner) { return std::make_unique<KeyRepeatManagerRepeater>(owner); };
}

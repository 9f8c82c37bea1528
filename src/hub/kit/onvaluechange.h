#pragma once

#include <functional>
#include <optional>
#include <utility>

// The one way a view reacts to a change of one of its inputs. The view calls observe() with
// the current value at every update; the action runs once with the new value whenever it
// differs (by ==) from the value seen at the previous update. Nothing runs for the first value
// seen, nor when a value is replaced by an equal one. The old value is not passed.
template <typename T>
class ValueChangeObserver
{
public:
    explicit ValueChangeObserver(std::function<void(const T&)> perform) : m_perform(std::move(perform)) {}

    void observe(const T& value)
    {
        if (!m_seen) {
            m_seen = value;
            return;
        }
        if (*m_seen == value)
            return;
        m_seen = value;
        if (m_perform)
            m_perform(value);
    }

    [[nodiscard]] const std::optional<T>& lastSeen() const { return m_seen; }

private:
    std::function<void(const T&)> m_perform;
    std::optional<T> m_seen;
};

template <typename T>
[[nodiscard]] ValueChangeObserver<T> onValueChange(std::function<void(const T&)> perform)
{
    return ValueChangeObserver<T>(std::move(perform));
}

#pragma once

#include <QtGlobal>

#include <atomic>

// The largest number of UTF-16 units before the caret that predictions look at. The settings
// publish their predictionContextWindowChars here when they load and each time they persist,
// so a changed window takes effect at the next prediction; the typing context reads it.
namespace TypingWindowLimit {

inline std::atomic<qint64>& storage()
{
    static std::atomic<qint64> value{512};
    return value;
}

[[nodiscard]] inline qint64 maxChars() { return storage().load(std::memory_order_relaxed); }
inline void setMaxChars(qint64 chars) { storage().store(chars, std::memory_order_relaxed); }

} // namespace TypingWindowLimit

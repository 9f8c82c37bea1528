#include "platform/retryafter.h"

#include <QByteArray>

#include <algorithm>

namespace RetryAfter {

std::optional<std::chrono::seconds> deltaSeconds(QByteArrayView value)
{
    const QByteArrayView digits = value.trimmed();
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qlonglong seconds = digits.toLongLong(&ok);
    // Past qint64 the value does not read: longer still.
    return ok ? std::min(std::chrono::seconds(seconds), longest) : longest;
}

} // namespace RetryAfter

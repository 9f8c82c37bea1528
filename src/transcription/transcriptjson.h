#pragma once

#include <QByteArray>
#include <QString>

// The transcript in a provider's successful JSON answer: a top-level "text", else the "text"
// of each entry of `listKey` joined with `separator`, else empty. Throws
// MalformedResponseError when the answer is not JSON.
[[nodiscard]] QString extractTranscriptText(const QByteArray& body, QStringView listKey, QStringView separator);

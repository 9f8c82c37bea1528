#pragma once

#include <QString>

// The text rules the report forms share.
namespace ReportText {

inline constexpr int maxCharacters = 2000;

// Without leading and trailing whitespace and newlines.
[[nodiscard]] QString trimmed(const QString& text);
// User-perceived characters: an emoji of several code points counts once.
[[nodiscard]] int characterCount(const QString& text);
// Not empty after trimming is not required here; at most 2000 characters after trimming.
[[nodiscard]] bool withinLimit(const QString& text);

} // namespace ReportText

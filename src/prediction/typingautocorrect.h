#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Contractions typed without their apostrophe ("dont" → "don't") and the lone "i" → "I".
namespace TypingAutocorrect {

// Lower-case key → contraction, 61 entries.
[[nodiscard]] const QHash<QString, QString>& contractions();
// The contraction in the word's casing, or nothing.
[[nodiscard]] std::optional<QString> correction(const QString& word);

} // namespace TypingAutocorrect

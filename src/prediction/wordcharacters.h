#pragma once

#include <QString>
#include <QStringView>

// What counts as a word character wherever the word being typed is looked for: a letter of
// any script, "'" or "’". Digits, hyphens and underscores end a word.
namespace wordchars {

[[nodiscard]] bool isWordScalar(char32_t scalar);
// A user-perceived character (grapheme cluster) is a word character when its first scalar is.
[[nodiscard]] bool isWordCharacter(QStringView grapheme);
[[nodiscard]] bool isLineBreakScalar(char32_t scalar);
[[nodiscard]] char32_t firstScalar(QStringView text);

// Start (UTF-16 offset) of the run of word characters that ends at the end of `text`, walking
// back at most `maxChars` characters (graphemes); equals text.size() when there is no run.
[[nodiscard]] qsizetype trailingWordRunStart(QStringView text, qsizetype maxChars);

// Number of user-perceived characters.
[[nodiscard]] qsizetype characterCount(QStringView text);
// The last `count` user-perceived characters.
[[nodiscard]] QString lastCharacters(QStringView text, qsizetype count);

} // namespace wordchars

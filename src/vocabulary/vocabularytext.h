#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

// Text helpers shared by the dictionary and the inserts.
namespace VocabularyText {

// User-perceived characters (grapheme clusters), as the length limits count them.
[[nodiscard]] qsizetype characterCount(const QString& text);

// The user-perceived characters of the text, in order.
[[nodiscard]] QStringList characters(const QString& text);

// The text without its first `count` user-perceived characters.
[[nodiscard]] QString dropCharacters(const QString& text, qsizetype count);

// Trims whitespace and line breaks from both ends.
[[nodiscard]] QString trimmed(const QString& text);

// Localized, case-insensitive order: "A" and "a" compare equal.
[[nodiscard]] int compareLocalized(const QString& a, const QString& b);

// Splits at whitespace, dropping empty pieces.
[[nodiscard]] QStringList tokens(const QString& text);

// Whether the text holds a letter (a letter or mark code point).
[[nodiscard]] bool hasLetter(const QString& text);

// Stable sort by a text key in localized case-insensitive order.
template <class T, class Key>
void sortByText(QList<T>& list, Key key)
{
    std::stable_sort(list.begin(), list.end(), [&key](const T& a, const T& b) {
        return compareLocalized(key(a), key(b)) < 0;
    });
}

} // namespace VocabularyText

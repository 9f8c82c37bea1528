#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Removes non-lexical filler words ("um", "uh", ...) from a dictated transcript and repairs the
// punctuation they leave behind; capitalizes "I" and the starts of sentences.
namespace FillerWordCleaner {

// The filler words; discourse words such as "so", "like" or "okay" are not among them.
[[nodiscard]] const QStringList& conservativeFillers();
// "(?i)\b(mmm|umm|...)\b,?": the fillers longest first, whole words only, with one comma
// directly after. Unicode-aware word boundaries, so "Ümm" is a word and no filler.
[[nodiscard]] const QRegularExpression& fillerPattern();
// A standalone lower-case "i", with its contraction ("i'm").
[[nodiscard]] const QRegularExpression& standaloneIPattern();

// The text without fillers, tightened; may be empty.
[[nodiscard]] QString removeFillers(const QString& text);
// Spacing and punctuation repairs after a removal (collapsed spaces, commas, marks at the start).
[[nodiscard]] QString tightenPunctuation(const QString& text);
[[nodiscard]] QString formatDictation(const QString& text, bool capitalize, bool fixEnglishPronounI);

} // namespace FillerWordCleaner

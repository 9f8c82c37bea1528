#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// Capitalisation and punctuation rules around the caret; pure functions of the text before it.
namespace SuggestionCasing {

[[nodiscard]] const QSet<QString>& nonTerminalAbbreviations();
[[nodiscard]] const QSet<QString>& trailingSentenceCloserCharacters();
[[nodiscard]] const QHash<QString, QString>& canonicalTokenByLowercase();

[[nodiscard]] bool isAtSentenceStart(const QString& text);
[[nodiscard]] bool endsWithAbbreviation(const QString& text);
[[nodiscard]] QString contextBeforeTrailingPartialWord(const QString& text);
[[nodiscard]] QString normalizeAllowlistedTokens(const QString& text);
[[nodiscard]] bool shouldConvertDoubleSpaceToPeriod(const QString& text);
// `character` is one user-perceived character.
[[nodiscard]] bool isSentenceStartRearmCharacter(QStringView character);

} // namespace SuggestionCasing

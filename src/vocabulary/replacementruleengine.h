#pragma once

#include "vocabulary/vocabularytypes.h"

#include <QList>
#include <QString>

// Applies replacement rules to a text. Stateless.
namespace ReplacementRuleEngine {

// Each rule in list order, each on the result of the one before (rules chain).
[[nodiscard]] QString apply(const QString& text, const QList<ReplacementRule>& rules);

// Replaces every occurrence of `phrase` (trimmed, matched literally) by `replacement`, taken
// literally too. A phrase without a space matches only where no word character stands
// directly before or after it: like a word boundary for ordinary words, and it still lets
// sources such as "c++" or "(c)" match themselves. A phrase with a space matches anywhere,
// also inside longer words. An empty phrase leaves the text as it is.
[[nodiscard]] QString replaceWholePhrase(const QString& text, const QString& phrase, const QString& replacement,
                                         Qt::CaseSensitivity caseSensitivity);

} // namespace ReplacementRuleEngine

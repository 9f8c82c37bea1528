#pragma once

#include <QStringList>

// Merges the engine's own words with the system spell checker's candidates.
namespace SuggestionFusion {

// Reciprocal-rank fusion: a word at position i of `local` scores 1 / (i + rankOffset), at
// position j of `system` systemWeight / (j + rankOffset); sums decide, ties go to the word
// seen first. Words compare case-insensitively and keep their first spelling (local first).
[[nodiscard]] QStringList fuse(const QStringList& local, const QStringList& system, double systemWeight,
                               double rankOffset, qsizetype limit);
// The single words of a system answer: trimmed, without phrases, the typed word itself or
// repeats (ignoring case).
[[nodiscard]] QStringList cleanSystemCandidates(const QStringList& candidates, const QString& typedPartial);

} // namespace SuggestionFusion

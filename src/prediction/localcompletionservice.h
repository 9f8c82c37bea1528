#pragma once

#include <QStringList>

// Completions of the typed prefix from the system spell checker, cleaned and re-ranked.
// Synchronous (an index lookup), on the caller's thread.
namespace LocalCompletionService {

inline constexpr qsizetype limit = 12;

// At most 12 completions: never the prefix itself, no two equal ignoring case; those that
// match the prefix in more positions first, the checker's order otherwise.
[[nodiscard]] QStringList complete(const QString& prefix, const QString& language);
[[nodiscard]] QStringList rerankCompletions(const QStringList& completions, const QString& typedPrefix);
[[nodiscard]] int prefixOverlapScore(const QString& candidate, const QString& prefix);

} // namespace LocalCompletionService

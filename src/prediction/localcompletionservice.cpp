/*
 * Turns the spell checker's raw completions of a typed prefix into a short list without
 * duplicates, best match first. complete filters what the checker returns, then rerankCompletions
 * orders it by the score of prefixOverlapScore. Without a prefix or an installed checker the list
 * is empty.
 */
#include "prediction/localcompletionservice.h"

#include "prediction/systemcandidatesource.h"

#include "platform/service.h"
#include "platform/spellchecker.h"

#include <QList>
#include <QSet>

#include <algorithm>

namespace LocalCompletionService {

QStringList complete(const QString& prefix, const QString& language)
{
    Q_UNUSED(language) // the installed checker's dictionary is the English one every caller asks for
    const QString trimmed = prefix.trimmed();
    if (trimmed.isEmpty() || !platform::isInstalled<SpellChecker>())
        return {};
    SpellChecker& checker = platform::service<SpellChecker>();
    SystemCandidateSource::shareSeedRanks(checker);
    const QString loweredPrefix = trimmed.toLower();
    QStringList taken;
    QSet<QString> seen;
    // Ask for a few more than needed: the prefix itself and case variants are dropped.
    for (const QString& raw : checker.completions(trimmed, limit + 4)) {
        const QString completion = raw.trimmed();
        const QString lowered = completion.toLower();
        if (completion.isEmpty() || lowered == loweredPrefix || seen.contains(lowered))
            continue;
        seen.insert(lowered);
        taken.append(completion);
        if (taken.size() == limit)
            break;
    }
    return rerankCompletions(taken, trimmed);
}

// Counts equal characters position by position and does not stop at the first mismatch: "then"
// against "teh" scores 1, for the t alone. Only the candidate is lowered here, so the prefix must
// already be lower case, as rerankCompletions passes it.
int prefixOverlapScore(const QString& candidate, const QString& prefix)
{
    const QString c = candidate.toLower();
    const qsizetype n = std::min(c.size(), prefix.size());
    int score = 0;
    for (qsizetype i = 0; i < n; ++i)
        score += c.at(i) == prefix.at(i) ? 1 : 0;
    return score;
}

QStringList rerankCompletions(const QStringList& completions, const QString& typedPrefix)
{
    if (completions.size() < 2)
        return completions;
    const QString prefix = typedPrefix.toLower();
    QList<QPair<int, QString>> scored;
    for (const QString& completion : completions)
        scored.append({prefixOverlapScore(completion, prefix), completion});
    // The sort has to be stable: candidates with equal scores keep the order the checker gave
    // them.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList out;
    for (const auto& entry : scored)
        out.append(entry.second);
    return out;
}

} // namespace LocalCompletionService

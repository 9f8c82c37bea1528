// Dictation key terms, the import of the old key-terms setting, and learning from the
// user's corrections of dictated text.

#include "vocabulary/vocabularystore.h"

#include "vocabulary/spellcheckeraccess.h"
#include "vocabulary/vocabularytext.h"

#include "platform/clock.h"
#include "platform/service.h"
#include "platform/spellchecker.h"

#include <QRegularExpression>

// Stars change both order and weight: starred words come first, each twice in a row, then the rest
// in list order. The limit counts entries, not distinct words, so a starred A with plain B and C
// and a limit of 3 gives A, A, B. A negative limit gives an empty list.
QStringList VocabularyStore::biasedDictationTerms(int limit) const
{
    QStringList terms;
    for (const SavedWord& w : m_contents.dictationWords)
        if (w.isStarred)
            terms << w.text << w.text;   // starred terms weigh double
    for (const SavedWord& w : m_contents.dictationWords)
        if (!w.isStarred)
            terms << w.text;
    return terms.mid(0, std::max(limit, 0));
}

// Because starred words take two of the keytermLimit (100) entries, 50 of them fill the string and
// leave no room for unstarred ones.
QString VocabularyStore::keytermString() const
{
    return biasedDictationTerms(keytermLimit).join(QStringLiteral(", "));
}

// Commas and line breaks both separate terms, so "alpha, beta gamma,,\n delta" gives "alpha",
// "beta gamma" and "delta". Pieces of only white space are dropped, while repeats and overlong
// terms are kept for the caller to filter.
QStringList VocabularyStore::parseTerms(const QString& raw)
{
    static const QRegularExpression separators(QStringLiteral("[,\\n\\r]"));
    QStringList terms;
    for (const QString& piece : raw.split(separators, Qt::SkipEmptyParts)) {
        const QString term = VocabularyText::trimmed(piece);
        if (!term.isEmpty())
            terms.append(term);
    }
    return terms;
}

void VocabularyStore::migrateFromKeytermsRawIfNeeded(const QString& raw)
{
    if (m_contents.didMigrateKeyterms)
        return;
    // Set before the checks below, so a later call returns at once even when this one finds
    // nothing to import.
    m_contents.didMigrateKeyterms = true;
    if (!m_contents.dictationWords.isEmpty())
        return;
    const QStringList terms = parseTerms(raw);
    if (terms.isEmpty())
        return;
    QList<SavedWord>& list = m_contents.dictationWords;
    const QDateTime addedAt = platform::service<Clock>().now();
    // The cut comes before the filtering, so a rejected candidate still uses up one of the 100
    // places and the list cannot outgrow dictationLimit.
    for (const QString& candidate : terms.mid(0, dictationLimit)) {
        const QString term = VocabularyText::trimmed(candidate);
        if (term.isEmpty() || VocabularyText::characterCount(term) > maxTextLength)
            continue;
        // The list was empty at the start, so this catches repeats within the imported text: of
        // "Foo, foo" only "Foo" is kept.
        const QString lowered = term.toLower();
        if (std::any_of(list.cbegin(), list.cend(), [&](const SavedWord& w) { return w.text.toLower() == lowered; }))
            continue;
        list.append(SavedWord{QUuid::createUuid(), term, addedAt, false});
    }
    VocabularyText::sortByText(list, [](const SavedWord& w) -> const QString& { return w.text; });
    Q_EMIT dictationWordsChanged(list);
    schedulePersist();
}

// One uncommon token is enough to make a whole phrase distinctive; a term without a usable token
// is not.
bool VocabularyStore::isDistinctiveDictationTerm(const QString& term, const CommonWordTest& isCommonWord)
{
    // A test given by the caller replaces the default entirely, including the exemption for taught
    // words.
    const auto isCommon = [&](const QString& word) {
        if (isCommonWord)
            return isCommonWord(word);
        // A word the checker was taught is the user's own, never an everyday word.
        const SpellChecker* checker = installedSpellChecker();
        return isCommonEverydayWord(word) && !(checker && checker->hasLearnedWord(word));
    };
    for (const QString& token : VocabularyText::tokens(term)) {
        QString piece = token.toLower();
        // Only punctuation at the ends is stripped, so "(e-mail)," is tested as "e-mail". A token
        // made of punctuation alone ends up empty and is skipped below.
        qsizetype begin = 0, end = piece.size();
        while (begin < end && piece.at(begin).isPunct())
            ++begin;
        while (end > begin && piece.at(end - 1).isPunct())
            --end;
        piece = piece.mid(begin, end - begin);
        if (VocabularyText::characterCount(piece) < 2 || !VocabularyText::hasLetter(piece))
            continue;
        if (!isCommon(piece))
            return true;
    }
    return false;
}

VocabularyStore::DictationCorrectionOutcome VocabularyStore::learnDictationCorrection(
    const QString& original, const QString& corrected, int timesCorrected, const CommonWordTest& isCommonWord,
    const SyncPreferences& syncPreferences)
{
    DictationCorrectionOutcome outcome;
    const auto dictated = normalize(original);
    const auto fixed = normalize(corrected);
    // This comparison is case-sensitive, so correcting only the capitals of a word still counts as
    // a correction.
    if (!dictated || !fixed || *dictated == *fixed || !isDistinctiveDictationTerm(*fixed, isCommonWord))
        return outcome;

    QList<SavedWord>& list = m_contents.dictationWords;
    const QString lowered = fixed->toLower();
    const bool known = std::any_of(list.cbegin(), list.cend(), [&](const SavedWord& w) { return w.text.toLower() == lowered; });
    // A known word or a full list skips only the key term; the rule below can still be added. The
    // outcome names just what this call added, so undoing it leaves a word that was already saved
    // alone.
    if (!known && list.size() < dictationLimit) {
        list.append(SavedWord{QUuid::createUuid(), *fixed, platform::service<Clock>().now(), false});
        VocabularyText::sortByText(list, [](const SavedWord& w) -> const QString& { return w.text; });
        Q_EMIT dictationWordsChanged(list);
        syncKeyterms(syncPreferences);
        outcome.addedKeyterm = *fixed;
    }

    // A rule only once the same fix was made twice, and never for a source of common words.
    if (timesCorrected >= 2 && isDistinctiveDictationTerm(*dictated, isCommonWord)
        && !insertRule(m_contents.dictationReplacementRules, *dictated, *fixed, false)) {
        Q_EMIT dictationReplacementRulesChanged(m_contents.dictationReplacementRules);
        outcome.addedRule = DictationCorrectionOutcome::Rule{*dictated, *fixed};
    }

    // One finishEdit() covers both lists, after their own signals have been sent.
    if (!outcome.isEmpty())
        finishEdit();
    return outcome;
}

void VocabularyStore::undoDictationCorrection(const DictationCorrectionOutcome& outcome,
                                              const SyncPreferences& syncPreferences)
{
    bool removed = false;
    if (outcome.addedKeyterm) {
        const QString lowered = outcome.addedKeyterm->toLower();
        if (m_contents.dictationWords.removeIf([&](const SavedWord& w) { return w.text.toLower() == lowered; }) > 0) {
            removed = true;
            Q_EMIT dictationWordsChanged(m_contents.dictationWords);
            syncKeyterms(syncPreferences);
        }
    }
    if (outcome.addedRule) {
        const QString from = outcome.addedRule->from.toLower();
        // Learned rules are inserted as case-insensitive, so a case-sensitive rule with the same
        // texts is not taken for one and stays.
        const auto matches = [&](const ReplacementRule& r) {
            return r.from.toLower() == from && r.to == outcome.addedRule->to && !r.caseSensitive;
        };
        if (m_contents.dictationReplacementRules.removeIf(matches) > 0) {
            removed = true;
            Q_EMIT dictationReplacementRulesChanged(m_contents.dictationReplacementRules);
        }
    }
    // If the user has already deleted both entries, nothing is saved or announced.
    if (removed)
        finishEdit();
}

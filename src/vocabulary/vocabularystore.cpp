/*
 * Holds the saved words and replacement rules for typing and dictation in m_contents and carries
 * each edit on to listeners, the spell checker, the key-term callback and the file. An edit is
 * checked, applied to its list and announced by that list's signal; typing words then go to the
 * spell checker and dictation words to the callback, and finishEdit() arms the delayed save.
 * Queries read the same lists. typingRanking() caches an order that has to be dropped whenever the
 * typing words change. Learned words come from providers and are filtered on a pool thread that
 * works on copies.
 */
#include "vocabulary/vocabularystore.h"

#include "vocabulary/replacementruleengine.h"
#include "vocabulary/spellcheckeraccess.h"
#include "vocabulary/vocabularytext.h"

#include "platform/clock.h"
#include "platform/defaultsstore.h"
#include "platform/log.h"
#include "platform/setasidecopies.h"
#include "platform/service.h"
#include "platform/spellchecker.h"
#include "settings/appdatadirectory.h"

#include <QFile>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace {

const Log logger(u"vocabulary");

// Built on first use and returned by reference, so that shared() and resetSharedForTesting() work
// on the same pointer.
std::unique_ptr<VocabularyStore>& sharedSlot()
{
    static std::unique_ptr<VocabularyStore> instance;
    return instance;
}

QString filePath()
{
    return AppDataDirectory::filePath(VocabularyStore::fileName.toString());
}

QDateTime now()
{
    return platform::service<Clock>().now();
}

void sortWords(QList<SavedWord>& list)
{
    VocabularyText::sortByText(list, [](const SavedWord& w) -> const QString& { return w.text; });
}

void sortRules(QList<ReplacementRule>& list)
{
    VocabularyText::sortByText(list, [](const ReplacementRule& r) -> const QString& { return r.from; });
}

// Ignores case. rename() passes the id of the edited word as `except` so that it does not clash
// with itself.
bool containsText(const QList<SavedWord>& list, const QString& text, const QUuid& except = {})
{
    const QString lowered = text.toLower();
    return std::any_of(list.cbegin(), list.cend(), [&](const SavedWord& w) {
        return w.id != except && w.text.toLower() == lowered;
    });
}

} // namespace

// --- Life cycle and storage -----------------------------------------------------------------

VocabularyStore::VocabularyStore(QObject* parent)
    : QObject(parent)
    , m_persist([this] { persistNow(); })
    , m_file(filePath, QStringLiteral("dictionary file"))
{
    // Must come before teachSavedWordsAgain(), which reads the typing words loaded here.
    load();
    teachSavedWordsAgain();
}

// Does not write: a save still waiting is dropped with its timer unless persistNow() ran before.
VocabularyStore::~VocabularyStore() = default;

VocabularyStore& VocabularyStore::shared()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<VocabularyStore>();
    return *slot;
}

// References from an earlier shared() dangle after this call.
void VocabularyStore::resetSharedForTesting()
{
    sharedSlot().reset();
}

// Gives nothing both for blank and for overlong text, so callers that report the reason must look
// at the trimmed text again. The length is measured after trimming.
std::optional<QString> VocabularyStore::normalize(const QString& text)
{
    const QString trimmed = VocabularyText::trimmed(text);
    if (trimmed.isEmpty() || VocabularyText::characterCount(trimmed) > maxTextLength)
        return std::nullopt;
    return trimmed;
}

// With no bytes to read or no layout that fits, the contents stay empty. No list signal is emitted
// in either case or after a successful load.
void VocabularyStore::load()
{
    const auto bytes = m_file.read();
    if (!bytes)
        return;
    auto decoded = VocabularyFile::decode(*bytes);
    if (!decoded) {
        logger.error(u"the dictionary file %1 fits no known layout; starting empty", {pub(m_file.path())});
        m_file.markUndecodable();
        return;
    }
    m_contents = std::move(decoded->contents);
    // A file in the first layout is rewritten after the save delay without waiting for an edit.
    if (decoded->layout == VocabularyFile::Layout::first) {
        logger.info(u"rewriting the dictionary file in the current layout");
        schedulePersist();
    }
}

void VocabularyStore::schedulePersist()
{
    m_persist.schedule();
}

void VocabularyStore::persistNow()
{
    // Stops a waiting save, so that a direct call is not followed by a second write of the same
    // contents.
    m_persist.cancel();
    m_file.write(VocabularyFile::encode(m_contents));
}

// Clears the lists one by one, each followed by its own signal, so a slot of an early signal can
// still see the later lists filled. changed() comes last, when the spell checker record and the
// file have been dealt with too.
void VocabularyStore::eraseAllData()
{
    m_contents.typingWords.clear();
    // Reset by hand, and before the signal, because this path does not go through
    // emitWordsChanged().
    m_typingRanking.reset();
    Q_EMIT typingWordsChanged(m_contents.typingWords);
    m_contents.dictationWords.clear();
    Q_EMIT dictationWordsChanged(m_contents.dictationWords);
    m_contents.dictationReplacementRules.clear();
    Q_EMIT dictationReplacementRulesChanged(m_contents.dictationReplacementRules);
    m_contents.typingReplacementRules.clear();
    Q_EMIT typingReplacementRulesChanged(m_contents.typingReplacementRules);
    m_contents.didMigrateKeyterms = false;
    // The words taught to the spell checker would otherwise come back at the next launch.
    if (SpellChecker* checker = installedSpellChecker())
        for (const QString& token : taughtTokens())
            checker->unlearnWord(token);
    // Only after the loop above, which reads this record to know what to unlearn.
    platform::service<DefaultsStore>().remove(taughtTokensKey.toString());
    // The user asked for everything to go: an unreadable file and the copies set aside from
    // earlier ones included.
    m_file.remove();
    m_file.removeSetAsideCopies();
    Q_EMIT changed();
}

// Returns a reference into m_contents. Whoever changes the list through it must call
// emitWordsChanged() and finishEdit() afterwards.
QList<SavedWord>& VocabularyStore::words(VocabularyList list)
{
    return list == VocabularyList::typing ? m_contents.typingWords : m_contents.dictationWords;
}

QList<ReplacementRule>& VocabularyStore::rules(VocabularyList list)
{
    return list == VocabularyList::typing ? m_contents.typingReplacementRules : m_contents.dictationReplacementRules;
}

// The cached ranking goes before the signal, so a slot that asks for next words does not get the
// old list. Dictation words have no such cache.
void VocabularyStore::emitWordsChanged(VocabularyList list)
{
    if (list == VocabularyList::typing) {
        m_typingRanking.reset();
        Q_EMIT typingWordsChanged(m_contents.typingWords);
    } else {
        Q_EMIT dictationWordsChanged(m_contents.dictationWords);
    }
}

void VocabularyStore::emitRulesChanged(VocabularyList list)
{
    if (list == VocabularyList::typing)
        Q_EMIT typingReplacementRulesChanged(m_contents.typingReplacementRules);
    else
        Q_EMIT dictationReplacementRulesChanged(m_contents.dictationReplacementRules);
}

// Called after the list's own signal, so changed() reaches listeners second. The save is already
// armed by then.
void VocabularyStore::finishEdit()
{
    schedulePersist();
    Q_EMIT changed();
}

// --- Saved words ------------------------------------------------------------------------------

VocabularyResult VocabularyStore::addWord(const QString& text, QList<SavedWord>& list, int limit)
{
    const auto normalized = normalize(text);
    // normalize() does not say why it refused. Text that trims to nothing, such as three spaces,
    // is reported as empty; whatever else fails here is too long.
    if (!normalized)
        return VocabularyText::trimmed(text).isEmpty() ? VocabularyError::empty() : VocabularyError::tooLong(maxTextLength);
    // Checked before the limit, so a word already in a full list is reported as a duplicate.
    if (containsText(list, *normalized))
        return VocabularyError::duplicate();
    if (list.size() >= limit)
        return VocabularyError::limitReached(limit);
    list.append(SavedWord{QUuid::createUuid(), *normalized, now(), false});
    sortWords(list);
    return std::nullopt;
}

// On an error nothing is emitted, taught, synced or saved. The callback matters only for
// dictation; the spell checker is taught typing words only.
VocabularyResult VocabularyStore::add(const QString& text, VocabularyList list, const SyncPreferences& syncPreferences)
{
    const int limit = list == VocabularyList::typing ? typingLimit : dictationLimit;
    if (auto error = addWord(text, words(list), limit))
        return error;
    emitWordsChanged(list);
    // Gets the text as entered, which learnInSpellChecker() normalizes again for itself.
    if (list == VocabularyList::typing)
        learnInSpellChecker(text);
    else
        syncKeyterms(syncPreferences);
    finishEdit();
    return std::nullopt;
}

// The text is checked before the id, so an invalid text is an error even for an unknown id. A
// valid text with an unknown id returns no error and changes nothing.
VocabularyResult VocabularyStore::rename(const QUuid& id, const QString& text, VocabularyList list,
                                         const SyncPreferences& syncPreferences)
{
    const auto normalized = normalize(text);
    if (!normalized)
        return VocabularyText::trimmed(text).isEmpty() ? VocabularyError::empty() : VocabularyError::tooLong(maxTextLength);
    QList<SavedWord>& entries = words(list);
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const SavedWord& w) { return w.id == id; });
    if (it == entries.end())
        return std::nullopt;
    // Leaving out the word itself allows a change of case alone, such as "qt" to "Qt".
    if (containsText(entries, *normalized, id))
        return VocabularyError::duplicate();
    // Copied now, because the text is overwritten next, and after sorting `it` may point to
    // another word.
    const QString oldText = it->text;
    it->text = *normalized;
    sortWords(entries);
    emitWordsChanged(list);
    if (list == VocabularyList::dictation) {
        syncKeyterms(syncPreferences);
    } else {
        // The list already holds the new text at this point, so a token that the old and the new
        // text share counts as still in use and is not unlearned.
        learnInSpellChecker(*normalized);
        unlearnInSpellCheckerIfUnused(oldText);
    }
    finishEdit();
    return std::nullopt;
}

// An unknown id removes nothing but still emits, syncs and arms a save.
void VocabularyStore::remove(const QUuid& id, VocabularyList list, const SyncPreferences& syncPreferences)
{
    QList<SavedWord>& entries = words(list);
    QStringList removedTexts;
    entries.removeIf([&](const SavedWord& w) {
        if (w.id != id)
            return false;
        // The texts are needed for unlearning after their entries are gone.
        removedTexts.append(w.text);
        return true;
    });
    emitWordsChanged(list);
    if (list == VocabularyList::dictation) {
        syncKeyterms(syncPreferences);
    } else {
        // Must follow the removal: the check for tokens still in use reads the typing words, and a
        // word still in the list would protect its own tokens.
        for (const QString& text : removedTexts)
            unlearnInSpellCheckerIfUnused(text);
    }
    finishEdit();
}

void VocabularyStore::toggleStar(const QUuid& id, VocabularyList list, const SyncPreferences& syncPreferences)
{
    QList<SavedWord>& entries = words(list);
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const SavedWord& w) { return w.id == id; });
    if (it == entries.end())
        return;
    // The list is sorted by text, so it needs no new sorting. The typing ranking does put starred
    // words first; emitWordsChanged() drops it.
    it->isStarred = !it->isStarred;
    emitWordsChanged(list);
    if (list == VocabularyList::dictation)
        syncKeyterms(syncPreferences);
    finishEdit();
}

// With an empty callback nothing happens, and the key-term string is not even built.
void VocabularyStore::syncKeyterms(const SyncPreferences& syncPreferences) const
{
    if (syncPreferences)
        syncPreferences(keytermString());
}

// --- Teaching the spell checker ---------------------------------------------------------------

QSet<QString> VocabularyStore::taughtTokens() const
{
    // No stored list means that nothing has been recorded as taught.
    const auto stored = platform::service<DefaultsStore>().stringArrayReading(taughtTokensKey.toString());
    return stored ? QSet<QString>(stored->cbegin(), stored->cend()) : QSet<QString>();
}

// Sorted because QSet iterates in no fixed order: equal sets are thus stored as equal lists.
void VocabularyStore::storeTaughtTokens(const QSet<QString>& tokens)
{
    QStringList sorted(tokens.cbegin(), tokens.cend());
    std::sort(sorted.begin(), sorted.end());
    platform::service<DefaultsStore>().setValue(taughtTokensKey.toString(), sorted);
}

// Does nothing without a checker or for text that normalize() refuses. The record is read once,
// extended and written back after the loop.
void VocabularyStore::learnInSpellChecker(const QString& text)
{
    const auto normalized = normalize(text);
    SpellChecker* checker = installedSpellChecker();
    if (!normalized || !checker)
        return;
    QSet<QString> taught = taughtTokens();
    for (const QString& token : VocabularyText::tokens(*normalized)) {
        // Only a token that the checker had not learned and reports as misspelled is recorded, so
        // that removing the word later leaves alone what the checker knew anyway. The test has to
        // run before learnWord(), which would change its answer. The token is taught in either
        // case.
        if (!checker->hasLearnedWord(token) && checker->firstMisspelling(token))
            taught.insert(token);
        checker->learnWord(token);
    }
    storeTaughtTokens(taught);
}

// Call it only once the old text has left the typing words; otherwise that text would still count
// as using its tokens.
void VocabularyStore::unlearnInSpellCheckerIfUnused(const QString& oldText)
{
    SpellChecker* checker = installedSpellChecker();
    if (!checker)
        return;
    QSet<QString> taught = taughtTokens();
    QStringList remaining;
    for (const SavedWord& w : std::as_const(m_contents.typingWords))
        remaining.append(w.text);
    // The tokens to drop were collected before the loop starts, so changing `taught` inside it
    // does not disturb the iteration.
    for (const QString& token : tokensToUnlearn(oldText, taught, remaining)) {
        checker->unlearnWord(token);
        taught.remove(token);
    }
    storeTaughtTokens(taught);
}

// A token qualifies when it is recorded as taught, no remaining word contains it, and it has not
// been picked yet. If the old tokens are "foo" and "bar", both taught, and "bar" still occurs in
// another word, the result is just "foo".
QStringList VocabularyStore::tokensToUnlearn(const QString& oldText, const QSet<QString>& taught,
                                             const QStringList& remainingWords)
{
    // With nothing recorded there is nothing to take back, which saves splitting all the remaining
    // words.
    if (taught.isEmpty())
        return {};
    QSet<QString> remaining;
    for (const QString& text : remainingWords)
        for (const QString& token : VocabularyText::tokens(text))
            remaining.insert(token);
    QStringList kept;
    for (const QString& token : VocabularyText::tokens(oldText))
        if (taught.contains(token) && !remaining.contains(token) && !kept.contains(token))
            kept.append(token);
    return kept;
}

void VocabularyStore::teachSavedWordsAgain()
{
    // The checker forgets taught words when the process ends; the record and the saved
    // typing words say what it knew.
    SpellChecker* checker = installedSpellChecker();
    if (!checker)
        return;
    // The record alone is not enough: it leaves out tokens the checker already accepted and words
    // added while no checker was installed. The second loop therefore teaches the tokens of all
    // saved typing words. The record itself is not changed here.
    for (const QString& token : taughtTokens())
        checker->learnWord(token);
    for (const SavedWord& w : std::as_const(m_contents.typingWords))
        for (const QString& token : VocabularyText::tokens(w.text))
            checker->learnWord(token);
}

// --- Queries ----------------------------------------------------------------------------------

QStringList VocabularyStore::completionMatches(const QString& prefix) const
{
    const QString lowered = prefix.toLower();
    if (lowered.isEmpty())
        return {};
    // Filtering before the stable sort gives the same order as sorting everything first,
    // and keeps the per-keystroke work to the few entries that match.
    struct Match { const SavedWord* word; qsizetype length; };
    // Holds pointers into the typing words, which stay valid because nothing changes that list
    // during the call.
    QList<Match> matches;
    for (const SavedWord& w : m_contents.typingWords) {
        const QString text = w.text.toLower();
        // A single word equal to the prefix offers nothing to complete and is left out; a phrase
        // is kept even when it is fully typed. The prefix "new" finds "New York" but not "New".
        if (text.startsWith(lowered) && (text != lowered || w.text.contains(QLatin1Char(' '))))
            matches.append({&w, VocabularyText::characterCount(w.text)});
    }
    // Starred entries first, then shorter ones. Entries equal in both keep the order of the typing
    // list, because the sort is stable.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.word->isStarred != b.word->isStarred)
            return a.word->isStarred;
        return a.length < b.length;
    });
    QStringList result;
    result.reserve(matches.size());
    for (const Match& m : std::as_const(matches))
        result.append(m.word->text);
    return result;
}

// The reference points into the cache and is good only until the cache is next reset, which
// happens when the typing words change.
const QList<SavedWord>& VocabularyStore::typingRanking() const
{
    // Starred first, then alphabetical. Kept until the typing list changes, because the
    // localized comparison is the costly part of a next-word query.
    if (!m_typingRanking) {
        // Sorts a copy, so that the stored list keeps its own order.
        QList<SavedWord> ordered = m_contents.typingWords;
        std::stable_sort(ordered.begin(), ordered.end(), [](const SavedWord& a, const SavedWord& b) {
            if (a.isStarred != b.isStarred)
                return a.isStarred;
            return VocabularyText::compareLocalized(a.text, b.text) < 0;
        });
        m_typingRanking = std::move(ordered);
    }
    return *m_typingRanking;
}

QStringList VocabularyStore::nextWordMatches(const QString& precedingWindow, const QHash<QString, double>& contextScores) const
{
    // An empty lookup function tells the scoring code to pass over single words altogether.
    // Otherwise a word missing from the table scores 0 and is dropped there.
    if (contextScores.isEmpty())
        return nextWordMatchesScoredBy(precedingWindow, ContextScoreLookup());
    return nextWordMatchesScoredBy(precedingWindow, [&contextScores](const QString& lowered) { return contextScores.value(lowered, 0.0); });
}

// Without preceding text this offers starred single words. With it, phrases that begin with the
// window give their next word, and after those come the best-scored single words.
QStringList VocabularyStore::nextWordMatchesScoredBy(const QString& precedingWindow, const ContextScoreLookup& contextScore) const
{
    const QList<SavedWord>& ordered = typingRanking();
    const QString window = VocabularyText::trimmed(precedingWindow);
    QStringList result;
    if (window.isEmpty()) {
        for (const SavedWord& w : ordered) {
            // At most two suggestions, taken in ranking order; phrases are passed over.
            if (result.size() == 2)
                break;
            if (w.isStarred && !w.text.contains(QLatin1Char(' ')))
                result.append(w.text);
        }
        return result;
    }

    // `order` is the position in the ranking, kept to settle equal scores.
    struct Candidate { QString text; double score; qsizetype order; };
    QList<Candidate> candidates;
    const QString loweredWindow = window.toLower();
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        const SavedWord& w = ordered.at(i);
        if (w.text.contains(QLatin1Char(' '))) {
            // The whole window must be the start of the phrase, not just its last word. For the
            // window "new" and the phrase "New York City", the rest is " York City" and the
            // suggestion is "York".
            if (!w.text.toLower().startsWith(loweredWindow))
                continue;
            // Trim spaces and tabs but keep line breaks, then take the next word.
            QString rest = VocabularyText::dropCharacters(w.text, VocabularyText::characterCount(window));
            qsizetype begin = 0, end = rest.size();
            while (begin < end && rest.at(begin).isSpace() && rest.at(begin) != u'\n' && rest.at(begin) != u'\r')
                ++begin;
            while (end > begin && rest.at(end - 1).isSpace() && rest.at(end - 1) != u'\n' && rest.at(end - 1) != u'\r')
                --end;
            const QStringList pieces = rest.mid(begin, end - begin).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Empty when the window already covers the whole phrase; then there is no next word to
            // offer.
            if (!pieces.isEmpty())
                result.append(pieces.first());
        } else if (contextScore) {
            // The lookup gets the word in lower case. A score of zero or less drops the word.
            if (const double score = contextScore(w.text.toLower()); score > 0)
                candidates.append({w.text, score, i});
        }
    }
    // Highest score first, equal scores in ranking order. As no two candidates share a position,
    // the result is fully determined even though std::sort is not stable.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.score != b.score ? a.score > b.score : a.order < b.order;
    });
    // The limit of two applies to scored words only. Phrase continuations are already in the
    // result and are not counted, so it can hold more than two entries.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, candidates.size()); ++i)
        result.append(candidates.at(i).text);
    return result;
}

// True when either list holds the word, in any case: "QT" matches a saved "Qt". The word is not
// trimmed first.
bool VocabularyStore::isUserDefinedWord(const QString& word) const
{
    const QString lowered = word.toLower();
    if (lowered.isEmpty())
        return false;
    return containsText(m_contents.typingWords, lowered) || containsText(m_contents.dictationWords, lowered);
}

// Filters against the typing words only, so a word saved just for dictation can still appear;
// learnedDictationWords() does the reverse.
QFuture<QList<LearnedWordSummary>> VocabularyStore::learnedTypingWords(int limit, int minimumScore) const
{
    return learnedWords(m_contents.typingWords, m_learnedTypingProvider, limit, minimumScore);
}

QFuture<QList<LearnedWordSummary>> VocabularyStore::learnedDictationWords(int limit, int minimumScore) const
{
    return learnedWords(m_contents.dictationWords, m_learnedDictationProvider, limit, minimumScore);
}

QFuture<QList<LearnedWordSummary>> VocabularyStore::learnedWords(const QList<SavedWord>& saved,
                                                                 const LearnedWordsProvider& provider, int limit,
                                                                 int minimumScore) const
{
    // Shared because a QPromise can be moved but not copied, and the task on the pool must keep it
    // alive after this function returns.
    auto promise = std::make_shared<QPromise<QList<LearnedWordSummary>>>();
    QFuture<QList<LearnedWordSummary>> future = promise->future();
    promise->start();
    // The future is finished here too, with an empty list, so a caller that waits for it does not
    // hang.
    if (!provider || limit <= 0) {
        promise->addResult(QList<LearnedWordSummary>());
        promise->finish();
        return future;
    }
    // Built on the calling thread, where the provider is called as well. The task gets copies and
    // does not capture the store, so later edits do not affect it. A limit of 20 asks the provider
    // for 1000 words, a limit of 1500 for 1500.
    QSet<QString> savedTexts;
    for (const SavedWord& w : saved)
        savedTexts.insert(w.text.toLower());
    // Ask for more than needed so that filtered-out words do not leave the list short.
    QList<LearnedWordSummary> candidates = provider(std::max(limit, 1000), minimumScore);
    QThreadPool::globalInstance()->start([promise, savedTexts = std::move(savedTexts),
                                          candidates = std::move(candidates), limit] {
        QList<LearnedWordSummary> kept;
        for (const LearnedWordSummary& summary : candidates) {
            // Candidates are taken in the provider's order until `limit` of them have passed the
            // filter.
            if (kept.size() >= limit)
                break;
            if (!savedTexts.contains(summary.word.toLower()) && isNovelLearnedWord(summary.word))
                kept.append(summary);
        }
        promise->addResult(kept);
        promise->finish();
    });
    return future;
}

// --- Replacement rules ------------------------------------------------------------------------

VocabularyResult VocabularyStore::insertRule(QList<ReplacementRule>& list, const QString& from, const QString& to,
                                             bool caseSensitive)
{
    // A duplicate has the same source, ignoring case, and the same caseSensitive flag. One
    // case-sensitive and one case-insensitive rule for "us" can thus stand side by side, while
    // "US" and "us" with equal flags clash.
    const QString lowered = from.toLower();
    const bool duplicate = std::any_of(list.cbegin(), list.cend(), [&](const ReplacementRule& r) {
        return r.from.toLower() == lowered && r.caseSensitive == caseSensitive;
    });
    if (duplicate)
        return VocabularyError::duplicate();
    // Applies to the one list passed in, so typing and dictation rules are counted separately.
    if (list.size() >= ruleLimit)
        return VocabularyError::limitReached(ruleLimit);
    list.append(ReplacementRule{QUuid::createUuid(), from, to, caseSensitive, now()});
    sortRules(list);
    return std::nullopt;
}

VocabularyResult VocabularyStore::addReplacementRule(const QString& from, const QString& to, bool caseSensitive,
                                                     VocabularyList list)
{
    const auto source = normalize(from);
    const auto replacement = normalize(to);
    // One error covers both sides, whether the text is empty or too long.
    if (!source || !replacement)
        return VocabularyError::invalidReplacement();
    if (auto error = insertRule(rules(list), *source, *replacement, caseSensitive))
        return error;
    emitRulesChanged(list);
    finishEdit();
    return std::nullopt;
}

// Emits and arms a save even when no rule has this id.
void VocabularyStore::removeReplacementRule(const QUuid& id, VocabularyList list)
{
    rules(list).removeIf([&](const ReplacementRule& r) { return r.id == id; });
    emitRulesChanged(list);
    finishEdit();
}

// The first matching rule in list order wins. A case-sensitive rule needs the exact spelling, the
// others compare in lower case. The replacement is returned as stored, without taking on the case
// of the typed word.
std::optional<QString> VocabularyStore::typingReplacement(const QString& trailingWord) const
{
    if (trailingWord.isEmpty())
        return std::nullopt;
    const QString lowered = trailingWord.toLower();
    for (const ReplacementRule& rule : m_contents.typingReplacementRules) {
        // A source with a space cannot equal a single trailing word.
        if (rule.from.contains(QLatin1Char(' ')))
            continue;
        if (rule.caseSensitive ? rule.from == trailingWord : rule.from.toLower() == lowered)
            return rule.to;
    }
    return std::nullopt;
}

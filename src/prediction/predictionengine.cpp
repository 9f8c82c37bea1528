// The prediction engine's refresh road: mode choice, cache, correction chips and learning.

#include "prediction/predictionengine.h"
#include "prediction/predictionengine_p.h"

#include "prediction/modelfallback.h"
#include "prediction/suggestioncasing.h"
#include "prediction/systemcandidatesource.h"
#include "prediction/wordcharacters.h"

#include "platform/log.h"
#include "platform/clock.h"
#include "platform/service.h"
#include "platform/spellchecker.h"
#include "settings/userpreferences.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QUuid>

namespace {

const Log predictionsLog(u"predictions");
const Log predictLog(u"predict");

bool lastCharacterIsWordCharacter(const QString& text, bool* isSpace = nullptr)
{
    if (isSpace)
        *isSpace = false;
    if (text.isEmpty())
        return false;
    const QString last = wordchars::lastCharacters(text, 1);
    const char32_t scalar = wordchars::firstScalar(last);
    if (QChar::isSpace(scalar) || wordchars::isLineBreakScalar(scalar)) {
        if (isSpace)
            *isSpace = true;
        return false;
    }
    return wordchars::isWordCharacter(last);
}

} // namespace

PredictionEngine::PredictionEngine(UserPreferences& preferences, SystemCandidateProvider systemCandidates,
                                   double paintDeadlineSeconds, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_systemCandidateProvider(std::move(systemCandidates))
    , m_paintDeadline(paintDeadlineSeconds)
{
    if (!m_systemCandidateProvider)
        m_systemCandidateProvider = [](const QString& text, std::function<void(QStringList)> reply) {
            SystemCandidateSource::candidates(text, std::move(reply));
        };
}

PredictionEngine::~PredictionEngine() = default;

QString PredictionEngine::forcedRefreshMarkerPrefix()
{
    return QString(QChar(0)) + QStringLiteral("force-refresh-");
}

// ---- Publication ------------------------------------------------------------------------------

void PredictionEngine::publishResult(const PredictionResult& value)
{
    // willChange goes out before the member is written, so a directly connected listener still
    // reads the old value there and the new one in the second signal; the other publish methods
    // keep the same order.
    Q_EMIT willChange();
    m_result = value;
    Q_EMIT resultChanged(m_result);
}

void PredictionEngine::publishLastIsMidWord(bool value)
{
    Q_EMIT willChange();
    m_lastIsMidWord = value;
    Q_EMIT lastIsMidWordChanged(value);
}

void PredictionEngine::publishPartialWordLength(qint64 value)
{
    Q_EMIT willChange();
    m_partialWordLength = value;
    Q_EMIT partialWordLengthChanged(value);
}

void PredictionEngine::publishContextTail(const QString& value)
{
    Q_EMIT willChange();
    m_contextTail = value;
    Q_EMIT contextTailChanged(m_contextTail);
}

void PredictionEngine::publishSpellCorrections(const QList<SpellCorrectionService::Candidate>& value)
{
    Q_EMIT willChange();
    m_spellCorrections = value;
    Q_EMIT spellCorrectionsChanged(m_spellCorrections);
}

// ---- Mode, tokens, keys -----------------------------------------------------------------------

bool PredictionEngine::shouldOfferCompletions(const TypingContext& context,
                                              const PredictionCompositionSnapshot& composition)
{
    // A pending space wins over isComposingWord: the word before it is finished, so next words are
    // offered. Without one, this branch is reached only while composing and returns true.
    if (composition.isComposingWord || composition.hasPendingSpace)
        return !composition.hasPendingSpace;
    // With neither flag set, the text decides: the controller's own partial word first, then the
    // end of the full text, then the character just before the caret, which may lie in the middle
    // of the text.
    if (composition.localPartialWord && !composition.localPartialWord->isEmpty())
        return true;
    const auto atEnd = TypingContext::trailingPartialWordRaw(context.fullText, TypingContext::partialWordScanChars);
    if (atEnd && !atEnd->isEmpty())
        return true;
    return lastCharacterIsWordCharacter(context.precedingWindowAtCaret());
}

QStringList PredictionEngine::lastWordTokens(const QString& text, qsizetype max)
{
    // Every refresh asks for the last few words of a window of hundreds of characters: walk
    // back from its end and stop once they are found.
    QStringList tokens;
    // For "go to bed" with max 2, the walk sets runEnd to 9 at "d", closes "bed" at the space
    // before it, then "to", and stops with "to", "bed" without reading "go". Prepending keeps the
    // tokens in text order.
    qsizetype runEnd = -1;   // one past the last code unit of the run being walked
    qsizetype i = text.size();
    const auto close = [&](qsizetype runStart) {
        if (runEnd >= 0)
            tokens.prepend(text.mid(runStart, runEnd - runStart).toLower());
        runEnd = -1;
    };
    while (i > 0 && tokens.size() < max) {
        qsizetype start = i - 1;
        char32_t scalar = text.at(start).unicode();
        if (QChar::isLowSurrogate(scalar) && start > 0 && text.at(start - 1).isHighSurrogate()) {
            --start;
            scalar = QChar::surrogateToUcs4(text.at(start), text.at(start + 1));
        } else if (QChar::isSurrogate(scalar)) {
            scalar = QChar::ReplacementCharacter;   // as a conversion to UCS-4 reads it
        }
        if (wordchars::isWordScalar(scalar)) {
            if (runEnd < 0)
                runEnd = i;
        } else {
            // i, not start, is passed: it is one past the separator and so the first unit of the
            // run. Closing with no open run does nothing, so several separators in a row add no
            // empty tokens.
            close(i);
        }
        i = start;
    }
    // A word that begins at the start of the text has no separator before it to close it, so it is
    // closed here with i at 0.
    if (tokens.size() < max)
        close(i);
    return tokens;
}

QString PredictionEngine::cacheKey(bool completionMode, const PredictionCompositionSnapshot& composition,
                                   const QString& spellPrefix, const QStringList& tokens)
{
    // Next-word mode leaves the prefix field empty: with both flags false, the tokens "see" and
    // "you" give "false|00||see", U+001E, "you". The flags are part of the key, so lists built
    // under different composition states stay apart.
    QString key = completionMode ? QStringLiteral("true|") : QStringLiteral("false|");
    key += composition.isComposingWord ? u'1' : u'0';
    key += composition.hasPendingSpace ? u'1' : u'0';
    key += u'|';
    if (completionMode) {
        // The first 32 characters (user-perceived ones), lower-cased but for the first: the
        // checker's completions take a typed capital, so "Th" and "th" get differently cased
        // lists, and one must not be served for the other.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, spellPrefix);
        qsizetype end = spellPrefix.size();
        for (int characters = 0; characters < 32; ++characters)
            if (graphemes.toNextBoundary() < 0)
                break;
        // Once the finder has run past the last boundary its position is -1, so a prefix of fewer
        // than 32 characters keeps its whole length.
        if (graphemes.position() >= 0 && graphemes.position() < end)
            end = graphemes.position();
        const char32_t first = wordchars::firstScalar(spellPrefix);
        const qsizetype firstLength = QChar::requiresSurrogates(first) ? 2 : 1;
        if (end > 0 && QChar::isUpper(first))
            key += spellPrefix.left(firstLength) + spellPrefix.mid(firstLength, end - firstLength).toLower();
        else
            key += spellPrefix.left(end).toLower();
    }
    key += u'|';
    key += tokens.join(QChar(0x1E));
    return key;
}

std::optional<PredictionEngine::CompletedTail> PredictionEngine::completedTailForLearning(const QString& window)
{
    const QString t = window.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QString fragment = substringLastWords(t, 3);
    if (fragment.isEmpty())
        return std::nullopt;
    const QString lastWord = substringLastWords(fragment, 1);
    // The last occurrence is sought, as the same word may stand earlier in the window: for the
    // last word "no" in "no, no", at is 4 and the text judged is "no, ", not the empty text before
    // the first.
    const qsizetype at = t.lastIndexOf(lastWord);
    const bool atSentenceStart = at >= 0 && SuggestionCasing::isAtSentenceStart(t.left(at));
    return CompletedTail{fragment, fragment.toLower(), lastWord, atSentenceStart};
}

// ---- Refresh ----------------------------------------------------------------------------------

void PredictionEngine::refresh(const TypingContext& context, const PredictionCompositionSnapshot& composition)
{
    if (!m_preferences.foundationNextWordEnrichmentEnabled())
        cancelFoundationMerge();
    const QString window = context.precedingWindowAtCaret();
    const bool completion = shouldOfferCompletions(context, composition);
    const QString spellPrefix = completion ? effectiveSpellPrefix(composition.localPartialWord, context) : QString();
    const QStringList tokens = lastWordTokens(window.trimmed(), 3);
    const QString key = cacheKey(completion, composition, spellPrefix, tokens);

    // Nothing is left to do when window, key and mode are unchanged and words are shown. An empty
    // result fails the test, so a refresh that found no words tries again.
    if (m_contextTail == window && key == m_lastStableCacheKey && !m_result.words.isEmpty()
        && m_lastIsMidWord == completion)
        return;

    // Correction chips: cleared now; a misspelled partial word gets its chips when the
    // checker's guesses arrive from a worker thread (hunspell needs ~15 ms a word). The same
    // word in the same window keeps its chips, shown or on their way: clearing and asking
    // again would blink them off for a guess's time on every repeated refresh.
    QString correctionWord;
    if (completion) {
        const QString trimmed = spellPrefix.trimmed();
        if (ModelFallback::unigramCasingVotes().value(trimmed.toLower(), 0) <= 0)
            correctionWord = trimmed;
    }
    if (correctionWord.isEmpty() || correctionWord != m_correctionWord || window != m_correctionWindow) {
        // dropCorrections clears both fields and raises the generation, so it must run before they
        // are set and before the new request.
        dropCorrections();
        m_correctionWord = correctionWord;
        m_correctionWindow = window;
        if (!correctionWord.isEmpty())
            requestCorrections(correctionWord, window);
    }

    const QString typedPartial = completion ? spellPrefix : QString();
    // A hit publishes the same fields as a fresh build and may schedule the merge again, but
    // returns before the learning step. The key is remembered here too, so that an identical
    // refresh can stop at the early return above.
    if (const auto hit = m_cache.lookup(key)) {
        publishContextTail(window);
        m_lastStableCacheKey = key;
        publishLastIsMidWord(completion);
        publishPartialWordLength(hit->partialWordLen);
        predictionsLog.debug(u"cache hit words=%1", {pub(qint64(hit->result.words.size()))});
        present(hit->result.words, window, typedPartial, composition.hasPendingSpace);
        if (m_preferences.foundationNextWordEnrichmentEnabled() && !completion)
            scheduleFoundationNextWordMerge(TypingContext::snapToSentenceStart(window), window);
        return;
    }

    publishContextTail(window);
    m_lastStableCacheKey = key;
    publishLastIsMidWord(completion);
    // Typed text stays private in the log.
    if (completion)
        predictLog.debug(u"[predict] mode=completion partial=\"%1\"", {priv(spellPrefix)});
    else
        predictLog.debug(u"[predict] mode=nextword context=\"%1\"", {priv(window.right(200))});

    const Built built = buildNativeSuggestions(context, completion, completion ? std::optional(spellPrefix) : std::nullopt);
    publishPartialWordLength(built.partialWordLen);
    present(built.result.words, window, typedPartial, composition.hasPendingSpace);
    // An empty list is not stored, or it would be served until it expired even if a new build
    // could fill it.
    if (!built.result.words.isEmpty())
        m_cache.store(key, {built.result, built.partialWordLen, platform::service<Clock>().now()});

    if (!completion) {
        // Only next-word mode learns, since in completion mode the last word may still be growing.
        // The lower-cased key keeps repeated refreshes of one tail, or a change of case alone,
        // from counting it twice in a row.
        if (const auto tail = completedTailForLearning(window); tail && tail->key != m_lastLearnedTailKey) {
            m_lastLearnedTailKey = tail->key;
            ModelFallback::learn(tail->fragment);
            ModelFallback::learnWord(tail->lastWord, tail->atSentenceStart);
        }
    }
    predictionsLog.debug(u"native words=%1 completion=%2", {pub(qint64(built.result.words.size())), pub(completion)});
    if (m_preferences.foundationNextWordEnrichmentEnabled() && !completion)
        scheduleFoundationNextWordMerge(TypingContext::snapToSentenceStart(window), window);
}

QThreadPool* PredictionEngine::correctionPool()
{
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool(QCoreApplication::instance());
        created->setMaxThreadCount(1);
        return created;
    }();
    return pool;
}

void PredictionEngine::requestCorrections(const QString& word, const QString& window)
{
    if (!SpellCorrectionService::isCorrectableToken(word) || !platform::isInstalled<SpellChecker>()
        || !platform::service<SpellChecker>().firstMisspelling(word, 0))
        return;
    // Held until typing pauses on the word: the next refresh drops or replaces it unasked.
    if (!m_correctionTimer) {
        m_correctionTimer = platform::service<Clock>().createTimer(this);
        m_correctionTimer->setSingleShot(true);
        connect(m_correctionTimer.get(), &Timer::timeout, this, &PredictionEngine::startCorrectionGuess);
    }
    m_heldCorrection = {word, window};
    m_correctionTimer->start(correctionHold);
}

void PredictionEngine::startCorrectionGuess()
{
    const QString word = m_heldCorrection.first;
    const QString window = m_heldCorrection.second;
    // The guess carries the generation it started under. If it starts at 7 and the next letter
    // makes dropCorrections raise the count to 8, its answer still says 7 and is ignored.
    const qint64 generation = m_correctionGeneration;
    // The engine may be destroyed while the guess runs. The worker only carries this pointer; it
    // is tested and used in the queued call.
    QPointer<PredictionEngine> self(this);
    // One guess at a time; a guess still queued for an older word is dropped.
    QThreadPool* const pool = correctionPool();
    // This removes only work that has not started. A guess already running for an older word of
    // this engine finishes, and the generation test rejects its answer.
    pool->clear();
    pool->start([self, generation, word, window] {
        const auto chips = SpellCorrectionService::selectChips(SpellCorrectionService::corrections(word, QString(), 3));
        // Queued to the application's thread, so that the worker does not touch the engine's
        // members or emit its signals. The application is the context object, not the engine,
        // which may be gone by now.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, window, chips] {
                if (!self || self->m_correctionGeneration != generation || self->m_contextTail != window || chips.isEmpty())
                    return;
                self->publishSpellCorrections(chips);
            },
            Qt::QueuedConnection);
    });
}

// Runs the next-word half of refresh on the local typing tail. It uses the same key and cache, so
// a later refresh with the same words can take the list from there. If the text still asks for
// completions, it cancels the pending merge and returns before publishing anything.
void PredictionEngine::speculateNextWordAfterSuggestionAccept(const QString& localTypingTail,
                                                              const PredictionCompositionSnapshot& composition)
{
    cancelFoundationMerge();
    const TypingContext context = TypingContext::atEnd(localTypingTail.right(512));
    if (shouldOfferCompletions(context, composition))
        return;
    const QString window = context.precedingWindowAtCaret();
    const QString key = cacheKey(false, composition, QString(), lastWordTokens(window.trimmed(), 3));
    Built built;
    if (const auto hit = m_cache.lookup(key)) {
        built = {hit->result, hit->partialWordLen};
    } else {
        built = buildNativeSuggestions(context, false, std::nullopt);
        if (!built.result.words.isEmpty())
            m_cache.store(key, {built.result, built.partialWordLen, platform::service<Clock>().now()});
    }
    publishPartialWordLength(built.partialWordLen);
    publishLastIsMidWord(false);
    publishContextTail(window);
    dropCorrections();
    present(built.result.words, window, QString(), composition.hasPendingSpace);
    if (m_preferences.foundationNextWordEnrichmentEnabled())
        scheduleFoundationNextWordMerge(TypingContext::snapToSentenceStart(window), m_contextTail);
}

void PredictionEngine::clearMemoForForcedRefresh()
{
    cancelFoundationMerge();
    cancelPresentation();
    // The marker starts with U+0000 and ends in a fresh UUID, so it differs from ordinary typed
    // text and from an earlier marker; together with the cleared key it defeats refresh's early
    // return. Chips from a guess in flight are refused as well, since their window no longer
    // matches.
    publishContextTail(forcedRefreshMarkerPrefix() + QUuid::createUuid().toString(QUuid::WithoutBraces));
    m_lastStableCacheKey.clear();
    m_cache = PredictionCache();
    // The vocabulary may have taught the checker the word: ask again.
    m_correctionWord.clear();
}

void PredictionEngine::dropCorrections()
{
    // Raised to void a guess that has already left the timer, which stopping the timer cannot
    // reach. Stopping it discards a word that is still held, and the empty list then takes down
    // the chips on show.
    ++m_correctionGeneration;
    if (m_correctionTimer)
        m_correctionTimer->stop();
    m_correctionWord.clear();
    m_correctionWindow.clear();
    publishSpellCorrections({});
}

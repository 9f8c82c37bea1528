// Presentation of the word list (the paint-deadline race with the system candidates, the memo
// of system answers) and the on-device next-word merge.

#include "prediction/foundationmodelsnextwordservice.h"
#include "prediction/predictionengine.h"
#include "prediction/predictionengine_p.h"
#include "prediction/suggestionfusion.h"
#include "prediction/systemcandidaterace.h"
#include "prediction/wordcharacters.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/service.h"

#include <QPointer>
#include <QSet>

#include <cmath>

namespace {

const Log predictionsLog(u"predictions");

constexpr double systemWeight = 2.0;
// Inside a word the dictionary's completions come ranked by the seed lists of the words before
// (every place, not just the first few the model's own scores tell apart), an order the model's
// blend of frequency and context does not beat.
constexpr double completionSystemWeight = 5.0;
constexpr double rankOffset = 1.0;

// An empty partial means that the next word is being predicted, not a completion.
double systemWeightFor(const QString& typedPartial)
{
    return typedPartial.isEmpty() ? systemWeight : completionSystemWeight;
}

} // namespace

// Only whitespace and line breaks count as not being in a word, so text ending in punctuation,
// such as "Hi.", also gives true. Empty text gives false.
bool PredictionEngine::endsInWordNotWhitespace(const QString& text)
{
    if (text.isEmpty())
        return false;
    const char32_t last = wordchars::firstScalar(wordchars::lastCharacters(text, 1));
    return !QChar::isSpace(last) && !wordchars::isLineBreakScalar(last);
}

// The separator keeps window "ab" with no partial apart from window "a" with partial "b". The
// marker suffix gives a window with a pending space its own painted and remembered entries.
QString PredictionEngine::paintKey(const QString& window, const QString& typedPartial, bool marker)
{
    QString key = window + QChar(0x01) + typedPartial;
    if (marker)
        key += QChar(0x02);
    return key;
}

void PredictionEngine::present(const QStringList& local, const QString& window, const QString& typedPartial,
                               bool pendingSpace)
{
    m_presentTask.reset();
    // Raised before any early return, so the outcome of a race still running is ignored even when
    // this call starts none.
    const qint64 seq = ++m_presentSeq;
    const bool marker = pendingSpace && endsInWordNotWhitespace(window);
    const QString key = paintKey(window, typedPartial, marker);
    // This key is already on show with words, so the list stays as it is, including anything
    // merged into it since.
    if (m_paintedKey == key && !m_result.words.isEmpty())
        return;
    // A remembered answer is fused with the current local words and painted at once, without a
    // race or a change to the counters.
    if (const auto remembered = m_systemAnswers.constFind(key); remembered != m_systemAnswers.cend()) {
        paint(SuggestionFusion::fuse(local, *remembered, systemWeightFor(typedPartial), rankOffset, PredictionResult::limit), key);
        return;
    }
    // Only the query is shortened; the key keeps the full window. The space is added after the
    // cut, so it is never lost.
    QString query = window.right(512);
    if (marker)
        query += u' ';

    // Set before the race starts, so that an outcome delivered within the call would find the task
    // and clear it.
    m_presentTask = std::make_unique<PresentTask>();
    QPointer<PredictionEngine> self(this);
    const SystemCandidateProvider provider = m_systemCandidateProvider;
    // A negative deadline counts as zero; the default 0.04 becomes 40 ms.
    const auto deadline = std::chrono::milliseconds(qint64(std::llround(std::max(0.0, m_paintDeadline) * 1000.0)));
    SystemCandidateRace::run(
        [provider, query](std::function<void(QStringList)> finish) { provider(query, std::move(finish)); },
        [deadline](std::function<void()> finish) -> std::function<void()> {
            auto context = std::make_shared<QObject>();
            platform::service<Clock>().singleShot(deadline, context.get(), std::move(finish));
            // Destroying the context stops the timer.
            return [context]() mutable { context.reset(); };
        },
        [self, seq, window, key, local, typedPartial](SystemCandidateRace::Outcome outcome) {
            if (!self)
                return;
            self->finishPresentation(seq, window, key, local, typedPartial,
                                     outcome.kind == SystemCandidateRace::Outcome::Kind::answered, outcome.words);
        });
}

void PredictionEngine::finishPresentation(qint64 seq, const QString& window, const QString& key,
                                          const QStringList& local, const QString& typedPartial, bool answered,
                                          const QStringList& words)
{
    // A newer present() or a cancellation has raised the number since this race began.
    if (seq != m_presentSeq)
        return;
    m_presentTask.reset();
    // The published context has moved on, so the answer is neither counted, remembered nor
    // painted.
    if (m_contextTail != window)
        return;
    ++m_presentCount;
    if (answered) {
        // Cleaned before it is stored, so a later hit in present() can fuse it directly.
        const QStringList cleaned = SuggestionFusion::cleanSystemCandidates(words, typedPartial);
        rememberSystemAnswer(cleaned, key);
        paint(SuggestionFusion::fuse(local, cleaned, systemWeightFor(typedPartial), rankOffset, PredictionResult::limit), key);
        return;
    }
    ++m_deadlineMissCount;
    predictionsLog.debug(u"system candidates missed paint deadline %1/%2",
                         {pub(m_deadlineMissCount), pub(m_presentCount)});
    // Nothing is remembered after a miss, so the system is asked again when this window returns
    // after another was painted.
    paint(local, key);
}

void PredictionEngine::paint(const QStringList& words, const QString& key)
{
    // Recorded even when the words are unchanged, because present() compares against it to skip
    // repeated work.
    m_paintedKey = key;
    if (m_result.words == words)
        return;
    publishResult(PredictionResult{words});
}

void PredictionEngine::rememberSystemAnswer(const QStringList& words, const QString& key)
{
    // A known key keeps its old place, so eviction follows first insertion, not last use. The
    // ninth distinct key pushes out the oldest. The hash and the order list must hold the same
    // keys.
    if (!m_systemAnswers.contains(key))
        m_systemAnswerOrder.append(key);
    m_systemAnswers.insert(key, words);
    while (m_systemAnswerOrder.size() > systemAnswerMemoSize)
        m_systemAnswers.remove(m_systemAnswerOrder.takeFirst());
}

// Raising the number silences a running race, and clearing the painted key lets the next present()
// for the same window do its work again. Remembered answers stay.
void PredictionEngine::cancelPresentation()
{
    m_presentTask.reset();
    ++m_presentSeq;
    m_paintedKey.reset();
}

// ---- On-device merge --------------------------------------------------------------------------

void PredictionEngine::cancelFoundationMerge()
{
    // An answer that arrives later finds no task and is dropped.
    m_foundationTask.reset();
}

void PredictionEngine::scheduleFoundationNextWordMerge(const QString& precedingWindow, const QString& capturedTail)
{
    const Fragment fragment = truncateNextWordContext(precedingWindow);
    if (fragment.fragment.trimmed().isEmpty())
        return;
    cancelFoundationMerge();
    // The number tells this request's answer from that of an earlier one whose task was replaced.
    const qint64 generation = ++m_foundationGeneration;
    m_foundationTask = std::make_unique<FoundationTask>(FoundationTask{generation});
    QPointer<PredictionEngine> self(this);
    FoundationModelsNextWordService::suggestThreeNextWords(
        fragment.fragment, fragment.wordCount,
        [self, generation, capturedTail](const FoundationModelsNextWordService::Answer& answer) {
            if (!self || !self->m_foundationTask || self->m_foundationTask->generation != generation)
                return;
            self->m_foundationTask.reset();
            // The answer fits only the text it was asked for, and next words have no place once a
            // word is being typed.
            if (self->m_contextTail != capturedTail || self->m_lastIsMidWord)
                return;
            const QStringList merged = foundationTailMerge(self->m_result.words, answer.words, 5, 12);
            if (merged == self->m_result.words)
                return;
            // Published without paint(), so the painted key stands and a repeated present() for
            // this window keeps the merged list.
            self->publishResult(PredictionResult{merged});
        });
}

// Keeps the first keepOrdered words in place, so chips already on show there don't move, then adds
// the new words, then the rest of the old ones. With keepOrdered 5, a b c d e f g and the answer
// x, b give a b c d e x f g.
QStringList PredictionEngine::foundationTailMerge(const QStringList& current, const QStringList& foundation,
                                                  qsizetype keepOrdered, qsizetype max)
{
    QStringList out = current.mid(0, keepOrdered);
    QSet<QString> seen;
    for (const QString& word : out)
        seen.insert(word.toLower());
    const QStringList rest = foundation + current.mid(keepOrdered);
    for (const QString& raw : rest) {
        // Old words at the tail give way first: twelve current words and three new ones lose the
        // last three.
        if (out.size() >= max)
            break;
        const QString word = raw.trimmed();
        if (word.isEmpty() || std::any_of(word.cbegin(), word.cend(), [](QChar c) { return c.isSpace(); }))
            continue;
        const QString lowered = word.toLower();
        if (seen.contains(lowered))
            continue;
        seen.insert(lowered);
        out.append(word);
    }
    return out;
}

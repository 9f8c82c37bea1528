// Learning from the user's corrections of dictated text: the edit watch that follows the field
// after an insertion, and the step that turns settled fixes into counts, dictionary words and
// replacement rules.
#include "typing/controllerdictationinsert.h"

#include "account/signinfunnel.h"
#include "ai/dictationpolishservice.h"
#include "ai/speculativepolishcache.h"
#include "dictation/dictationlearner.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/workspace.h"
#include "settings/userpreferences.h"
#include "typing/murnavelnotifications.h"
#include "vocabulary/vocabularystore.h"

using namespace std::chrono_literals;

namespace {

const Log& dictationPathLog()
{
    static const Log log(u"dictation-path");
    return log;
}

// The limits below count polls of this length, and the test is misses > limit. A known field is
// given up on the 4th miss in a row, after about 3 s; the search for an unknown one on the 160th,
// after about 120 s.
constexpr std::chrono::milliseconds pollInterval{750};
// Consecutive unreadable polls before the watch gives up: with a known field, and while the
// field is still searched for among the focused ones.
constexpr int missLimitWithField = 3;
constexpr int missLimitWithoutField = 159;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Must run before the rest of this code: the other methods dereference m_dictationInsert without a
// check.
void MurnavelController::startDictationLearning()
{
    m_dictationInsert = std::make_unique<DictationState>();
    m_dictationInsert->services.speculativePolish = std::make_shared<SpeculativePolishCache>();
    m_dictationInsert->services.dictationPolish = std::make_shared<DictationPolishService>();
    m_dictationInsert->services.recordDictationInsertedStep = [] {
        SignInFunnel::shared().record(SignInFunnel::Step::dictationInserted);
    };
    DictationLearner::setChangeHandler(
        [] { NotificationCenter::defaultCenter().post(MurnavelNotification::learnedVocabularyDidChange()); });
    DictationLearner::setLearningEnabled(true);
    DictationLearner::applyTimeDecayIfDue();
    m_services.vocabulary->setLearnedDictationWordsProvider(
        [](int limit, int minimumScore) { return DictationLearner::learnedWordSummaries(limit, minimumScore); });
}

// The pointer leads into the state's optional, so it must not be kept past the end of the
// observation. It is null when nothing is being watched.
const DictationEditWatch* MurnavelController::dictationEditWatch() const
{
    return m_dictationInsert->watch ? &*m_dictationInsert->watch : nullptr;
}

// Only one insertion is watched at a time: an earlier watch is ended first and its unsettled edit
// dropped. The element may be null, in which case each poll looks for the field itself.
void MurnavelController::beginDictationEditObservation(const QString& insertedText, const AXElementRef& element)
{
    endDictationEditObservation(false);
    DictationState& s = *m_dictationInsert;
    DictationEditWatch watch;
    watch.insertedText = insertedText;
    watch.startedAt = platform::service<Clock>().now();
    watch.isDistinctive = [](const QString& term) { return VocabularyStore::isDistinctiveDictationTerm(term); };
    s.watch = std::move(watch);
    s.element = element;
    s.lastNote.clear();
    s.misses = 0;
    s.lastNoFieldNote.clear();
    dictationPathLog().notice(u"edit watch: start (field=%1, chars=%2)",
                              {pub(boolText(element != nullptr)), pub(insertedText.size())});
    s.pollTimer = platform::service<Clock>().createTimer();
    s.pollTimer->setSingleShot(false);
    connect(s.pollTimer.get(), &Timer::timeout, this, &MurnavelController::pollDictationEdits);
    s.pollTimer->start(pollInterval);
}

// With learnPendingEdit, an edit the watch has not yet called settled is still learned from;
// without it, that edit is lost. Calling this with no watch running does no harm.
void MurnavelController::endDictationEditObservation(bool learnPendingEdit)
{
    DictationState& s = *m_dictationInsert;
    if (s.pollTimer) {
        s.pollTimer->stop();
        // The poll can end the watch from inside this timer's own timeout signal, so the timer is
        // handed to the event loop rather than deleted on the spot.
        s.pollTimer.release()->deleteLater();
    }
    if (s.watch) {
        // Taken out before the reset, which destroys the watch they come from. Learning then runs
        // with the state already cleared, so whatever it calls sees no watch.
        const auto corrections = learnPendingEdit ? s.watch->pendingEditCorrections()
                                                  : QList<DictationCorrectionDetector::Correction>();
        s.watch.reset();
        s.element.reset();
        learnDictationCorrections(corrections);
    }
    s.watch.reset();
    s.element.reset();
}

void MurnavelController::pollDictationEdits()
{
    DictationState& s = *m_dictationInsert;
    if (!s.watch)
        return;
    AXElementRef element = s.element;
    if (!element && m_services.reader) {
        auto read = m_services.reader->bestTypingContextPair();
        if (auto* pair = std::get_if<TypingContextPair>(&read)) {
            element = pair->element;
        } else {
            const QString note = QStringLiteral("no field: ") + std::get<FocusedAppReaderError>(read).description();
            // The same reason would come back every 750 ms, so it is logged only when it differs
            // from the last one.
            if (note != s.lastNoFieldNote) {
                s.lastNoFieldNote = note;
                const auto front = platform::service<Workspace>().frontmostApplication();
                const QString bundle = front && !front->bundleIdentifier.isEmpty() ? front->bundleIdentifier
                                                                                   : QStringLiteral("?");
                dictationPathLog().notice(u"edit watch: %1 (front=%2)", {pub(note), pub(bundle)});
            }
        }
    }
    // Read before the observation, which may anchor the watch or end it altogether.
    const bool wasUnanchored = !s.watch->isAnchored();
    // The order matters: the field is read only with the permission granted and an element in
    // hand. Any of the three failing counts as one miss.
    if (!m_services.target->isTrusted() || !element || !observeDictationEdits(element)) {
        ++s.misses;
        // The stored element decides, not the local one: a field found by this poll's search still
        // gets the long limit until the watch is anchored in it.
        const int limit = s.element ? missLimitWithField : missLimitWithoutField;
        if (s.misses > limit) {
            dictationPathLog().notice(u"edit watch: whole field unreadable, ending");
            endDictationEditObservation(true);
        }
        return;
    }
    s.misses = 0;
    // The search ends at the field whose text anchored the watch; from then on only that element
    // is polled, and the short limit applies. The watch is tested again because a finished step
    // has just removed it.
    if (!s.element && s.watch && wasUnanchored && s.watch->isAnchored())
        s.element = element;
}

// Returns whether the field could be read, not whether anything was learned. A watch that finishes
// here still returns true, so the poll does not count a miss.
bool MurnavelController::observeDictationEdits(const AXElementRef& element)
{
    DictationState& s = *m_dictationInsert;
    if (!s.watch)
        return true;
    // A password field is never read: it counts as unreadable.
    if (FocusedAppReader::isSecureTextElement(element)) {
        noteEditWatch(QStringLiteral("password field, not read"));
        return false;
    }
    const std::optional<TypingContext> read =
        m_services.reader ? m_services.reader->readWholeFieldText(element) : std::nullopt;
    if (!read) {
        noteEditWatch(QStringLiteral("whole field unreadable (role=%1)").arg(axRole(element)));
        return false;
    }
    // Placeholder text would otherwise look like content the user had typed, so it is passed on as
    // an empty field.
    const QString text = looksLikeEmptyFieldPlaceholder(read->fullText) ? QString() : read->fullText;
    const QString phaseBefore = s.watch->phase();
    if (!s.watch->isAnchored()) {
        const bool found = text.contains(s.watch->insertedText.trimmed(), Qt::CaseInsensitive);
        noteEditWatch(QStringLiteral("read len=%1 dictation found=%2").arg(text.size()).arg(boolText(found)));
    }
    DictationEditWatch watch = *s.watch;
    const DictationEditWatch::Step step =
        watch.observe(text, read->selectedRange.location, platform::service<Clock>().now());
    // Stored before the switch: the finished case ends the observation, and storing the copy
    // afterwards would bring the ended watch back.
    s.watch = std::move(watch);
    if (const QString phaseAfter = s.watch->phase(); phaseAfter != phaseBefore)
        dictationPathLog().notice(u"edit watch: %1 \u2192 %2", {pub(phaseBefore), pub(phaseAfter)});
    switch (step.kind) {
    case DictationEditWatch::Step::Kind::settled:
        dictationPathLog().notice(u"edit watch: edit settled, %1 correction(s)", {pub(step.corrections.size())});
        // A settled edit does not stop the watch, so later edits of the same insertion can still
        // be learned.
        learnDictationCorrections(step.corrections);
        break;
    case DictationEditWatch::Step::Kind::finished:
        dictationPathLog().notice(u"edit watch: finished, %1 correction(s)", {pub(step.corrections.size())});
        learnDictationCorrections(step.corrections);
        // False, because this step's corrections have just been learned and must not be counted
        // twice.
        endDictationEditObservation(false);
        break;
    case DictationEditWatch::Step::Kind::waiting: break;
    }
    return true;
}

void MurnavelController::noteEditWatch(const QString& note)
{
    if (note == m_dictationInsert->lastNote)
        return;
    m_dictationInsert->lastNote = note;
    dictationPathLog().notice(u"edit watch: %1", {pub(note)});
}

void MurnavelController::learnDictationCorrections(const QList<DictationCorrectionDetector::Correction>& corrections)
{
    if (corrections.isEmpty())
        return;
    // Corrected text is split at white space, so a correction to two words adds two tokens. The
    // tokens of all corrections are recorded in one call, before the pairs are counted one by one.
    QStringList words;
    for (const auto& correction : corrections)
        words += correction.corrected.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    DictationLearner::recordCorrectedTokens(words);
    const auto syncKeyterms = [this](const QString& keyterms) {
        m_preferences->setElevenLabsSTTKeytermsRaw(keyterms);
        m_preferences->persist();
    };
    for (const auto& correction : corrections) {
        // A count of 0 skips the pair entirely: no dictionary word, no rule and no notice. Any
        // other count goes to the vocabulary, which decides from it what to add.
        const qint64 count = DictationLearner::recordCorrectionPair(correction.original, correction.corrected);
        if (count == 0)
            continue;
        const DictationCorrectionOutcome outcome = m_services.vocabulary->learnDictationCorrection(
            correction.original, correction.corrected, int(count), {}, syncKeyterms);
        // The user's own words are logged as priv; only the count and the two flags are pub.
        dictationPathLog().notice(u"learned correction %1 \u2192 %2 x%3 keyterm=%4 rule=%5",
                                  {priv(correction.original), priv(correction.corrected), pub(count),
                                   pub(boolText(outcome.addedKeyterm.has_value())),
                                   pub(boolText(outcome.addedRule.has_value()))});
        const auto notice = LearnedNotice::make(outcome);
        if (notice && m_dictationInsert->services.presentLearnedNotice)
            m_dictationInsert->services.presentLearnedNotice(*notice);
    }
}

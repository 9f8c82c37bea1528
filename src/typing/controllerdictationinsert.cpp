// Dictation polish, formatting and insertion: the polish of a finished transcript, the local
// formatting pipeline, and putting the text into the target field through the first path that
// works (our own text view, the pinned element, the focused element, a paste).
#include "typing/controllerdictationinsert.h"
#include "typing/controllerdictationsession.h"

#include "ai/dictationpolishservice.h"
#include "ai/speculativepolishcache.h"
#include "dictation/dictationlearner.h"
#include "dictation/dictationtext.h"
#include "history/transcriptionhistorystore.h"
#include "history/usageanalyticsstore.h"
#include "platform/clock.h"
#include "platform/defaultsstore.h"
#include "focusedfield/permissionsmanager.h"
#include "platform/log.h"
#include "platform/pasteboard.h"
#include "platform/service.h"
#include "settings/appprofile.h"
#include "settings/codeidentity.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontrollerinput_p.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/replacementruleengine.h"
#include "vocabulary/vocabularystore.h"

#include <QCoreApplication>
#include <QFile>

#include <cmath>

using namespace std::chrono_literals;

namespace {

const Log& dictationPathLog()
{
    static const Log log(u"dictation-path");
    return log;
}

const Log& dictationInsertLog()
{
    static const Log log(u"dictation-insert");
    return log;
}

constexpr QStringView polishTimeoutKey = u"murnavel.dictation.polishTimeout";
constexpr double defaultPolishTimeout = 1.75;

const QString noTargetMessage =
    QStringLiteral("Couldn\u2019t find the text field to insert dictation. Click inside it, then try Dictate again.");
const QString noWritableTargetMessage = QStringLiteral(
    "Could not find a writable text field to insert dictation. Click inside the target field, then try Dictate again.");
const QString insertFailedMessage =
    QStringLiteral("Could not insert dictation. Click inside the target field, then try again.");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

MurnavelController::DictationServices& MurnavelController::dictationServices()
{
    return m_dictationInsert->services;
}

// --- Polish and formatting ------------------------------------------------------------------

QCoro::Task<PolishedDictationTranscript> MurnavelController::polishedTranscriptIfEnabled(QString text, VibeTone vibeTone,
                                                                                   PolishIntensity intensity)
{
    if (m_preferences->polishIntensity() == PolishIntensity::none)
        co_return PolishedDictationTranscript{text, false};
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return PolishedDictationTranscript{text, false};
    QPointer<MurnavelController> self(this);
    const auto started = platform::service<Clock>().monotonic();
    const auto elapsedMs = [started] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(platform::service<Clock>().monotonic()
                                                                            - started)
                          .count());
    };
    std::shared_ptr<SpeculativePolishCache> cache = dictationServices().speculativePolish;
    std::shared_ptr<DictationPolishService> polisher = dictationServices().dictationPolish;
    int primes = 0;
    if (cache) {
        const auto taken = co_await cache->take(trimmed);
        primes = taken.second;
        if (taken.first) {
            const QString result = *taken.first;
            dictationPathLog().notice(u"dictation POLISH (blocking, SPECULATIVE HIT, %1 primed) \u2014 %2ms, %3 \u2192 %4 chars",
                                      {pub(primes), pub(elapsedMs()), pub(trimmed.size()), pub(result.size())});
            co_return PolishedDictationTranscript{result, true};
        }
    }
    if (!self || !polisher)
        co_return PolishedDictationTranscript{text, false};
    const QStringList vocabulary =
        m_preferences->elevenLabsSTTRequestOptions([this](int limit) { return m_services.vocabulary->biasedDictationTerms(limit); })
            .keyterms;
    const std::optional<QString> polished =
        co_await polisher->polish(trimmed, DictationSession::tuningSeconds(polishTimeoutKey, defaultPolishTimeout), vocabulary, vibeTone, intensity);
    if (polished) {
        const QString result = *polished;
        dictationPathLog().notice(u"dictation POLISH (blocking, miss, %1 primed) \u2014 %2ms, %3 \u2192 %4 chars",
                                  {pub(primes), pub(elapsedMs()), pub(trimmed.size()), pub(result.size())});
        co_return PolishedDictationTranscript{result, true};
    }
    dictationPathLog().info(u"dictation polish skipped/failed; using raw transcript (%1 primed)", {pub(primes)});
    co_return PolishedDictationTranscript{text, false};
}

bool MurnavelController::isEnglishOrAutoLanguageCode(const QString& code)
{
    return DictationText::isEnglishOrAutoLanguageCode(code);
}

std::optional<QString> MurnavelController::formatDictationForInsertion(const QString& text, bool capitalize,
                                                                       const QString& precedingText)
{
    DictationText::FormatSteps steps;
    steps.english = isEnglishOrAutoLanguageCode(m_preferences->elevenLabsSTTLanguageCode());
    steps.removeFillers = m_preferences->polishIntensity() != PolishIntensity::none;
    steps.applyReplacementRules = [this](const QString& t) {
        return ReplacementRuleEngine::apply(t, m_services.vocabulary->dictationReplacementRules());
    };
    steps.applyInserts = [this](const QString& t) { return m_services.inserts->applyDictation(t); };
    return DictationText::format(text, capitalize, precedingText, steps);
}

QString MurnavelController::dictationPrecedingText(const std::optional<TypingContextPair>& pin)
{
    if (pin && !pin->context.fullText.isEmpty())
        return DictationText::textBeforeSelection(pin->context);
    if (!pin) {
        const auto& services = dictationServices();
        QObject* own = services.dictationOwnTextTarget ? services.dictationOwnTextTarget() : nullptr;
        if (own && services.ownTextBeforeSelection) {
            if (auto text = services.ownTextBeforeSelection(own))
                return *text;
        }
    }
    return m_localPredictionContextText;
}

QString MurnavelController::dictationPasteText(const QString& text, const std::optional<TypingContextPair>& pin)
{
    return DictationText::pasteText(text, pin ? std::optional(pin->context) : std::nullopt,
                                    m_localPredictionContextText);
}

// --- Small helpers ----------------------------------------------------------------------------

void MurnavelController::setDictationInsertDebug(const QString& message)
{
    m_dictationInsert->lastInsertDebug = message;
    dictationInsertLog().debug(u"[dictation] %1", {pub(message)});
}

const QString& MurnavelController::lastDictationInsertDebug() const
{
    return m_dictationInsert->lastInsertDebug;
}

QString MurnavelController::accessibilityStaleHelp()
{
    // The Linux counterpart of the grant: the session's accessibility bus (AT-SPI) must be on,
    // and the application typed into must have joined it.
    return QStringLiteral(
               "The desktop still reports accessibility as off for this session, or its calls fail, so "
               "Murnavel cannot read or type into other applications.\n\nThis running build:\n")
        + QCoreApplication::applicationFilePath() + QStringLiteral("\n\n") + CodeIdentity::signingSummaryForDiagnostics()
        + QStringLiteral(
              "\n\nTry this order:\n1) Tap \u201cRecheck permission\u201d: Murnavel switches the session's accessibility "
              "bus on.\n2) Check that at-spi2-core is installed and the session bus runs "
              "(/usr/libexec/at-spi-bus-launcher).\n3) Or switch it on yourself:\n   gsettings set "
              "org.gnome.desktop.interface toolkit-accessibility true\n4) Restart the application you type into, so "
              "that it joins the accessibility bus, then tap \u201cRecheck permission\u201d.");
}

bool MurnavelController::looksLikeEmptyFieldPlaceholder(const QString& value)
{
    if (looksLikeKeyboardShortcutHint(value))
        return true;
    const QString trimmed = value.trimmed();
    return trimmed.size() <= 60 && trimmed.endsWith(QChar(0x2026)) && !trimmed.contains(u'\n')
        && !trimmed.contains(u'\r');
}

QString MurnavelController::axRole(const AXElementRef& element)
{
    if (!element)
        return QStringLiteral("?");
    const QString role = element->role();
    return role.isEmpty() ? QStringLiteral("?") : role;
}

// --- History ------------------------------------------------------------------------------------

std::optional<TranscriptionRecord> MurnavelController::recordDictationHistory(const DictationHistoryEntry& entry)
{
    const QString finalText = entry.finalText.trimmed();
    if (finalText.isEmpty() && !entry.failureReason)
        return std::nullopt;
    auto& services = dictationServices();
    TranscriptionHistoryStore& history = services.history ? *services.history
        : m_input->services.transcriptions                ? *m_input->services.transcriptions
                                                          : TranscriptionHistoryStore::shared();
    TranscriptionRecord record;
    record.id = QUuid::createUuid();
    if (entry.audioFileURL)
        record.audioFilename = history.archiveAudio(*entry.audioFileURL, record.id);
    // A failure without words is kept for its recording alone.
    if (finalText.isEmpty() && !record.audioFilename)
        return std::nullopt;
    record.createdAt = entry.createdAt.value_or(platform::service<Clock>().now());
    record.finalText = finalText;
    record.rawText = entry.rawText.trimmed();
    const std::optional<QString> bundleID =
        entry.targetBundleID.isEmpty() ? std::nullopt : std::optional(entry.targetBundleID);
    record.appDisplayName = services.transcriptTargetName ? services.transcriptTargetName(bundleID)
                                                          : entry.targetBundleID;
    record.durationSeconds = entry.speakingSeconds;
    record.source = entry.source;
    record.failureReason = entry.failureReason;
    auto records = history.records();
    // Newest first: a record dated earlier (a recording found after a restart) goes after the
    // newer ones.
    const auto at = !entry.createdAt ? records.begin()
                                     : std::find_if(records.begin(), records.end(), [&record](const TranscriptionRecord& r) {
                                           return r.createdAt <= record.createdAt;
                                       });
    records.insert(at, record);
    history.setRecords(records);
    history.pruneOverflow();
    if (!entry.failureReason)
        history.purgeExpiredAudio();   // the retention sweep follows successful dictations
    history.schedulePersist();
    return record;
}

// --- Insertion ----------------------------------------------------------------------------------

std::optional<QUuid> MurnavelController::applyDictationTranscript(const DictationTranscriptInsertion& request)
{
    if (request.text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<QString> formattedResult =
        formatDictationForInsertion(request.text, request.capitalize, request.precedingText.value_or(QString()));
    if (!formattedResult)
        return std::nullopt;
    const QString formatted = *formattedResult;
    auto& services = dictationServices();
    const std::optional<TypingContextPair>& pin = request.preferredPin;
    const AXElementRef pinnedElement = pin ? pin->element : nullptr;

    beginDictationEditObservation(formatted, pinnedElement);

    const qint64 wordCount = DictationText::wordCount(formatted);
    const qint64 characterCount = formatted.size();
    std::optional<qint32> pinnedPID = pinnedElement ? pinnedElement->processID() : std::nullopt;
    std::optional<LiveField> pinnedField;
    if (pinnedElement) {
        pinnedField.emplace();
        pinnedField->processID = pinnedPID;
    }
    const QString bundleID = resolvedTypingTargetBundleID(pinnedField);
    const auto profile = AppProfile::profile(bundleID);
    const bool axResistant = profile && profile->insertionMethod != InsertionMethod::standard;

    const std::optional<TranscriptionRecord> record = recordDictationHistory(
        {formatted, request.rawText, bundleID, request.speakingSeconds, request.audioFileURL, request.source, {}});
    const std::optional<QUuid> recordID = record ? std::optional(record->id) : std::nullopt;
    if (request.audioFileURL)
        QFile::remove(*request.audioFileURL);

    bool refusedForSecureField = false;
    const auto insert = [&] {
        const auto succeed = [&](const QString& debug, bool noteFunctional) {
            setLastError(std::nullopt);
            if (noteFunctional && services.permissions)
                services.permissions->noteAccessibilityFunctional(true);
            if (services.recordDictationInsertedStep)
                services.recordDictationInsertedStep();
            m_services.usage->recordDictation(std::nullopt, wordCount, characterCount, request.speakingSeconds);
            setDictationInsertDebug(debug);
        };
        const auto refuseSecure = [&] {
            if (services.presentDictationFailure)
                services.presentDictationFailure(
                    DictationFailure(DictationFailureKind::passwordField, false, false, DictationEngine::assemblyAI),
                    std::nullopt);
            setDictationInsertDebug(QStringLiteral("dictation insert path: refused (password field)"));
            refusedForSecureField = true;
        };
        // The accessibility write; the attribute label on success.
        const auto axReplace = [&](const TypingContext& context, const AXElementRef& element) -> std::optional<QString> {
            if (axResistant || !m_services.reader || !element)
                return std::nullopt;
            const auto [replaceContext, replacement] = dictationReplaceContext(context, formatted);
            if (m_services.reader->replaceTextPlainTextOnly(element, replaceContext, replacement))
                return std::nullopt;
            return QStringLiteral("selectedTextAttribute");
        };

        // Our own text view.
        if (QObject* own = request.ownTextTarget.data(); own && services.insertIntoOwnTextView
            && services.insertIntoOwnTextView(own, formatted)) {
            succeed(QStringLiteral("dictation insert path: Murnavel window"), false);
            return;
        }

        // The pinned element.
        if (pin && pinnedElement) {
            if (FocusedAppReader::isSecureTextElement(pinnedElement))
                return refuseSecure();
            if (const auto label = axReplace(pin->context, pinnedElement)) {
                succeed(QStringLiteral("dictation insert path: pinned AX target (%1)").arg(*label), true);
                return;
            }
        }

        // The focused element.
        const bool trusted = m_services.target->isTrusted();
        std::optional<TypingContextPair> focused;
        if (m_services.reader) {
            auto read = m_services.reader->bestTypingContextPair();
            if (auto* pair = std::get_if<TypingContextPair>(&read))
                focused = *pair;
        }
        if (focused) {
            if (secureEventInput() || FocusedAppReader::isSecureTextElement(focused->element))
                return refuseSecure();
            if (const auto label = axReplace(focused->context, focused->element)) {
                beginDictationEditObservation(formatted, focused->element);
                succeed(QStringLiteral("dictation insert path: live AX target (%1)").arg(*label), true);
                return;
            }
        }

        // No target at all.
        if (bundleID.isEmpty() && trusted) {
            const bool functional = services.permissions ? services.permissions->probeAccessibilityFunctional() : true;
            if (services.permissions)
                services.permissions->noteAccessibilityFunctional(functional);
            setLastError(functional ? noTargetMessage : accessibilityStaleHelp());
            setDictationInsertDebug(
                QStringLiteral("dictation insert path: failed (unresolved target, functional=%1)").arg(boolText(functional)));
            return;
        }

        if (secureEventInput())
            return refuseSecure();

        // The element that has the focus just before the paste.
        Accessibility& ax = platform::service<Accessibility>();
        AXElementRef now;
        if (pinnedPID) {
            if (const AXElementRef app = ax.applicationElement(*pinnedPID))
                now = app->focusedUIElement();
        } else if (const AXElementRef app = ax.focusedApplication();
                   app && app->processID() && *app->processID() != ax.ownProcessID()) {
            now = app->focusedUIElement();
        }
        if (!now)
            now = ax.systemWideFocusedElement();
        if (now && FocusedAppReader::isSecureTextElement(now))
            return refuseSecure();

        // The paste.
        const QString pasteText = dictationPasteText(formatted, pin);
        if (trusted && !pasteText.isEmpty()) {
            std::optional<LiveField> pasteTarget;
            if (pinnedPID) {
                pasteTarget.emplace();
                pasteTarget->processID = pinnedPID;
            }
            if (pasteIntoTypingTarget(pasteText, std::nullopt, pasteTarget, axResistant)) {
                succeed(QStringLiteral("dictation insert path: plain paste fallback (axResistant=%1)")
                                   .arg(boolText(axResistant)),
                               true);
                return;
            }
        }

        // Nothing writable.
        if (request.pinWasUnavailableAtStart) {
            setLastError(noWritableTargetMessage);
            setDictationInsertDebug(QStringLiteral("dictation insert path: failed (no writable target)"));
        } else {
            setLastError(insertFailedMessage);
            setDictationInsertDebug(QStringLiteral("dictation insert path: failed (insert error)"));
        }
    };
    insert();
    // What is learned from the dictated text stays out of password fields.
    if (!refusedForSecureField && DictationLearner::learningEnabled())
        DictationLearner::ingest(formatted, 1);
    return recordID;
}

/*
 * Runs a saved recording through transcription again and rewrites the texts of its history record.
 * retryTranscript finds the record and its audio, builds a request from the current settings,
 * awaits TranscriptionDispatch, then applies the replacement rules and the inserts. The history
 * update is the last step, so leaving earlier keeps the record as it was.
 */
#include "transcription/transcriptionretryservice.h"

#include "history/transcriptionhistorystore.h"
#include "settings/userpreferences.h"
#include "transcription/transcriptiondispatch.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/replacementruleengine.h"
#include "vocabulary/vocabularystore.h"

#include <QPointer>

QString TranscriptionRetryError::description() const
{
    switch (m_kind) {
    case Kind::transcription: return m_failure.detail;
    case Kind::missingAudio: return QStringLiteral("No saved audio for this transcript.");
    case Kind::missingRecord: return QStringLiteral("This transcript could not be found.");
    case Kind::emptyTranscript: break;
    }
    return QStringLiteral("Transcription returned no text.");
}

namespace TranscriptionRetryService {

QCoro::Task<> retryTranscript(QUuid id, const UserPreferences& preferences, Stores stores, CancelToken cancel)
{
    // A store may be destroyed while the coroutine is suspended; QPointer then turns null, which
    // is checked after the wait.
    const QPointer<TranscriptionHistoryStore> history = stores.history ? stores.history : &TranscriptionHistoryStore::shared();
    const QPointer<VocabularyStore> vocabulary = stores.vocabulary ? stores.vocabulary : &VocabularyStore::shared();
    const QPointer<InsertsStore> inserts = stores.inserts ? stores.inserts : &InsertsStore::shared();

    // This reference and the iterator are used only before the suspension. The later update goes
    // by id, since the list may have changed by then.
    const auto& records = history->records();
    const auto record = std::find_if(records.begin(), records.end(), [&id](const auto& r) { return r.id == id; });
    if (record == records.end())
        throw TranscriptionRetryError(TranscriptionRetryError::Kind::missingRecord);
    const std::optional<QString> audio = history->audioPath(*record);
    if (!audio)
        throw TranscriptionRetryError(TranscriptionRetryError::Kind::missingAudio);

    TranscriptionDispatch::Request request;
    request.recording = *audio;
    request.engine = DictationEngines::current();
    // Reads of preferences belong above the co_await: the coroutine frame keeps only the
    // reference, not the object.
    request.elevenLabsOptions =
        preferences.elevenLabsSTTRequestOptions([vocabulary](int limit) { return vocabulary->biasedDictationTerms(limit); });
    request.assemblyAIRedactPII = preferences.assemblyAIRedactPII();
    request.assemblyAIKeepFillerWords = preferences.polishIntensity() == PolishIntensity::none;
    request.cancel = cancel;
    // Kept separately because request is moved away below. After a failed fallback it still
    // matches the AssemblyAI error that dispatch rethrows.
    const DictationEngine engine = request.engine;

    QString transcript;
    std::exception_ptr failure;
    try {
        transcript = co_await TranscriptionDispatch::transcribeBatch(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The retry leaves the saved recording where it is: no hint to retry from History.
        throw TranscriptionRetryError(DictationFailure(DictationFailure::classify(failure), false,
                                                       TranscriptionDispatch::usingPersonalKey(engine), engine));
    }
    const QString raw = transcript.trimmed();
    if (raw.isEmpty())
        throw TranscriptionRetryError(TranscriptionRetryError::Kind::emptyTranscript);
    // A store lost during the wait ends the retry here, before any of the three is dereferenced.
    if (!history || !vocabulary || !inserts)
        throw TranscriptionRetryError(TranscriptionRetryError::Kind::missingRecord);
    // The rules run first and the inserts work on their result; raw stays the trimmed transcript
    // without either.
    const QString replaced = ReplacementRuleEngine::apply(raw, vocabulary->dictationReplacementRules());
    const QString final = inserts->applyDictation(replaced);
    history->updateTranscript(id, raw, final);
}

} // namespace TranscriptionRetryService

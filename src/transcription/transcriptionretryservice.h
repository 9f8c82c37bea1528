#pragma once

#include "transcription/canceltoken.h"
#include "transcription/dictationfailure.h"

#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <exception>

class InsertsStore;
class TranscriptionHistoryStore;
class UserPreferences;
class VocabularyStore;

// Why a retry of a saved recording failed; the description is what the user reads.
class TranscriptionRetryError : public std::exception
{
public:
    enum class Kind { transcription, missingAudio, missingRecord, emptyTranscript };

    explicit TranscriptionRetryError(Kind kind) : m_kind(kind) {}
    explicit TranscriptionRetryError(DictationFailure failure)
        : m_kind(Kind::transcription), m_failure(std::move(failure)) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    // Set for `transcription`.
    [[nodiscard]] const DictationFailure& failure() const { return m_failure; }
    [[nodiscard]] QString description() const;
    [[nodiscard]] const char* what() const noexcept override { return "transcript retry failed"; }

private:
    Kind m_kind;
    DictationFailure m_failure;
};

// Transcribes the saved recording of one history record again with the engine current now and
// writes the new texts into that record. Main thread. Nothing changes unless it succeeds.
namespace TranscriptionRetryService {

// Null members: the process's shared stores.
struct Stores
{
    TranscriptionHistoryStore* history = nullptr;
    VocabularyStore* vocabulary = nullptr;
    InsertsStore* inserts = nullptr;
};

// Throws only TranscriptionRetryError. `preferences` is read before the first suspension.
QCoro::Task<> retryTranscript(QUuid id, const UserPreferences& preferences, Stores stores = {},
                              CancelToken cancel = {});

} // namespace TranscriptionRetryService

#pragma once

#include "transcription/batchroutes.h"
#include "transcription/canceltoken.h"
#include "settings/elevenlabssttrequestoptions.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

// One recording to text through ElevenLabs' speech-to-text upload: with the user's key
// (MURNAVEL_ELEVENLABS_KEY, ELEVENLABS_API_KEY) straight to ElevenLabs, then, after that key was
// rejected or is out of credits, or without a key, through the proxy's "/v1/transcribe".
namespace ElevenLabsSpeechTranscriber {

inline constexpr char modelID[] = "scribe_v2";

// The direct endpoint: the ElevenLabs base with "/v1/speech-to-text".
[[nodiscard]] QUrl endpoint();

// Returns the trimmed, non-empty transcript. Throws ElevenLabsSpeechTranscriberError,
// URLError, MalformedResponseError or RecordingReadError.
QCoro::Task<QString> transcribeBatch(QString recording, ElevenLabsSTTRequestOptions options,
                                     AttemptCallback onAttempt = {}, FailureCallback onFailure = {},
                                     CancelToken cancel = {});

// Vocabulary made fit to send as key terms: brackets and backslashes removed, one line, single
// blanks, at most 50 characters and 5 words, the first spelling of a word kept.
[[nodiscard]] QStringList sanitizeKeyterms(const QStringList& terms);

// The form both routes send (exposed for the proxy-route tests).
struct Form
{
    QByteArray body;
    QByteArray contentType;
};
[[nodiscard]] Form makeMultipartBody(const QString& recording, const ElevenLabsSTTRequestOptions& options);

} // namespace ElevenLabsSpeechTranscriber

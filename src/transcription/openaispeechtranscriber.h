#pragma once

#include "transcription/batchroutes.h"
#include "transcription/canceltoken.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

// A provider of the OpenAI-compatible audio transcription API.
struct OpenAISTTProvider
{
    QString displayName;
    QUrl endpoint;
    QString model;
    std::function<std::optional<QString>()> resolveKey;
    std::optional<QUrl> proxyURL;   // none: the provider has no proxy route

    [[nodiscard]] static OpenAISTTProvider groq();
    [[nodiscard]] static OpenAISTTProvider deepInfra();
};

struct OpenAISTTRequestOptions
{
    std::optional<QString> languageCode;   // an ISO 639-1 code; sent when present and not empty
    QStringList keyterms;                  // turned into the Whisper prompt
    bool downsampleUpload16kMono = true;
};

// One recording to text through an OpenAI-compatible provider (Groq, DeepInfra): with the
// user's key, then the provider's proxy route when it has one. Same attempts and deadline as
// the ElevenLabs upload.
namespace OpenAISpeechTranscriber {

// Throws OpenAISpeechTranscriberError, URLError, MalformedResponseError or RecordingReadError.
QCoro::Task<QString> transcribeBatch(QString recording, OpenAISTTProvider provider, OpenAISTTRequestOptions options,
                                     AttemptCallback onAttempt = {}, FailureCallback onFailure = {},
                                     CancelToken cancel = {});

} // namespace OpenAISpeechTranscriber

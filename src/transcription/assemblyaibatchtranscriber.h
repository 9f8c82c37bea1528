#pragma once

#include "transcription/canceltoken.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <array>
#include <optional>

// One recording to text through AssemblyAI's v2 batch API: upload, create a transcript job,
// poll it, then delete it (detached, tracked by PendingCleanups). With the user's key
// (MURNAVEL_ASSEMBLYAI_KEY, ASSEMBLYAI_API_KEY) every request goes to AssemblyAI; without one
// every request goes to the proxy's four "/v1/transcribe-assemblyai/..." routes.
namespace AssemblyAIBatchTranscriber {

// The service refuses a job that names no model; the first one it offers is used.
inline constexpr std::array<const char16_t*, 2> speechModels{u"universal-3-pro", u"universal-2"};

struct Options
{
    std::optional<QString> languageCode;   // an ISO 639-1 code; sent when present and not empty
    QStringList keyterms;                  // sent as "keyterms_prompt", cleaned
    bool redactPII = false;
    bool keepFillerWords = false;
};

struct Timing
{
    double uploadDeadlineSeconds = 15;
    double createDeadlineSeconds = 15;
    double pollRequestDeadlineSeconds = 15;
    double pollTimeoutSeconds = 60;
    double pollIntervalSeconds = 1.5;
};

[[nodiscard]] QUrl uploadURL();
[[nodiscard]] QUrl transcriptURL();

// The creation object of a job (also what the proxy's create route takes).
[[nodiscard]] QJsonObject creationBody(const QString& audioURL, const Options& options);

// Returns the trimmed, non-empty transcript. Throws AssemblyAIBatchTranscriberError, URLError,
// MalformedResponseError or RecordingReadError.
QCoro::Task<QString> transcribeBatch(QString recording, Options options, Timing timing, CancelToken cancel = {});

} // namespace AssemblyAIBatchTranscriber

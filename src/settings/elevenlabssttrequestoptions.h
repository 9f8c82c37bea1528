#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The options of one ElevenLabs speech-to-text request, shared by the batch and the realtime
// transcriber. Optional texts are sent only when present and not empty.
struct ElevenLabsSTTRequestOptions
{
    std::optional<QString> languageCode;
    bool diarize = false;
    std::optional<QString> timestampsGranularity;
    QStringList keyterms;
    std::optional<QString> entityDetection;
    // false asks the service not to keep the request (enable_logging=false).
    bool enableLogging = true;
    // Convert the recording to 16 kHz mono before uploading it.
    bool downsampleUpload16kMono = true;

    friend bool operator==(const ElevenLabsSTTRequestOptions&, const ElevenLabsSTTRequestOptions&) = default;
};

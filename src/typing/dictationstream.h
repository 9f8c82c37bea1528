#pragma once

#include "platform/audiobuffer.h"
#include "settings/preferenceenums.h"
#include "transcription/dictationengine.h"
#include "settings/elevenlabssttrequestoptions.h"
#include "transcription/realtimetranscriber.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The realtime stream of one dictation as the session drives it: the AssemblyAI or ElevenLabs
// transcriber behind one face, so the session (and its tests) need not know which. The
// buffers arrive on the capture thread; everything else on the main thread.
class DictationStream
{
public:
    enum class Kind { assemblyAI, elevenLabs };

    struct Credential
    {
        enum class Type { apiKey, token, cloudRelay };
        Type type = Type::apiKey;
        QString value;   // the key, the single-use token or the ID token
    };
    // Everything either transcriber may want; each takes its own part.
    struct ConnectOptions
    {
        std::optional<QString> keytermsPrompt;
        AssemblyAIVoiceFocusMode voiceFocus = AssemblyAIVoiceFocusMode::off;
        double voiceFocusThreshold = 0;
        bool redactPII = false;
        ElevenLabsSTTRequestOptions requestOptions;
    };

    virtual ~DictationStream() = default;

    [[nodiscard]] virtual Kind kind() const = 0;
    // A relay credential is refused by a stream that cannot use it (ElevenLabs).
    virtual void connect(const Credential& credential, const ConnectOptions& options) = 0;
    virtual void appendBuffer(const AudioBuffer& buffer) = 0;
    virtual QCoro::Task<RealtimeOutcome> finish(double timeoutSeconds) = 0;
    virtual void cancel() = 0;
    // The committed text so far, read under the transcriber's lock.
    [[nodiscard]] virtual QString committedText() const = 0;
    [[nodiscard]] virtual bool sessionStarted() const = 0;
    virtual void setOnCommittedTextChanged(std::function<void(const QString&)> callback) = 0;

    // The model name in the result log line.
    [[nodiscard]] QString modelName() const
    {
        return kind() == Kind::assemblyAI ? QStringLiteral("universal-streaming") : QStringLiteral("scribe_v2_realtime");
    }
    [[nodiscard]] QString engineLabel() const
    {
        return DictationEngines::label(kind() == Kind::assemblyAI ? DictationEngine::assemblyAI
                                                                  : DictationEngine::elevenLabs);
    }

    // The real transcriber of the engine; none for the batch-only engines.
    [[nodiscard]] static std::shared_ptr<DictationStream> make(DictationEngine engine);
};

#include "typing/dictationstream.h"

#include "transcription/realtimedictationstream.h"

namespace {

class TranscriberStream final : public DictationStream
{
public:
    explicit TranscriberStream(RealtimeDictationStream stream) : m_stream(std::move(stream)) {}

    Kind kind() const override { return m_stream.assemblyAITranscriber() ? Kind::assemblyAI : Kind::elevenLabs; }

    void connect(const Credential& credential, const ConnectOptions& options) override
    {
        using Type = Credential::Type;
        // A token that arrives after the dictation dropped its stream opens nothing.
        if (m_cancelled)
            return;
        if (const auto* aai = m_stream.assemblyAITranscriber()) {
            AssemblyAIRealtimeTranscriber::Auth auth;
            switch (credential.type) {
            case Type::apiKey: auth = AssemblyAIRealtimeTranscriber::ApiKey{credential.value}; break;
            case Type::token: auth = AssemblyAIRealtimeTranscriber::Token{credential.value}; break;
            case Type::cloudRelay: auth = AssemblyAIRealtimeTranscriber::CloudRelay{credential.value}; break;
            }
            (*aai)->connect(auth, options.keytermsPrompt, options.voiceFocus, options.voiceFocusThreshold,
                            options.redactPII);
            return;
        }
        const auto* eleven = m_stream.elevenLabsTranscriber();
        if (credential.type == Type::cloudRelay) {
            (*eleven)->cancel();
            return;
        }
        ElevenLabsRealtimeTranscriber::Auth auth;
        if (credential.type == Type::apiKey)
            auth = ElevenLabsRealtimeTranscriber::ApiKey{credential.value};
        else
            auth = ElevenLabsRealtimeTranscriber::Token{credential.value};
        (*eleven)->connect(auth, options.requestOptions);
    }

    void appendBuffer(const AudioBuffer& buffer) override { m_stream.appendBuffer(buffer); }
    QCoro::Task<RealtimeOutcome> finish(double timeoutSeconds) override { return m_stream.finish(timeoutSeconds); }
    void cancel() override
    {
        m_cancelled = true;
        m_stream.cancel();
    }
    QString committedText() const override { return m_stream.base().joinedTranscript(); }
    bool sessionStarted() const override { return m_stream.base().sessionStarted(); }
    void setOnCommittedTextChanged(std::function<void(const QString&)> callback) override
    {
        m_stream.base().setOnCommittedTextChanged(std::move(callback));
    }

private:
    RealtimeDictationStream m_stream;
    bool m_cancelled = false;   // main thread only
};

} // namespace

std::shared_ptr<DictationStream> DictationStream::make(DictationEngine engine)
{
    switch (engine) {
    case DictationEngine::assemblyAI:
        return std::make_shared<TranscriberStream>(
            RealtimeDictationStream::assemblyAI(AssemblyAIRealtimeTranscriber::make()));
    case DictationEngine::elevenLabs:
        return std::make_shared<TranscriberStream>(
            RealtimeDictationStream::elevenLabs(ElevenLabsRealtimeTranscriber::make()));
    case DictationEngine::groq:
    case DictationEngine::deepinfra:
        break;
    }
    return nullptr;
}

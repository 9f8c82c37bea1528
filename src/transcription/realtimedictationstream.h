#pragma once

#include "transcription/assemblyairealtimetranscriber.h"
#include "transcription/elevenlabsrealtimetranscriber.h"

#include <variant>

// The realtime transcriber of one dictation: copies share the transcriber. The session makes
// one per dictation (cancelling the one before), connects it, feeds it every microphone
// buffer from the capture thread and finishes it on release.
class RealtimeDictationStream
{
public:
    using Outcome = RealtimeOutcome;

    static RealtimeDictationStream elevenLabs(std::shared_ptr<ElevenLabsRealtimeTranscriber> transcriber)
    {
        return RealtimeDictationStream(std::move(transcriber));
    }
    static RealtimeDictationStream assemblyAI(std::shared_ptr<AssemblyAIRealtimeTranscriber> transcriber)
    {
        return RealtimeDictationStream(std::move(transcriber));
    }

    void appendBuffer(const AudioBuffer& buffer) const { base().appendBuffer(buffer); }
    [[nodiscard]] QCoro::Task<Outcome> finish(double timeoutSeconds) const { return base().finish(timeoutSeconds); }
    void cancel() const { base().cancel(); }

    [[nodiscard]] const std::shared_ptr<ElevenLabsRealtimeTranscriber>* elevenLabsTranscriber() const
    {
        return std::get_if<std::shared_ptr<ElevenLabsRealtimeTranscriber>>(&m_transcriber);
    }
    [[nodiscard]] const std::shared_ptr<AssemblyAIRealtimeTranscriber>* assemblyAITranscriber() const
    {
        return std::get_if<std::shared_ptr<AssemblyAIRealtimeTranscriber>>(&m_transcriber);
    }
    [[nodiscard]] RealtimeTranscriber& base() const
    {
        return *std::visit([](const auto& t) -> RealtimeTranscriber* { return t.get(); }, m_transcriber);
    }
    // The same transcriber (late answers are discarded by identity).
    friend bool operator==(const RealtimeDictationStream& a, const RealtimeDictationStream& b)
    {
        return &a.base() == &b.base();
    }

private:
    template <class T>
    explicit RealtimeDictationStream(std::shared_ptr<T> transcriber) : m_transcriber(std::move(transcriber))
    {
    }

    std::variant<std::shared_ptr<ElevenLabsRealtimeTranscriber>, std::shared_ptr<AssemblyAIRealtimeTranscriber>> m_transcriber;
};

#pragma once

#include <QString>

#include <functional>
#include <optional>

// The system's on-device language model: one session, created on first use and kept for the
// process, that answers a prompt with generated text.
//
// Where the system has no such model (Linux today) isAvailable() is false and every request
// fails at once. Requests may overlap; answers come back on the main thread.
class OnDeviceLanguageModel
{
public:
    struct GenerationOptions
    {
        bool greedy = true;
        double temperature = 0.2;
        int maximumResponseTokens = 30;
        friend bool operator==(const GenerationOptions&, const GenerationOptions&) = default;
    };

    virtual ~OnDeviceLanguageModel() = default;

    [[nodiscard]] virtual bool isAvailable() const = 0;
    // Sends `prompt` on the model's session; `reply` gets the response text, or nothing when
    // the request failed. Called exactly once, on the main thread, never from inside respond().
    virtual void respond(const QString& prompt, const GenerationOptions& options,
                         std::function<void(std::optional<QString>)> reply) = 0;
};

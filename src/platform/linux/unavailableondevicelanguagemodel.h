#pragma once

#include "platform/ondevicelanguagemodel.h"

// Linux has no system language model: never available, every request fails.
class UnavailableOnDeviceLanguageModel : public OnDeviceLanguageModel
{
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    void respond(const QString& prompt, const GenerationOptions& options,
                 std::function<void(std::optional<QString>)> reply) override;
};

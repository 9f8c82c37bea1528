#pragma once

#include "platform/securerandom.h"

// The kernel's generator through getrandom(2); no fallback to a weaker source.
class GetrandomSource : public SecureRandom
{
public:
    [[nodiscard]] std::optional<QByteArray> bytes(int count) override;
};

#pragma once

#include "platform/securerandom.h"

#include <QRandomGenerator>

// Random bytes from a seeded generator, or a generator that fails when told to.
class FakeSecureRandom : public SecureRandom
{
public:
    [[nodiscard]] std::optional<QByteArray> bytes(int count) override
    {
        if (m_failing)
            return std::nullopt;
        QByteArray out(count, '\0');
        for (char& c : out)
            c = char(m_generator.bounded(256));
        return out;
    }

    void setFailing(bool failing) { m_failing = failing; }

private:
    QRandomGenerator m_generator{42};
    bool m_failing = false;
};

#pragma once

#include "platform/ondevicelanguagemodel.h"

#include <QList>
#include <QStringList>

// A language model the test answers by hand: requests wait until answer() or fail().
class FakeOnDeviceLanguageModel : public OnDeviceLanguageModel
{
public:
    explicit FakeOnDeviceLanguageModel(bool available = true) : m_available(available) {}

    [[nodiscard]] bool isAvailable() const override { return m_available; }
    void setAvailable(bool available) { m_available = available; }
    void respond(const QString& prompt, const GenerationOptions& options,
                 std::function<void(std::optional<QString>)> reply) override;

    [[nodiscard]] QStringList pendingPrompts() const;
    [[nodiscard]] const QList<GenerationOptions>& receivedOptions() const { return m_options; }
    [[nodiscard]] int requestCount() const { return m_requests; }
    // Answers (or fails) the oldest pending request; false when none is pending.
    bool answer(const QString& text);
    bool fail();

private:
    bool finish(std::optional<QString> text);

    bool m_available;
    int m_requests = 0;
    QList<GenerationOptions> m_options;
    QList<QPair<QString, std::function<void(std::optional<QString>)>>> m_pending;
};

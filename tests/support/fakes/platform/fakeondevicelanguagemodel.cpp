/*
 * Queues each prompt with its reply callback and settles requests oldest first, with a text from
 * answer() or nullopt from fail().
 */
#include "support/fakes/platform/fakeondevicelanguagemodel.h"

void FakeOnDeviceLanguageModel::respond(const QString& prompt, const GenerationOptions& options,
                                        std::function<void(std::optional<QString>)> reply)
{
    ++m_requests;
    m_options.append(options);
    m_pending.append({prompt, std::move(reply)});
}

QStringList FakeOnDeviceLanguageModel::pendingPrompts() const
{
    QStringList prompts;
    for (const auto& pending : m_pending)
        prompts.append(pending.first);
    return prompts;
}

bool FakeOnDeviceLanguageModel::answer(const QString& text)
{
    return finish(text);
}

bool FakeOnDeviceLanguageModel::fail()
{
    return finish(std::nullopt);
}

bool FakeOnDeviceLanguageModel::finish(std::optional<QString> text)
{
    if (m_pending.isEmpty())
        return false;
    // The request leaves the queue before its callback runs, so a callback may call respond()
    // again without disturbing the list.
    auto reply = m_pending.takeFirst().second;
    reply(std::move(text));
    return true;
}

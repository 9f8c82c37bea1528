/*
 * Posts funnel steps and remembers the accepted ones in the defaults store. A step passes two
 * filters, the stored list and the in-flight set, before a detached coroutine sends it; only an
 * accepted step is stored, so a refused one can be sent again by a later record().
 */
#include "account/signinfunnel.h"

#include "account/cloudclient.h"
#include "account/cloudconfig.h"
#include "platform/defaultsstore.h"
#include "platform/service.h"

#include <QCoreApplication>
#include <QPointer>

SignInFunnel::SignInFunnel(DefaultsStore& defaults, Send send, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_send(std::move(send))
{
}

SignInFunnel& SignInFunnel::shared()
{
    static SignInFunnel* funnel = new SignInFunnel(platform::service<DefaultsStore>());
    return *funnel;
}

void SignInFunnel::record(Step step)
{
    const QString raw = toRaw(step);
    if (m_defaults.stringArrayReading(sentKey.toString()).value_or(QStringList()).contains(raw))
        return;
    if (m_inFlight.contains(step))
        return;
    m_inFlight.insert(step);
    // The lambda captures nothing and takes its values as parameters, because those are copied
    // into the coroutine frame. Captures would be gone with the temporary lambda at the first
    // suspension.
    [](QPointer<SignInFunnel> self, Send send, Step step, QString raw) -> QCoro::Task<> {
        const bool accepted = co_await send(raw);
        if (!self)
            co_return;
        // Removed on refusal as well, otherwise the step would stay blocked until the process
        // ends.
        self->m_inFlight.remove(step);
        if (!accepted)
            co_return;
        // Read again: another step may have been acknowledged while this one was posted.
        const QString key = sentKey.toString();
        QStringList sent = self->m_defaults.stringArrayReading(key).value_or(QStringList());
        sent.append(raw);
        self->m_defaults.setValue(key, sent);
    }(this, m_send, step, raw);
}

SignInFunnel::Send SignInFunnel::postingWith(CloudClient& client)
{
    // Holds the client by reference, so the client must outlive the closure and its running posts.
    return [&client](QString rawName) -> QCoro::Task<bool> {
        const QJsonObject payload{{QStringLiteral("step"), rawName},
                                  {QStringLiteral("version"), QCoreApplication::applicationVersion()}};
        try {
            const CloudRawReply reply = co_await client.postJSONObject(CloudConfig::routeURL(u"/v1/funnel"), payload,
                                                                       CloudClient::Seconds(5));
            // Any 2xx status counts as accepted: 204 does, 302 and 500 do not.
            co_return reply.status >= 200 && reply.status <= 299;
        } catch (...) {
            co_return false;
        }
    };
}

QCoro::Task<bool> SignInFunnel::post(QString rawName)
{
    // Kept in this frame: the posting closure must outlive its suspension.
    const Send send = postingWith(CloudClient::shared());
    co_return co_await send(std::move(rawName));
}

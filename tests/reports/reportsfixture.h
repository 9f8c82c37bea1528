#pragma once

#include "account/cloudclient.h"
#include "account/resumeonce.h"
#include "support/asynctest.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <memory>
#include <optional>

// A cloud client that talks to a loopback proxy, signed in with a fixed token.
class SignedInAuth : public CloudAuthProviding
{
public:
    QCoro::Task<std::optional<QString>> validIDToken() override { co_return std::optional<QString>(QStringLiteral("tok")); }
    QCoro::Task<std::optional<QString>> refreshAfterUnauthorized() override
    {
        co_return std::optional<QString>(QStringLiteral("tok2"));
    }
    void signOut() override {}
};

struct LoopbackProxy
{
    LoopbackProxy() { nam.setProxy(QNetworkProxy::NoProxy); }
    [[nodiscard]] QUrl route(const QString& path) const
    {
        QUrl url = server.baseURL();
        url.setPath(path);
        return url;
    }

    LoopbackServer server;
    QNetworkAccessManager nam;
    CloudClient client{&nam, std::make_shared<SignedInAuth>()};
};

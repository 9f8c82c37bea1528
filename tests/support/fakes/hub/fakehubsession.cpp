/*
 * Keeps the hub's test state in memory and signals changed() when trust, usage or a binding alters
 * it.
 */
#include "support/fakes/hub/fakehubsession.h"

#include "history/usageanalyticsstore.h"
#include "settings/userpreferences.h"
#include "typing/murnavelnotifications.h"

FakeHubSession::FakeHubSession(QObject* parent)
    : HubSession(parent), m_preferences(std::make_unique<UserPreferences>()),
      m_usage(std::make_unique<UsageAnalyticsStore>())
{
    // Usage changes reach the hub's listeners as its own signal.
    connect(m_usage.get(), &UsageAnalyticsStore::changed, this, &HubSession::changed);
}

FakeHubSession::~FakeHubSession() = default;

void FakeHubSession::post(const QString& name, const QVariantMap& userInfo)
{
    // Recorded first, so an observer reached by the post already finds it here.
    posts.append({name, userInfo});
    NotificationCenter::defaultCenter().post(name, userInfo);
}

void FakeHubSession::setAccessibilityTrusted(bool trusted)
{
    if (m_trusted == trusted)
        return;
    m_trusted = trusted;
    Q_EMIT changed();
}

void FakeHubSession::announceChange()
{
    ++announcements;
    Q_EMIT changed();
}

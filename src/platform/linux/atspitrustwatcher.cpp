#include "platform/linux/atspitrustwatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString launcherService = QStringLiteral("org.a11y.Bus");
const QString launcherPath = QStringLiteral("/org/a11y/bus");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString enabledProperty = QStringLiteral("IsEnabled");
// Starting the launcher on demand can take a while; nothing waits on these calls.
constexpr int callTimeoutMs = 10'000;

// The session bus of the current environment. Never one started for us (autolaunch) when
// none runs; the address is read now, as tests and a relaunch may change it.
std::optional<QString> sessionBusAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return std::nullopt;
}

std::optional<bool> enabledValue(const QVariant& value)
{
    QVariant plain = value;
    if (plain.userType() == qMetaTypeId<QDBusVariant>())
        plain = plain.value<QDBusVariant>().variant();
    if (plain.userType() != QMetaType::Bool)
        return std::nullopt;
    return plain.toBool();
}

} // namespace

AtspiTrustWatcher::AtspiTrustWatcher(QObject* parent)
    : QObject(parent)
    , m_connectionName(QStringLiteral("murnavel-a11y-status-%1").arg(quintptr(this), 0, 16))
{
    const auto address = sessionBusAddress();
    if (!address)
        return;
    QDBusConnection bus = QDBusConnection::connectToBus(*address, m_connectionName);
    if (!bus.isConnected())
        return;
    m_bus = bus;
    bus.connect(launcherService, launcherPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                SLOT(onPropertiesChanged(QString,QVariantMap,QStringList)));
    // A launcher that goes away takes the switch with it; a new one is asked again.
    m_launcherWatcher = new QDBusServiceWatcher(launcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_launcherWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty())
                    settle(false);
                else
                    read();
            });
    read();
}

AtspiTrustWatcher::~AtspiTrustWatcher()
{
    delete m_launcherWatcher;
    m_bus.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void AtspiTrustWatcher::read()
{
    if (!m_bus)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(launcherService, launcherPath, propertiesInterface, QStringLiteral("Get"));
    call << statusInterface << enabledProperty;
    auto* pending = new QDBusPendingCallWatcher(m_bus->asyncCall(call, callTimeoutMs), this);
    const quint64 askedAt = m_generation;
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, askedAt](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        if (askedAt != m_generation)
            return;   // a newer answer came meanwhile
        std::optional<bool> enabled;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            enabled = enabledValue(reply.arguments().constFirst());
        // No launcher, or one that does not answer: the switch cannot be on.
        settle(enabled.value_or(false));
    });
}

void AtspiTrustWatcher::requestEnable()
{
    if (!m_bus)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(launcherService, launcherPath, propertiesInterface, QStringLiteral("Set"));
    call << statusInterface << enabledProperty << QVariant::fromValue(QDBusVariant(true));
    auto* pending = new QDBusPendingCallWatcher(m_bus->asyncCall(call, callTimeoutMs), this);
    // The launcher announces the change, but read it back as well: an older launcher may not.
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        read();
    });
}

void AtspiTrustWatcher::adopt(bool enabled)
{
    settle(enabled);
}

void AtspiTrustWatcher::onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface != statusInterface)
        return;
    if (const auto it = changed.constFind(enabledProperty); it != changed.constEnd()) {
        if (const auto enabled = enabledValue(*it))
            settle(*enabled);
    } else if (invalidated.contains(enabledProperty)) {
        read();
    }
}

void AtspiTrustWatcher::settle(bool enabled)
{
    ++m_generation;
    const bool changed = m_known != std::optional<bool>(enabled);
    m_known = enabled;
    if (changed)
        Q_EMIT enabledChanged(enabled);
}

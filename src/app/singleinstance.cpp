/*
 * Lets one running instance per session receive the requests of later launches. claim() tries to
 * own a name on the session bus and falls back to a lock file where the bus cannot serve; its
 * result tells the caller whether to run, to hand over with forward(), or to end. In the owning
 * process the adaptor turns incoming bus calls into the receive methods, which filter them and
 * emit signals. The name, the exported object and the lock are held until release(), which the
 * destructor also calls.
 */
#include "app/singleinstance.h"

#include "app/launchcontext.h"
#include "platform/log.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStandardPaths>

namespace {

const Log logger(u"app.instance");

// The session bus interface org.freedesktop.Application that desktops use to activate a running
// application, open links in it and run its desktop-entry actions.
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // It must be a child of the owner, because ExportAdaptors looks for adaptors among the
    // registered object's children. Qt also deletes it with the owner.
    explicit ApplicationAdaptor(SingleInstance* owner) : QDBusAbstractAdaptor(owner), m_owner(owner) {}

public Q_SLOTS:
    // Qt sends the empty reply once the slot returns, and forward() in the other process waits for
    // it. Work done by directly connected receivers therefore holds up that launch.
    void Activate(const QVariantMap& /*platformData*/) { m_owner->receiveActivate(); }
    void Open(const QStringList& uris, const QVariantMap& /*platformData*/) { m_owner->receiveOpen(uris); }
    void ActivateAction(const QString& actionName, const QVariantList& /*parameter*/, const QVariantMap& /*platformData*/)
    {
        m_owner->receiveAction(actionName);
    }

private:
    SingleInstance* m_owner;
};

} // namespace

SingleInstance::SingleInstance(QStringList knownActions, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_knownActions(std::move(knownActions)), m_bus(std::move(bus))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

// Owning the name gives `primary`; a name owned by another process gives `secondary`, the case
// where forward() has someone to reach. `alreadyRunning` means that only the lock shows another
// instance, and `noBus` means running on without a bus name.
SingleInstance::Claim SingleInstance::claim()
{
    if (!m_bus.isConnected() || !m_bus.interface()) {
        logger.notice(u"no session bus: a lock file stands in for the single-instance check");
        return claimWithoutBus();
    }
    // Register the object first, so that a request arriving right after the name is owned finds it.
    new ApplicationAdaptor(this);
    if (!m_bus.registerObject(objectPath.toString(), this, QDBusConnection::ExportAdaptors)) {
        logger.error(u"could not register %1 on the session bus", {pub(objectPath.toString())});
        return claimWithoutBus();
    }
    // Without queueing, a name already taken is reported at once instead of being handed to this
    // process later, when the owner exits. Refusing replacement keeps the name here for the whole
    // run.
    const auto reply = m_bus.interface()->registerService(serviceName.toString(), QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        // Must be set before the lock is tried, since release() gives the name back only when it
        // is true. A lock that is merely unavailable still counts as `primary`, because the name
        // is already owned.
        m_owned = true;
        // The lock too: an instance started before the session bus came up holds only that.
        if (takeLock() == Lock::heldByAnother) {
            release();
            return Claim::alreadyRunning;
        }
        return Claim::primary;
    }
    // The name was not obtained, so the object exported in advance is withdrawn on both paths
    // below.
    m_bus.unregisterObject(objectPath.toString());
    if (!reply.isValid()) {
        logger.notice(u"session bus refused the name (%1): a lock file stands in for it", {pub(reply.error().message())});
        return claimWithoutBus();
    }
    return Claim::secondary;
}

QString SingleInstance::lockFilePath()
{
    // XDG_RUNTIME_DIR; where it is unset or unsafe, Qt's own owner-only folder for this user.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/com.murnavel.app.lock");
}

SingleInstance::Claim SingleInstance::claimWithoutBus()
{
    return takeLock() == Lock::heldByAnother ? Claim::alreadyRunning : Claim::noBus;
}

SingleInstance::Lock SingleInstance::takeLock()
{
    const QString path = lockFilePath();
    auto lock = std::make_unique<QLockFile>(path);
    // Held for the whole run: only a lock whose process is gone (a crash) is taken over.
    lock->setStaleLockTime(0);
    // A zero timeout means one attempt without waiting. The lock lives as long as the QLockFile
    // object, hence the move into m_lock; on failure the local object is simply dropped.
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return Lock::taken;
    }
    // This error means that another process holds the lock. Other errors mean the file could not
    // be created or used, and they fall through to `unavailable`.
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, application;
        lock->getLockInfo(&pid, &host, &application);
        logger.error(u"Murnavel is already running (process %1, lock file %2), and it cannot be reached over the "
                     u"session bus to hand anything to it; ending",
                     {pub(pid), pub(path)});
        return Lock::heldByAnother;
    }
    // A folder we cannot write to: the lock cannot be had, and refusing to start would help no one.
    logger.error(u"could not create the lock file %1: running without the single-instance check", {pub(path)});
    return Lock::unavailable;
}

// An action takes precedence: when one is given, the links are not sent. Without an action, a
// non-empty list goes out as Open, and with neither the call is Activate. The empty maps and list
// fill the parameters that the interface's signatures require.
bool SingleInstance::forward(const std::optional<QString>& action, const QStringList& urls)
{
    QDBusMessage message;
    const QString service = serviceName.toString(), path = objectPath.toString(), iface = interfaceName.toString();
    if (action) {
        message = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("ActivateAction"));
        message << *action << QVariantList() << QVariantMap();
    } else if (!urls.isEmpty()) {
        message = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("Open"));
        message << urls << QVariantMap();
    } else {
        message = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("Activate"));
        message << QVariantMap();
    }
    // Blocks for up to 10 seconds without running the event loop. A timeout or a vanished owner
    // also comes back as an error message, so both return false.
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, 10'000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        logger.error(u"the running Murnavel did not take the request: %1", {pub(reply.errorMessage())});
        return false;
    }
    return true;
}

// Can be called repeatedly: claim() uses it to back out and the destructor calls it again, when
// the lock is null and m_owned is false. The lock goes even if the name was never owned, as in a
// run without a bus.
void SingleInstance::release()
{
    m_lock.reset();
    if (!m_owned)
        return;
    m_owned = false;
    m_bus.unregisterObject(objectPath.toString());
    if (m_bus.interface())
        m_bus.interface()->unregisterService(serviceName.toString());
}

void SingleInstance::receiveActivate()
{
    logger.info(u"another launch asked to reopen");
    Q_EMIT activateRequested();
}

void SingleInstance::receiveOpen(const QStringList& urls)
{
    // The limits are applied on the receiving side, as any program on the session bus can call
    // Open. If one of three links is refused, the log says 1 of 3 and the other two go on; if none
    // is left, no signal is emitted.
    const QStringList accepted = LaunchContext::acceptedURLs(urls);
    if (accepted.size() != urls.size())
        logger.notice(u"dropped %1 of %2 links from another launch (too many or too long)",
                      {pub(urls.size() - accepted.size()), pub(urls.size())});
    for (const QString& url : accepted)
        logger.info(u"another launch opens %1", {priv(url)});
    if (!accepted.isEmpty())
        Q_EMIT openRequested(accepted);
}

void SingleInstance::receiveAction(const QString& action)
{
    // Only names given to the constructor become signals. An unknown name can be of any length, so
    // just its first 64 characters reach the log.
    if (!m_knownActions.contains(action)) {
        logger.notice(u"ignored an unknown action from another launch: %1", {priv(action.left(64))});
        return;
    }
    logger.info(u"another launch asks for the action %1", {pub(action)});
    Q_EMIT actionRequested(action);
}

#include "singleinstance.moc"

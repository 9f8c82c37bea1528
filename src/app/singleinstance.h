#pragma once

#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

// One Murnavel per session: the first process owns the session-bus name "com.murnavel.app" and
// serves org.freedesktop.Application on "/com/murnavel/app" (Activate: reopen, Open: links,
// ActivateAction: a desktop-entry action); a later launch hands its request over and exits.
// Every instance that runs holds a lock file in the user's runtime folder as well, with or
// without a session bus: a later launch that finds it held, having no way to hand anything
// over (no bus, or the holder started before the bus came up), only says so and exits. Two
// processes would each save over the other's learned words.
//
// The channel takes data only: a few links of bounded length (LaunchContext's limits) and the
// known action names; anything else is dropped and logged, links as private values.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr QStringView serviceName = u"com.murnavel.app";
    static constexpr QStringView objectPath = u"/com/murnavel/app";
    static constexpr QStringView interfaceName = u"org.freedesktop.Application";

    // noBus: no session bus, and this process holds the lock file (or it could not be made).
    // alreadyRunning: another process holds the lock file and does not own the bus name.
    enum class Claim { primary, secondary, noBus, alreadyRunning };

    explicit SingleInstance(QStringList knownActions, QDBusConnection bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Tries to own the name; as primary, serves the interface.
    Claim claim();
    // As secondary: hands the request to the primary. False when it could not be delivered.
    bool forward(const std::optional<QString>& action, const QStringList& urls);
    // Drops the name or the lock file (before a relaunch, so the new process becomes primary).
    void release();
    // The lock file that stands in for the bus name.
    [[nodiscard]] static QString lockFilePath();

    // The adaptor's entry points.
    void receiveActivate();
    void receiveOpen(const QStringList& urls);
    void receiveAction(const QString& action);

Q_SIGNALS:
    void activateRequested();
    void openRequested(const QStringList& urls);
    void actionRequested(const QString& action);

private:
    enum class Lock { taken, heldByAnother, unavailable };
    Claim claimWithoutBus();
    Lock takeLock();

    QStringList m_knownActions;
    QDBusConnection m_bus;
    bool m_owned = false;
    std::unique_ptr<QLockFile> m_lock;
};

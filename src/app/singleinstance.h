#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One Murnavel per session: the first process owns the session-bus name "com.murnavel.app" and
// serves org.freedesktop.Application on "/com/murnavel/app" (Activate: reopen, Open: links,
// ActivateAction: a desktop-entry action); a later launch hands its request over and exits.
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

    enum class Claim { primary, secondary, noBus };

    explicit SingleInstance(QStringList knownActions, QDBusConnection bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Tries to own the name; as primary, serves the interface.
    Claim claim();
    // As secondary: hands the request to the primary. False when it could not be delivered.
    bool forward(const std::optional<QString>& action, const QStringList& urls);
    // Drops the name (before a relaunch, so the new process becomes primary).
    void release();

    // The adaptor's entry points.
    void receiveActivate();
    void receiveOpen(const QStringList& urls);
    void receiveAction(const QString& action);

Q_SIGNALS:
    void activateRequested();
    void openRequested(const QStringList& urls);
    void actionRequested(const QString& action);

private:
    QStringList m_knownActions;
    QDBusConnection m_bus;
    bool m_owned = false;
};

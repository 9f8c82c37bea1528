#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QDBusServiceWatcher;

// The desktop's accessibility switch (org.a11y.Status "IsEnabled" of the session bus's
// accessibility launcher), known without ever waiting on it: the first read and the switching
// on go out asynchronously (the launcher may first have to be started by the bus), and the
// launcher's PropertiesChanged signal and its coming and going keep the value current.
class AtspiTrustWatcher : public QObject
{
    Q_OBJECT
public:
    // Connects to the session bus of the current environment and asks for the value.
    explicit AtspiTrustWatcher(QObject* parent = nullptr);
    ~AtspiTrustWatcher() override;

    // The last answer; none until the first has arrived, and none without a session bus.
    [[nodiscard]] std::optional<bool> known() const { return m_known; }
    // Switches the accessibility bus on; the outcome arrives through enabledChanged.
    void requestEnable();
    // An answer read elsewhere (a blocking read): newer than any read still in flight.
    void adopt(bool enabled);

Q_SIGNALS:
    void enabledChanged(bool enabled);

private Q_SLOTS:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void read();
    void settle(bool enabled);

    QString m_connectionName;
    std::optional<QDBusConnection> m_bus;
    QDBusServiceWatcher* m_launcherWatcher = nullptr;
    std::optional<bool> m_known;
    // Counts answers; a read in flight applies only when nothing newer came meanwhile.
    quint64 m_generation = 0;
};

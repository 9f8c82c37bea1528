/*
 * Lets a test see and use another process's tray item over D-Bus. StatusNotifierWatcher takes the
 * well-known name on the bus and notes the services that register with it; DBusMenuClient takes
 * such a service name, asks the item for its menu's path and then reads the layout or sends a
 * click. The watcher should be published before the program looks for a tray, and the ids for
 * click() come from entries(). The client remembers nothing between calls, and a failed call ends
 * in an empty or false result rather than an error.
 */
#pragma once

// Plays the desktop's tray host for the end-to-end tests: the StatusNotifierWatcher on the
// session bus, with a host registered, so that Qt publishes its tray item there; and a client
// of the item's menu (com.canonical.dbusmenu) that finds entries by label and clicks them.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>

#include <optional>

// Qt exports the slots, signals and properties under the names they have here, so those names are
// part of the D-Bus interface and renaming one breaks its callers.
class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    // Takes the connection by value; QDBusConnection is a handle, so the copy refers to the same
    // bus connection.
    explicit StatusNotifierWatcher(QDBusConnection bus) : m_bus(std::move(bus)) {}

    bool publish()
    {
        // The object goes up before the name, so that whoever reacts to the name appearing already
        // finds the object. If the object cannot be registered, the name is not requested. False
        // also covers a name that someone else holds.
        return m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                        | QDBusConnection::ExportAllSignals)
            && m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }

    // The host counts as present from the start, which is why RegisterStatusNotifierHost() has
    // nothing to do.
    [[nodiscard]] bool isHostRegistered() const { return true; }
    [[nodiscard]] int protocolVersion() const { return 0; }
    [[nodiscard]] QStringList items() const { return m_items; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service)
    {
        // Kept in order of arrival and never removed; a service that registers twice is listed
        // twice.
        m_items << service;
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection m_bus;
    QStringList m_items;
};

// One entry of a dbusmenu layout.
struct DBusMenuEntry
{
    // Zero is the root of the menu, which readNode() leaves out, so a listed entry has another id.
    int id = 0;
    QString label;
    bool enabled = true;
};

// The menu of the tray item `service`: its entries (depth first) and clicks on them.
class DBusMenuClient
{
public:
    DBusMenuClient(QDBusConnection bus, QString service) : m_bus(std::move(bus)), m_service(std::move(service)) {}

    // The object path of the item's menu, from its "Menu" property.
    std::optional<QString> menuPath()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(m_service, QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        // Waits up to five seconds. In this mode the calling thread runs no event loop, so a
        // watcher that lives in it answers nobody meanwhile.
        const QDBusMessage reply = m_bus.call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        // Properties.Get wraps its value in a variant, which has to come off before the path can
        // be read. A value of another type gives an empty path and so nullopt.
        const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
        const QString path = value.value<QDBusObjectPath>().path();
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }

    // An empty list can mean no menu path, a failed call or a menu without entries; a caller
    // waiting for the menu has to ask again.
    QList<DBusMenuEntry> entries()
    {
        QList<DBusMenuEntry> found;
        const auto path = menuPath();
        if (!path)
            return found;
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, *path, QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("GetLayout"));
        // Parent 0 is the root, depth -1 asks for all levels, and an empty list of names asks for
        // all properties.
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return found;
        // The reply holds the layout's revision first and the root node second.
        readNode(reply.arguments().at(1).value<QDBusArgument>(), found);
        return found;
    }

    // True says that the item answered the call, not that the entry's action has finished.
    bool click(int id)
    {
        const auto path = menuPath();
        if (!path)
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, *path, QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("Event"));
        // The types have to match the signature "isvu": the data goes as a variant and the
        // timestamp as an unsigned number, hence `0u`.
        call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        return m_bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

private:
    // Adds a node before its children: a root holding 1, 2 (with child 3) and 4 gives 1, 2, 3, 4.
    static void readNode(const QDBusArgument& argument, QList<DBusMenuEntry>& found)
    {
        DBusMenuEntry entry;
        QVariantMap properties;
        QVariantList children;
        argument.beginStructure();
        // A node is the structure (id, properties, children), and the stream can only be read in
        // that order.
        argument >> entry.id >> properties >> children;
        argument.endStructure();
        entry.label = properties.value(QStringLiteral("label")).toString();
        // The protocol sends only properties that differ from their defaults, so a missing
        // "enabled" means true. A missing label stays empty, as for a separator.
        entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
        if (entry.id != 0)
            found << entry;
        for (QVariant child : std::as_const(children)) {
            // A child comes wrapped in a variant; the loop's copy is unwrapped so that the
            // argument inside can be read.
            if (child.userType() == qMetaTypeId<QDBusVariant>())
                child = child.value<QDBusVariant>().variant();
            readNode(child.value<QDBusArgument>(), found);
        }
    }

    QDBusConnection m_bus;
    QString m_service;
};

/*
 * Answers the display options by asking the desktop portal over the session bus, and signals when
 * one of the relevant settings groups changes. read() makes blocking calls and keeps no copy, so
 * each call reflects the portal's present state; a setting that cannot be read leaves its option
 * at the default.
 */
#include "app/portaldisplayoptionssource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");

// The portal wraps values in one or two variants depending on its version.
QVariant unwrap(QVariant value)
{
    // A variant holding a variant holding 1 takes two rounds; a bare value passes through
    // unchanged.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<QVariant> readSetting(const QString& nameSpace, const QString& key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    call << nameSpace << key;
    // Read at start-up and on a change notice only; a missing portal must not hold up the keyboard.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    // An error, a timeout included, counts as a setting that is not there.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrap(reply.arguments().constFirst());
}

} // namespace

PortalDisplayOptionsSource::PortalDisplayOptionsSource(QObject* parent) : DisplayOptionsSource(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The slot is matched by its text at run time, so a change to its parameters must be repeated
    // here.
    if (bus.isConnected())
        bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

DisplayOptions PortalDisplayOptionsSource::read() const
{
    DisplayOptions options;
    // The type is checked first because toBool() also gives false for values that are no boolean,
    // which would wrongly reduce motion.
    if (const auto animations = readSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")))
        options.reduceMotion = animations->typeId() == QMetaType::Bool && !animations->toBool();
    if (const auto contrast = readSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast")))
        options.increaseContrast = contrast->toUInt() == 1;
    // The GNOME key is asked only if still needed, which saves a blocking call.
    if (!options.increaseContrast) {
        if (const auto high = readSetting(QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast")))
            options.increaseContrast = high->toBool();
    }
    return options;
}

void PortalDisplayOptionsSource::onSettingChanged(const QString& nameSpace, const QString&, const QDBusVariant&)
{
    // Compares the group, not the key, so changed() may come although no option differs.
    if (nameSpace == u"org.gnome.desktop.interface" || nameSpace == u"org.freedesktop.appearance"
        || nameSpace == u"org.gnome.desktop.a11y.interface")
        Q_EMIT changed();
}

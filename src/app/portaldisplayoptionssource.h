#pragma once

#include "app/accessibilitydisplay.h"

#include <QDBusVariant>

// Reads the display options through the XDG desktop portal's settings: reduce motion is GNOME's
// "enable-animations" turned off, increase contrast the portal's high-contrast appearance (or
// GNOME's "high-contrast"). The free desktops have no reduce-transparency or
// differentiate-without-colour option; both read false. Without a session bus or a portal
// every option reads false.
class PortalDisplayOptionsSource : public DisplayOptionsSource
{
    Q_OBJECT
public:
    explicit PortalDisplayOptionsSource(QObject* parent = nullptr);
    [[nodiscard]] DisplayOptions read() const override;

private Q_SLOTS:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

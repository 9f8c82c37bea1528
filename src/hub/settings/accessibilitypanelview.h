#pragma once

#include "hub/settings/settingspage.h"

#include <optional>

// The Accessibility page: the accessibility grant with its request, every dwell setting (the
// motion and corners under "Advanced dwell") and the three switch-scanning settings.
class AccessibilityPanelView : public SettingsPage
{
    Q_OBJECT
public:
    AccessibilityPanelView(HubSession& session, SettingsServices& services, QWidget* parent = nullptr);

    [[nodiscard]] bool advancedDwellExpanded() const;
    void setAdvancedDwellExpanded(bool expanded);
    // "Open Settings".
    void openAccessibility();

private:
    QAbstractButton* m_advancedButton = nullptr;
    std::optional<QString> m_accessibilityFailure;
};

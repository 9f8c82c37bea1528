#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Carries the settings page the panel window was asked to show to the settings view, which
// takes the name (a settings category's raw value) and sets it back to none.
class SettingsWindowCoordinator : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const std::optional<QString>& pendingCategory() const { return m_pendingCategory; }
    void setPendingCategory(const std::optional<QString>& category)
    {
        if (m_pendingCategory == category)
            return;
        m_pendingCategory = category;
        Q_EMIT pendingCategoryChanged(m_pendingCategory);
    }

Q_SIGNALS:
    void pendingCategoryChanged(const std::optional<QString>& category);

private:
    std::optional<QString> m_pendingCategory;
};

#pragma once

#include <QList>
#include <QString>

#include <optional>

// The categories of the settings area, in declaration order; each is named by its raw value.
enum class SettingsCategory { account, appearance, dictation, keyboard, accessibility, privacy, diagnostics };

namespace SettingsCategories {

[[nodiscard]] const QList<SettingsCategory>& allCases();
// Shown under "SETTINGS" and under "ACCOUNT", in this order.
[[nodiscard]] const QList<SettingsCategory>& settingsGroup();
[[nodiscard]] const QList<SettingsCategory>& accountGroup();
[[nodiscard]] QString rawValue(SettingsCategory category);
// Exact, case-sensitive.
[[nodiscard]] std::optional<SettingsCategory> fromRawValue(const QString& raw);
[[nodiscard]] QString title(SettingsCategory category);
[[nodiscard]] QString systemImage(SettingsCategory category);

} // namespace SettingsCategories

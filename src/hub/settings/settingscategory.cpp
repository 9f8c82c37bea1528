/*
 * Fixed tables that turn a settings category into its text key, visible title and symbol name, and
 * list the categories for the sidebar. A key is turned back into a category by searching the full
 * list, so that list and the key switch must agree. The settings panel uses the keys for requests
 * and object names, and the titles for display only. A value outside the enumeration gives an
 * empty string.
 */
#include "hub/settings/settingscategory.h"

namespace SettingsCategories {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// A category left out here could not be found by fromRawValue().
const QList<SettingsCategory>& allCases()
{
    static const QList<SettingsCategory> cases{SettingsCategory::account,       SettingsCategory::appearance,
                                               SettingsCategory::dictation,     SettingsCategory::keyboard,
                                               SettingsCategory::accessibility, SettingsCategory::privacy,
                                               SettingsCategory::diagnostics};
    return cases;
}

// With accountGroup() this covers each category once; one missing from both would have no sidebar
// row.
const QList<SettingsCategory>& settingsGroup()
{
    static const QList<SettingsCategory> group{SettingsCategory::keyboard, SettingsCategory::appearance,
                                               SettingsCategory::dictation, SettingsCategory::accessibility};
    return group;
}

const QList<SettingsCategory>& accountGroup()
{
    static const QList<SettingsCategory> group{SettingsCategory::account, SettingsCategory::privacy,
                                               SettingsCategory::diagnostics};
    return group;
}

QString rawValue(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::account: return QStringLiteral("account");
    case SettingsCategory::appearance: return QStringLiteral("appearance");
    case SettingsCategory::dictation: return QStringLiteral("dictation");
    case SettingsCategory::keyboard: return QStringLiteral("keyboard");
    case SettingsCategory::accessibility: return QStringLiteral("accessibility");
    case SettingsCategory::privacy: return QStringLiteral("privacy");
    case SettingsCategory::diagnostics: return QStringLiteral("diagnostics");
    }
    return {};
}

// Compares keys, not titles: "keyboard" is found, while "General" gives nullopt, as does an empty
// text.
std::optional<SettingsCategory> fromRawValue(const QString& raw)
{
    for (SettingsCategory category : allCases())
        if (rawValue(category) == raw)
            return category;
    return std::nullopt;
}

QString title(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::account: return QStringLiteral("Account");
    case SettingsCategory::appearance: return QStringLiteral("Appearance");
    case SettingsCategory::dictation: return QStringLiteral("Dictation");
    // The title differs from the key here; requests must still use "keyboard".
    case SettingsCategory::keyboard: return QStringLiteral("General");
    case SettingsCategory::accessibility: return QStringLiteral("Accessibility");
    case SettingsCategory::privacy: return QStringLiteral("Data & Privacy");
    case SettingsCategory::diagnostics: return QStringLiteral("Diagnostics");
    }
    return {};
}

QString systemImage(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::account: return QStringLiteral("person.crop.circle");
    case SettingsCategory::appearance: return QStringLiteral("paintpalette");
    case SettingsCategory::dictation: return QStringLiteral("mic");
    case SettingsCategory::keyboard: return QStringLiteral("slider.horizontal.3");
    case SettingsCategory::accessibility: return QStringLiteral("figure.roll");
    case SettingsCategory::privacy: return QStringLiteral("lock.shield");
    case SettingsCategory::diagnostics: return QStringLiteral("stethoscope");
    }
    return {};
}

} // namespace SettingsCategories

/*
 * Holds the names of application-wide notifications and of their userInfo entries in one place, so
 * that poster and observer can share one spelling. The inline constants are a single object
 * program-wide, whichever sources include them.
 */
#pragma once

#include <QString>
#include <QStringView>

// The application notifications the chrome posts ("murnavel." + the name) and their userInfo
// keys.
namespace ChromeNotification {
inline const QString hidePanel = QStringLiteral("murnavel.hidePanel");
inline const QString minimizePanel = QStringLiteral("murnavel.minimizePanel");
inline const QString openSettings = QStringLiteral("murnavel.openSettings");
inline const QString openSettingsWindow = QStringLiteral("murnavel.openSettingsWindow");
inline const QString openPanelEditor = QStringLiteral("murnavel.openPanelEditor");
inline const QString openBugReport = QStringLiteral("murnavel.openBugReport");
inline const QString setKeyboardSizeScale = QStringLiteral("murnavel.setKeyboardSizeScale");
inline const QString toggleEmojiPicker = QStringLiteral("murnavel.toggleEmojiPicker");

// These keys are views, while a QVariantMap is keyed by QString: convert with toString() to fill
// or read one.
inline constexpr QStringView categoryKey = u"category";
inline constexpr QStringView kindKey = u"kind";
inline constexpr QStringView frontmostBundleIDKey = u"frontmostBundleID";
inline constexpr QStringView scaleKey = u"scale";
} // namespace ChromeNotification

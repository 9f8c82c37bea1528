#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// The application's in-process notifications: requests from views that need a window, deep
// links of the hub, and coordination between the panel, the puck and the hub. Each name is
// "murnavel." followed by the constant's name without its prefix.
namespace MurnavelNotification {
[[nodiscard]] const QString& openPanelEditor();
[[nodiscard]] const QString& hidePanel();
[[nodiscard]] const QString& minimizePanel();
[[nodiscard]] const QString& openSettings();
[[nodiscard]] const QString& openSettingsWindow();
[[nodiscard]] const QString& openBugReport();
[[nodiscard]] const QString& openFeedback();
[[nodiscard]] const QString& hubNavigate();
[[nodiscard]] const QString& learnedVocabularyDidChange();
[[nodiscard]] const QString& showPrivacyOnboarding();
[[nodiscard]] const QString& keyboardRestoredFromPuck();
[[nodiscard]] const QString& setKeyboardSizeScale();
[[nodiscard]] const QString& toggleEmojiPicker();
[[nodiscard]] const QString& closeEmojiPicker();
[[nodiscard]] const QString& puckShown();
// Every name, in the order above.
[[nodiscard]] QStringList all();

// userInfo keys.
inline constexpr QStringView categoryKey = u"category";
inline constexpr QStringView kindKey = u"kind";
inline constexpr QStringView frontmostBundleIDKey = u"frontmostBundleID";
inline constexpr QStringView destinationKey = u"destination";
inline constexpr QStringView scaleKey = u"scale";

// A userInfo value of the expected type; a missing key or a value of another type is absent.
[[nodiscard]] std::optional<QString> stringValue(const QVariantMap& userInfo, QStringView key);
[[nodiscard]] std::optional<double> doubleValue(const QVariantMap& userInfo, QStringView key);
} // namespace MurnavelNotification

// The process-wide notification centre: post() with a name and an optional userInfo, observe
// by connecting to posted(). Main thread only; delivery is synchronous, in connection order.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QVariantMap& userInfo = {});

Q_SIGNALS:
    void posted(const QString& name, const QVariantMap& userInfo);

private:
    NotificationCenter() = default;
};

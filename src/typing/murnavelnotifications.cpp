/*
 * Builds the notification names on demand, reads typed values out of a notification's user info,
 * and hands posted notifications to whoever is connected. A poster passes a name and a map to the
 * process-wide centre, which emits them as one signal. Receivers compare the name and pull values
 * out with the two typed readers.
 */
#include "typing/murnavelnotifications.h"

#include <QStringList>

namespace MurnavelNotification {
namespace {
// Fills the slot on the first call and returns a reference to it, so the slot must outlive the
// caller's use; the macro passes a function-local static.
const QString& named(QStringView suffix, QString& slot)
{
    if (slot.isEmpty())
        slot = QStringLiteral("murnavel.") + suffix.toString();
    return slot;
}
} // namespace

// The identifier itself becomes the suffix: hidePanel yields "murnavel.hidePanel". Renaming a
// function therefore changes the string that is posted.
#define MURNAVEL_NOTIFICATION(name)              \
    const QString& name()                        \
    {                                            \
        static QString slot;                     \
        return named(u"" #name, slot);           \
    }

MURNAVEL_NOTIFICATION(openPanelEditor)
MURNAVEL_NOTIFICATION(hidePanel)
MURNAVEL_NOTIFICATION(minimizePanel)
MURNAVEL_NOTIFICATION(openSettings)
MURNAVEL_NOTIFICATION(openSettingsWindow)
MURNAVEL_NOTIFICATION(openBugReport)
MURNAVEL_NOTIFICATION(openFeedback)
MURNAVEL_NOTIFICATION(hubNavigate)
MURNAVEL_NOTIFICATION(learnedVocabularyDidChange)
MURNAVEL_NOTIFICATION(showPrivacyOnboarding)
MURNAVEL_NOTIFICATION(keyboardRestoredFromPuck)
MURNAVEL_NOTIFICATION(setKeyboardSizeScale)
MURNAVEL_NOTIFICATION(toggleEmojiPicker)
MURNAVEL_NOTIFICATION(closeEmojiPicker)
MURNAVEL_NOTIFICATION(puckShown)
#undef MURNAVEL_NOTIFICATION

QStringList all()
{
    // Written out by hand, so a name added through the macro must be added here too.
    return {openPanelEditor(), hidePanel(), minimizePanel(), openSettings(), openSettingsWindow(),
            openBugReport(), openFeedback(), hubNavigate(), learnedVocabularyDidChange(),
            showPrivacyOnboarding(), keyboardRestoredFromPuck(), setKeyboardSizeScale(),
            toggleEmojiPicker(), closeEmojiPicker(), puckShown()};
}

std::optional<QString> stringValue(const QVariantMap& userInfo, QStringView key)
{
    const auto it = userInfo.constFind(key.toString());
    if (it == userInfo.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

std::optional<double> doubleValue(const QVariantMap& userInfo, QStringView key)
{
    const auto it = userInfo.constFind(key.toString());
    if (it == userInfo.constEnd())
        return std::nullopt;
    // Integers are accepted beside floating-point values, so a stored int 2 reads as 2.0. A string
    // such as "1.5" is refused, although QVariant could convert it.
    switch (it->typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return it->toDouble();
    default:
        return std::nullopt;
    }
}
} // namespace MurnavelNotification

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Allocated once and never deleted, so references to it stay valid while other statics are
    // destroyed at exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo)
{
    Q_EMIT posted(name, userInfo);
}

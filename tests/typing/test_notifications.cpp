/*
 * Checks the notifications that parts of the application send each other: the fixed list of names,
 * the typed readers for the user info, and delivery through the shared centre. A sender posts a
 * name with an optional map; a receiver compares the name and takes values out with doubleValue()
 * or stringValue(), which give nothing when the type does not fit.
 */
#include "typing/murnavelnotifications.h"

#include <gtest/gtest.h>

TEST(Notifications, NamesArePrefixedConstantNames)
{
    // The comparison includes the order, so a new name has to be added here at the same place as
    // in all().
    const QStringList expected{
        QStringLiteral("murnavel.openPanelEditor"), QStringLiteral("murnavel.hidePanel"),
        QStringLiteral("murnavel.minimizePanel"), QStringLiteral("murnavel.openSettings"),
        QStringLiteral("murnavel.openSettingsWindow"), QStringLiteral("murnavel.openBugReport"),
        QStringLiteral("murnavel.openFeedback"), QStringLiteral("murnavel.hubNavigate"),
        QStringLiteral("murnavel.learnedVocabularyDidChange"), QStringLiteral("murnavel.showPrivacyOnboarding"),
        QStringLiteral("murnavel.keyboardRestoredFromPuck"), QStringLiteral("murnavel.setKeyboardSizeScale"),
        QStringLiteral("murnavel.toggleEmojiPicker"), QStringLiteral("murnavel.closeEmojiPicker"),
        QStringLiteral("murnavel.puckShown"),
    };
    EXPECT_EQ(MurnavelNotification::all(), expected);
}

TEST(Notifications, UserInfoValuesOfAnotherTypeAreAbsent)
{
    using namespace MurnavelNotification;
    // The number is given as text and must not be converted: "0.8" reads as absent, while a real
    // 0.8 is returned. A null value and a missing key both read as absent too.
    const QVariantMap info{{QStringLiteral("scale"), QStringLiteral("0.8")},
                           {QStringLiteral("kind"), QStringLiteral("feature")},
                           {QStringLiteral("frontmostBundleID"), QVariant::fromValue(nullptr)}};
    EXPECT_EQ(doubleValue(info, scaleKey), std::nullopt);
    EXPECT_EQ(doubleValue({{QStringLiteral("scale"), 0.8}}, scaleKey), 0.8);
    EXPECT_EQ(stringValue(info, kindKey), QStringLiteral("feature"));
    EXPECT_EQ(stringValue(info, frontmostBundleIDKey), std::nullopt);
    EXPECT_EQ(stringValue(info, destinationKey), std::nullopt);
}

TEST(Notifications, CentreDeliversNameAndUserInfo)
{
    QStringList seen;
    auto& centre = NotificationCenter::defaultCenter();
    const auto connection = QObject::connect(&centre, &NotificationCenter::posted,
                                             [&](const QString& name, const QVariantMap& info) {
                                                 seen.append(name + u'|' + info.value(QStringLiteral("category")).toString());
                                             });
    centre.post(MurnavelNotification::openSettingsWindow(), {{QStringLiteral("category"), QStringLiteral("accessibility")}});
    centre.post(MurnavelNotification::hidePanel());
    // The centre outlives this test and the lambda refers to the local list, so a connection left
    // in place would write to a dead object on the next post.
    QObject::disconnect(connection);
    // The second post carries no map, so nothing follows the bar.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("murnavel.openSettingsWindow|accessibility"),
                                 QStringLiteral("murnavel.hidePanel|")}));
}

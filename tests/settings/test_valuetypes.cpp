/*
 * Checks the small value types behind the settings without using a store. Enumerations go to their
 * raw strings and back through a shared template, and the remaining tests cover labels, the JSON
 * form of a tone, the sorting of application ids into contexts, and the tones offered for each
 * context.
 */
#include "settings/customrewritetone.h"
#include "settings/rewritekind.h"
#include "settings/vibe.h"
#include "settings/dwelltypes.h"
#include "settings/preferenceenums.h"
#include "settings/themepreset.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The expected count and first raw string come from the caller, so adding an enumerator or
// changing the first one fails until the call is updated. The loop then shows that no two listed
// cases share a raw string.
template <typename E>
void expectRoundTrip(size_t count, QStringView first)
{
    const auto cases = allCases<E>();
    EXPECT_EQ(cases.size(), count);
    EXPECT_EQ(toRaw(cases.front()), first.toString());
    for (const E c : cases)
        EXPECT_EQ(fromRaw<E>(toRaw(c)), c);
}

} // namespace

TEST(ValueTypes, StoredEnumerationsRoundTripTheirRawStrings)
{
    expectRoundTrip<DwellScope>(3, u"keys");
    expectRoundTrip<DwellAction>(7, u"pause");
    expectRoundTrip<DwellCornerAction>(9, u"none");
    expectRoundTrip<DwellCorner>(4, u"topLeft");
    expectRoundTrip<VibeTone>(4, u"formal");
    expectRoundTrip<VibeContext>(4, u"personal");
    expectRoundTrip<PolishIntensity>(3, u"none");
    expectRoundTrip<RewriteKind>(14, u"reply");
    expectRoundTrip<ThemePreset>(12, u"paperInk");
    expectRoundTrip<KeyboardTypeface>(5, u"sfPro");
    expectRoundTrip<AITonePreference>(4, u"neutral");
    expectRoundTrip<AssemblyAIVoiceFocusMode>(3, u"off");
    // Matching is exact: a capital letter, a hyphen or a space gives nullopt instead of a nearby
    // case.
    EXPECT_EQ(fromRaw<DwellAction>(u"Pause"), std::nullopt);
    EXPECT_EQ(fromRaw<DwellAction>(u"left-click"), std::nullopt);
    EXPECT_EQ(fromRaw<ThemePreset>(u"paper ink"), std::nullopt);
    EXPECT_EQ(toRaw(AssemblyAIVoiceFocusMode::farField), QStringLiteral("far-field"));
    EXPECT_EQ(displayName(ThemePreset::paperInk), QStringLiteral("Paper & Ink"));
    EXPECT_EQ(displayName(ThemePreset::custom), QStringLiteral("Custom"));
}

TEST(ValueTypes, RewriteKindLabelsAndInsertion)
{
    EXPECT_EQ(chipLabel(RewriteKind::translateFR), QString(QChar(0x2192)) + QStringLiteral(" FR"));
    // The arrow is one UTF-16 unit, so with the space and two letters the size is 1 + 1 + 2 = 4.
    EXPECT_EQ(chipLabel(RewriteKind::translateFR).size(), 4);
    EXPECT_EQ(chipLabel(RewriteKind::askAI), QStringLiteral("Ask AI"));
    EXPECT_EQ(chipLabel(RewriteKind::toneWarm), QStringLiteral("tone (warm)"));
    int inserting = 0;
    for (const auto kind : allCases<RewriteKind>())
        inserting += insertsAtCursor(kind) ? 1 : 0;
    // The total of two, together with the two named kinds below, rules out insertion for the rest.
    EXPECT_EQ(inserting, 2);
    EXPECT_TRUE(insertsAtCursor(RewriteKind::reply));
    EXPECT_TRUE(insertsAtCursor(RewriteKind::askAI));
}

TEST(ValueTypes, CustomRewriteToneRoundTripsItsJson)
{
    // The quotes and the newline need escaping in JSON, so a missing escape would break the round
    // trip.
    const CustomRewriteTone tone{QStringLiteral("t1"), QStringLiteral("Terse"), QStringLiteral("Be \"brief\".\n"), true};
    const auto decoded = CustomRewriteTone::fromJson(QJsonDocument::fromJson(tone.toJson()).object());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, tone);
}

TEST(ValueTypes, VibeContextOfAnApplication)
{
    // A further part after a dot still matches, as in com.apple.mail.compose, but extra letters do
    // not: com.apple.mailx and com.microsoft.teams2x are other.
    const std::vector<std::pair<const char*, VibeContext>> cases{
        {"com.apple.MobileSMS", VibeContext::personal},
        {"com.microsoft.Outlook", VibeContext::email},
        {"com.LinkedIn.LinkedIn", VibeContext::work},
        {"com.microsoft.teams2", VibeContext::work},
        {"com.microsoft.teams2x", VibeContext::other},
        {"com.microsoft.teamsx", VibeContext::other},
        {"com.apple.mail.compose", VibeContext::email},
        {"com.apple.mailx", VibeContext::other},
        {"com.tinyspeck.slackmacgap.extension", VibeContext::work},
        {"", VibeContext::other},
    };
    for (const auto& [id, context] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(vibeContext(QString::fromLatin1(id)), context);
    }
}

TEST(ValueTypes, VibeToneTextsAndOfferedTones)
{
    for (const auto tone : allCases<VibeTone>()) {
        SCOPED_TRACE(toRaw(tone).toStdString());
        // Only the playful text spans two lines, hence one newline.
        EXPECT_EQ(promptInstruction(tone).count(u'\n'), tone == VibeTone::playful ? 1 : 0);
        EXPECT_FALSE(promptInstruction(tone).endsWith(u'\n'));
    }
    EXPECT_FALSE(availableTones(VibeContext::personal).contains(VibeTone::formal));
    for (const auto context : {VibeContext::work, VibeContext::email, VibeContext::other})
        EXPECT_FALSE(availableTones(context).contains(VibeTone::veryCasual));
}

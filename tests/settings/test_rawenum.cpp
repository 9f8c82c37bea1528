/*
 * Checks that each listed DictationAudioRetention value survives toRaw() followed by fromRaw(),
 * and that unknown text, such as "7" or an empty string, gives nullopt and not some default case.
 */
#include "settings/dictationaudioretention.h"

#include <gtest/gtest.h>

TEST(RawEnum, RoundTripsEveryCaseAndRejectsOtherText)
{
    for (const auto r : allCases<DictationAudioRetention>())
        EXPECT_EQ(fromRaw<DictationAudioRetention>(toRaw(r)), r);
    EXPECT_EQ(allCases<DictationAudioRetention>().size(), 5u);
    EXPECT_EQ(allCases<DictationAudioRetention>().front(), DictationAudioRetention::off);
    EXPECT_EQ(fromRaw<DictationAudioRetention>(u"sevenDays"), DictationAudioRetention::sevenDays);
    EXPECT_EQ(fromRaw<DictationAudioRetention>(u"7"), std::nullopt);
    EXPECT_EQ(fromRaw<DictationAudioRetention>(u""), std::nullopt);
}

#pragma once

#include "settings/rawenum.h"

#include <optional>

// How long archived dictation audio is kept with the history records.
enum class DictationAudioRetention { off, oneDay, sevenDays, thirtyDays, forever };

template <>
struct RawEnumCases<DictationAudioRetention>
{
    static constexpr std::array cases{
        std::pair{DictationAudioRetention::off, u"off"},
        std::pair{DictationAudioRetention::oneDay, u"oneDay"},
        std::pair{DictationAudioRetention::sevenDays, u"sevenDays"},
        std::pair{DictationAudioRetention::thirtyDays, u"thirtyDays"},
        std::pair{DictationAudioRetention::forever, u"forever"},
    };
};

// Days of audio kept; none for `forever`, 0 for `off`.
[[nodiscard]] constexpr std::optional<int> retentionDays(DictationAudioRetention r)
{
    switch (r) {
    case DictationAudioRetention::off: return 0;
    case DictationAudioRetention::oneDay: return 1;
    case DictationAudioRetention::sevenDays: return 7;
    case DictationAudioRetention::thirtyDays: return 30;
    case DictationAudioRetention::forever: return std::nullopt;
    }
    return 7;
}

#pragma once

#include "settings/rawenum.h"

// Starting tone of AI rewrites ("Default rewrite tone").
enum class AITonePreference { neutral, friendly, concise, professional };

template <>
struct RawEnumCases<AITonePreference>
{
    static constexpr std::array cases{
        std::pair{AITonePreference::neutral, u"neutral"},
        std::pair{AITonePreference::friendly, u"friendly"},
        std::pair{AITonePreference::concise, u"concise"},
        std::pair{AITonePreference::professional, u"professional"},
    };
};

// Voice focus of AssemblyAI streaming; the raw strings are the service's, not the case names.
enum class AssemblyAIVoiceFocusMode { off, nearField, farField };

template <>
struct RawEnumCases<AssemblyAIVoiceFocusMode>
{
    static constexpr std::array cases{
        std::pair{AssemblyAIVoiceFocusMode::off, u"off"},
        std::pair{AssemblyAIVoiceFocusMode::nearField, u"near-field"},
        std::pair{AssemblyAIVoiceFocusMode::farField, u"far-field"},
    };
};

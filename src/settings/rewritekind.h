#pragma once

#include "settings/rawenum.h"

// The AI rewrite actions. The raw value is the "kind" of the cloud proxy's rewrite request.
enum class RewriteKind {
    reply,
    rewrite,
    shorten,
    fix,
    toneFormal,
    toneCasual,
    toneWarm,
    toneDirect,
    askAI,
    bullets,
    explain,
    translateES,
    translateFR,
    translateDE,
};

template <>
struct RawEnumCases<RewriteKind>
{
    static constexpr std::array cases{
        std::pair{RewriteKind::reply, u"reply"},
        std::pair{RewriteKind::rewrite, u"rewrite"},
        std::pair{RewriteKind::shorten, u"shorten"},
        std::pair{RewriteKind::fix, u"fix"},
        std::pair{RewriteKind::toneFormal, u"toneFormal"},
        std::pair{RewriteKind::toneCasual, u"toneCasual"},
        std::pair{RewriteKind::toneWarm, u"toneWarm"},
        std::pair{RewriteKind::toneDirect, u"toneDirect"},
        std::pair{RewriteKind::askAI, u"askAI"},
        std::pair{RewriteKind::bullets, u"bullets"},
        std::pair{RewriteKind::explain, u"explain"},
        std::pair{RewriteKind::translateES, u"translateES"},
        std::pair{RewriteKind::translateFR, u"translateFR"},
        std::pair{RewriteKind::translateDE, u"translateDE"},
    };
};

// The key under which the usage statistics count a rewrite; part of the stored usage file.
[[nodiscard]] inline QString chipLabel(RewriteKind kind)
{
    switch (kind) {
    case RewriteKind::reply: return QStringLiteral("reply");
    case RewriteKind::rewrite: return QStringLiteral("rewrite");
    case RewriteKind::shorten: return QStringLiteral("shorten");
    case RewriteKind::fix: return QStringLiteral("fix");
    case RewriteKind::toneFormal: return QStringLiteral("tone (formal)");
    case RewriteKind::toneCasual: return QStringLiteral("tone (casual)");
    case RewriteKind::toneWarm: return QStringLiteral("tone (warm)");
    case RewriteKind::toneDirect: return QStringLiteral("tone (direct)");
    case RewriteKind::askAI: return QStringLiteral("Ask AI");
    case RewriteKind::bullets: return QStringLiteral("Bullets");
    case RewriteKind::explain: return QStringLiteral("Explain");
    case RewriteKind::translateES: return QStringLiteral("\u2192 ES");
    case RewriteKind::translateFR: return QStringLiteral("\u2192 FR");
    case RewriteKind::translateDE: return QStringLiteral("\u2192 DE");
    }
    return {};
}

// Whether the result is new text put in at the caret rather than a replacement of its source.
[[nodiscard]] constexpr bool insertsAtCursor(RewriteKind kind)
{
    return kind == RewriteKind::reply || kind == RewriteKind::askAI;
}

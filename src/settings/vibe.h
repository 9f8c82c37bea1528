#pragma once

#include "settings/appprofile.h"
#include "settings/rawenum.h"

#include <QList>
#include <QString>

#include <array>

// The steering of the AI polish of dictated text: how far it may go, the register it writes in,
// and the kind of conversation the receiving application stands for.

enum class PolishIntensity { none, light, medium };

enum class VibeTone { formal, casual, veryCasual, playful };

enum class VibeContext { personal, work, email, other };

template <>
struct RawEnumCases<PolishIntensity>
{
    static constexpr std::array cases{
        std::pair{PolishIntensity::none, u"none"},
        std::pair{PolishIntensity::light, u"light"},
        std::pair{PolishIntensity::medium, u"medium"},
    };
};

template <>
struct RawEnumCases<VibeTone>
{
    static constexpr std::array cases{
        std::pair{VibeTone::formal, u"formal"},
        std::pair{VibeTone::casual, u"casual"},
        std::pair{VibeTone::veryCasual, u"veryCasual"},
        std::pair{VibeTone::playful, u"playful"},
    };
};

template <>
struct RawEnumCases<VibeContext>
{
    static constexpr std::array cases{
        std::pair{VibeContext::personal, u"personal"},
        std::pair{VibeContext::work, u"work"},
        std::pair{VibeContext::email, u"email"},
        std::pair{VibeContext::other, u"other"},
    };
};

// The paragraph of the polish prompt that asks for the tone.
[[nodiscard]] inline QString promptInstruction(VibeTone tone)
{
    switch (tone) {
    case VibeTone::formal:
        return QString::fromUtf16(u"Favor formal register: proper capitalization and full standard punctuation, full sentences, no contractions where a formal alternative reads naturally, no exclamation points — this overrides the base rule against changing punctuation: downgrade an exclamation point the speaker used to a period.");
    case VibeTone::casual:
        return QString::fromUtf16(u"Favor casual register: standard capitalization, contractions are fine, and punctuation can be lighter — a trailing period is optional on short lines, keep it conversational.");
    case VibeTone::veryCasual:
        return QString::fromUtf16(u"Favor very casual, lowercase texting style: do not capitalize the first letter of sentences or any other word that would normally be capitalized — write in all lowercase, like a quick text message. This overrides the base capitalization rules. Punctuation should be minimal: skip the trailing period on short lines, but keep a question mark for real questions.");
    case VibeTone::playful:
        return QString::fromUtf16(u"Favor a playful, upbeat register: standard capitalization and punctuation, contractions are fine, and use exclamation points liberally — add one wherever a sentence could use more energy, not only where the speaker was already clearly excited. This overrides the base rule against changing punctuation: replace plain trailing periods with exclamation points freely, so the whole message reads with more excitement.\nMANDATORY, no exceptions: every sentence that ends in \"?\" or \"!\" must end in \"??\" or \"!!\" instead — always double it, never leave a single one. This is unconventional grammar and it is intentional; do not correct it back to a single mark. Examples: \"Are you free tomorrow?\" → \"Are you free tomorrow??\". \"That's great.\" → \"That's great!!\". \"Can you believe it?\" → \"Can you believe it??\".");
    }
    return {};
}

// The tones offered for a context; a stored tone outside the list is still used as it is.
[[nodiscard]] inline QList<VibeTone> availableTones(VibeContext context)
{
    if (context == VibeContext::personal)
        return {VibeTone::casual, VibeTone::veryCasual, VibeTone::playful};
    return {VibeTone::formal, VibeTone::casual, VibeTone::playful};
}

// The context of the application that receives dictated text, by its bundle identifier: an
// exact match, else the longest listed identifier followed by "." that begins it (an
// application's helper process belongs to the application), else `other`. A Linux application
// id (a desktop file ID or a WM_CLASS, "org.gnome.Geary", "thunderbird.desktop") is looked up
// among the Linux identities first, then translated to its bundle identifier where it has one
// ("slack", "discord.desktop"). Only the application counts: a web mail in a browser, known
// only by its window title, stays `other`.
[[nodiscard]] inline VibeContext vibeContext(const QString& bundleID)
{
    static constexpr std::array linuxRegistry{
        std::pair{u"signal", VibeContext::personal},
        std::pair{u"signal-desktop", VibeContext::personal},
        std::pair{u"org.signal.signal", VibeContext::personal},
        std::pair{u"telegramdesktop", VibeContext::personal},
        std::pair{u"telegram-desktop", VibeContext::personal},
        std::pair{u"org.telegram.desktop", VibeContext::personal},
        std::pair{u"element", VibeContext::personal},
        std::pair{u"element-desktop", VibeContext::personal},
        std::pair{u"im.riot.riot", VibeContext::personal},
        std::pair{u"thunderbird", VibeContext::email},
        std::pair{u"org.mozilla.thunderbird", VibeContext::email},
        std::pair{u"net.thunderbird.thunderbird", VibeContext::email},
        std::pair{u"evolution", VibeContext::email},
        std::pair{u"org.gnome.evolution", VibeContext::email},
        std::pair{u"geary", VibeContext::email},
        std::pair{u"org.gnome.geary", VibeContext::email},
        // A document is none of the conversations.
        std::pair{u"libreoffice-writer", VibeContext::other},
    };
    // "org.telegram.desktop" is an id of its own, not a desktop file name.
    const QString linuxID = bundleID.toLower();
    const QStringView bare = linuxID.endsWith(u".desktop") ? QStringView(linuxID).chopped(8) : QStringView(linuxID);
    for (const auto& [key, context] : linuxRegistry)
        if (linuxID == QStringView(key) || bare == QStringView(key))
            return context;

    static constexpr std::array registry{
        std::pair{u"com.apple.mobilesms", VibeContext::personal},
        std::pair{u"net.whatsapp.whatsapp", VibeContext::personal},
        std::pair{u"org.whispersystems.signal-desktop", VibeContext::personal},
        std::pair{u"ru.keepcoder.telegram", VibeContext::personal},
        std::pair{u"com.hnc.discord", VibeContext::personal},
        std::pair{u"com.facebook.archon", VibeContext::personal},
        std::pair{u"com.instagram.desktop", VibeContext::personal},
        std::pair{u"com.tinyspeck.slackmacgap", VibeContext::work},
        std::pair{u"com.microsoft.teams", VibeContext::work},
        std::pair{u"com.microsoft.teams2", VibeContext::work},
        std::pair{u"us.zoom.xos", VibeContext::work},
        std::pair{u"com.linkedin.linkedin", VibeContext::work},
        std::pair{u"com.lark-online.lark", VibeContext::work},
        std::pair{u"com.apple.mail", VibeContext::email},
        std::pair{u"com.mimestream.mimestream", VibeContext::email},
        std::pair{u"com.microsoft.outlook", VibeContext::email},
        std::pair{u"com.airmail.airmail2", VibeContext::email},
        std::pair{u"com.readdle.smartemail-mac", VibeContext::email},
    };
    const QString id = AppProfile::linuxAlias(bundleID).value_or(bundleID).toLower();
    VibeContext best = VibeContext::other;
    qsizetype bestLength = -1;
    for (const auto& [key, context] : registry) {
        const QStringView k(key);
        if (id == k)
            return context;
        if (k.size() > bestLength && id.size() > k.size() && id.startsWith(k) && id.at(k.size()) == u'.') {
            best = context;
            bestLength = k.size();
        }
    }
    return best;
}

#pragma once

#include "settings/rawenum.h"
#include "transcription/dictationengine.h"

#include <QString>

#include <exception>

// What went wrong with a dictation, as the user is told.
enum class DictationFailureKind {
    offline,
    serviceUnavailable,
    rateLimited,
    authRequired,
    budgetExhausted,
    meteringUnavailable,
    auth,
    quota,
    noSpeech,
    rejectedAudio,
    insertionBlocked,
    passwordField,
    unknown,
};

template <>
struct RawEnumCases<DictationFailureKind>
{
    static constexpr std::array cases{
        std::pair{DictationFailureKind::offline, u"offline"},
        std::pair{DictationFailureKind::serviceUnavailable, u"serviceUnavailable"},
        std::pair{DictationFailureKind::rateLimited, u"rateLimited"},
        std::pair{DictationFailureKind::authRequired, u"authRequired"},
        std::pair{DictationFailureKind::budgetExhausted, u"budgetExhausted"},
        std::pair{DictationFailureKind::meteringUnavailable, u"meteringUnavailable"},
        std::pair{DictationFailureKind::auth, u"auth"},
        std::pair{DictationFailureKind::quota, u"quota"},
        std::pair{DictationFailureKind::noSpeech, u"noSpeech"},
        std::pair{DictationFailureKind::rejectedAudio, u"rejectedAudio"},
        std::pair{DictationFailureKind::insertionBlocked, u"insertionBlocked"},
        std::pair{DictationFailureKind::passwordField, u"passwordField"},
        std::pair{DictationFailureKind::unknown, u"unknown"},
    };
};

// A failed dictation: its kind, the pill's title, the detail sentence and whether the
// recording was kept in the history. The one place that holds these texts.
struct DictationFailure
{
    DictationFailureKind kind = DictationFailureKind::unknown;
    QString title;
    QString detail;
    bool audioSaved = false;

    DictationFailure() = default;
    // `usingPersonalKey`: the failed transcription ran with the user's own key for `engine`;
    // the auth and quota details then name that engine's provider.
    DictationFailure(DictationFailureKind kind, bool audioSaved, bool usingPersonalKey, DictationEngine engine);

    friend bool operator==(const DictationFailure&, const DictationFailure&) = default;

    // The one reading of a transcriber's, the cloud client's or the network's error as a kind.
    [[nodiscard]] static DictationFailureKind classify(const std::exception_ptr& error);
    [[nodiscard]] static DictationFailureKind kindForStatus(int status, const QString& body);
};

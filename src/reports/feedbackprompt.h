#pragma once

#include "reports/uploadoutcome.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

class DefaultsStore;

// How a survey window ended.
struct FeedbackDismissal
{
    enum class Kind { sent, notNow, never, closed, cancelled };
    Kind kind = Kind::cancelled;
    UploadOutcome outcome = UploadOutcome::sent;   // for `sent` only

    [[nodiscard]] static FeedbackDismissal sent(UploadOutcome outcome) { return {Kind::sent, outcome}; }
    [[nodiscard]] static FeedbackDismissal of(Kind kind) { return {kind, UploadOutcome::sent}; }

    friend bool operator==(const FeedbackDismissal& a, const FeedbackDismissal& b)
    {
        return a.kind == b.kind && (a.kind != Kind::sent || a.outcome == b.outcome);
    }
};

// When the survey offers itself: the stored state under "feedbackPrompt.state".
struct FeedbackPromptState
{
    static constexpr QStringView defaultsKey = u"feedbackPrompt.state";
    static constexpr qint64 snoozeSeconds = 604800;
    static constexpr qint64 minimumActiveDays = 3;
    static constexpr int maxSnoozes = 2;

    int snoozeCount = 0;
    std::optional<QDateTime> snoozedUntil;
    bool done = false;

    // "snoozedUntil" is seconds since 1 January 2001 UTC, left out when absent.
    [[nodiscard]] QByteArray toJson() const;
    [[nodiscard]] static std::optional<FeedbackPromptState> fromJson(const QByteArray& bytes);

    // The stored state; the default one when absent or unreadable.
    [[nodiscard]] static FeedbackPromptState load(const DefaultsStore& defaults);
    void store(DefaultsStore& defaults) const;

    // Whether the survey may open by itself now.
    [[nodiscard]] bool allowsPrompt(bool signedIn, qint64 activeDays, const QDateTime& now) const;
    // The change a closed survey makes.
    void apply(const FeedbackDismissal& dismissal, const QDateTime& now);

    friend bool operator==(const FeedbackPromptState&, const FeedbackPromptState&) = default;
};

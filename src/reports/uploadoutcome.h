#pragma once

// The result of one upload of a bug report or a survey answer.
enum class UploadOutcome {
    sent,            // the proxy accepted it
    queued,          // not delivered; kept to send at a later launch
    signInRequired,  // the proxy answered 401; kept
    rateLimited,     // the proxy answered 429; dropped
    tooLarge,        // the proxy answered 413; dropped
    rejected,        // any other 4xx; dropped
    notSaved,        // not delivered, and keeping it failed: nothing was kept
};

// Whether a submission with this outcome leaves the payload in the queue folder.
[[nodiscard]] constexpr bool outcomeIsKept(UploadOutcome outcome)
{
    return outcome == UploadOutcome::queued || outcome == UploadOutcome::signInRequired;
}

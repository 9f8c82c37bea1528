#include "reports/outcomemessages.h"

namespace OutcomeMessages {

namespace {

// The messages both forms share; `sent` and `rejected` differ per form.
QString shared(UploadOutcome outcome)
{
    switch (outcome) {
    case UploadOutcome::queued:
        return QStringLiteral("Couldn't reach Murnavel — saved, and it'll send the next time Murnavel starts.");
    case UploadOutcome::signInRequired:
        return QStringLiteral("Saved — sign in, and it'll send the next time Murnavel starts.");
    case UploadOutcome::rateLimited: return QStringLiteral("You've sent a lot today — try again tomorrow.");
    case UploadOutcome::notSaved: return QStringLiteral("Couldn't send this, and it couldn't be saved. Try again later.");
    case UploadOutcome::sent:
    case UploadOutcome::tooLarge:
    case UploadOutcome::rejected: break;
    }
    return {};
}

} // namespace

QString bugReport(UploadOutcome outcome)
{
    if (outcome == UploadOutcome::sent)
        return QStringLiteral("Sent — thanks. We read every one.");
    if (outcome == UploadOutcome::tooLarge)
        return QStringLiteral("Couldn't send this. Try a shorter description.");
    // Refused for a reason of the server's own (an address it does not know, a client it no
    // longer takes): the length is not the cause.
    if (outcome == UploadOutcome::rejected)
        return QStringLiteral("Couldn't send this — Murnavel's server turned it down. Check for an update, then try "
                              "again.");
    return shared(outcome);
}

QString feedback(UploadOutcome outcome)
{
    if (outcome == UploadOutcome::sent)
        return QStringLiteral("Thank you — the Murnavel team reads every one.");
    if (outcome == UploadOutcome::rejected || outcome == UploadOutcome::tooLarge)
        return QStringLiteral("Couldn't send this. Try a shorter answer.");
    return shared(outcome);
}

} // namespace OutcomeMessages

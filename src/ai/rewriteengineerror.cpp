/*
 * Turns a failure's kind, HTTP status and optional server message into one sentence for the user.
 * The two kinds made with a status can have the server's own words appended; the others give a
 * fixed sentence and ignore both fields.
 */
#include "ai/rewriteengineerror.h"

namespace {

QString withMessage(QString sentence, const std::optional<QString>& message)
{
    // An absent and an empty message count the same, so neither leaves a stray space after the
    // sentence.
    if (message && !message->isEmpty())
        sentence += u' ' + *message;
    return sentence;
}

} // namespace

QString RewriteEngineError::description() const
{
    switch (m_kind) {
    case Kind::httpFailure:
        return withMessage(QStringLiteral("AI service error (HTTP %1).").arg(m_status), m_message);
    case Kind::anthropicError:
        // The status alone does not decide: 404 with "not_found_error: model" gives the model
        // hint, while 404 without a message falls through to "Anthropic service error (HTTP 404)."
        if (m_status == 404 && m_message && m_message->contains(u"not_found", Qt::CaseInsensitive))
            return QStringLiteral("Anthropic model not found. Check MURNAVEL_ANTHROPIC_MODEL or ANTHROPIC_MODEL, "
                                  "then relaunch Murnavel.");
        return withMessage(QStringLiteral("Anthropic service error (HTTP %1).").arg(m_status), m_message);
    case Kind::decoding: return QStringLiteral("Could not read the model response.");
    case Kind::emptyOutput: return QStringLiteral("The model returned an empty string.");
    case Kind::rateLimited: return QString::fromUtf16(u"You’re sending requests too quickly. Try again in a moment.");
    case Kind::overCapacity: return QStringLiteral("Murnavel is temporarily over capacity. Try again later.");
    case Kind::temporarilyUnavailable: return QStringLiteral("AI features are temporarily unavailable. Try again later.");
    case Kind::signInRequired: return QStringLiteral("Your Murnavel sign-in has expired. Sign in again to use rewrites.");
    case Kind::unreachable:
        return QStringLiteral("Could not reach the AI service. Check your internet connection, then try again.");
    case Kind::timedOut: return QStringLiteral("The AI service took too long to answer. Try again.");
    case Kind::notConfigured:
        return QString::fromUtf16(u"AI actions need an Anthropic API key or a Murnavel cloud service. Put "
                                  u"MURNAVEL_ANTHROPIC_KEY=… in ~/.murnavel/dev.env (or set MURNAVEL_PROXY_BASE_URL), "
                                  u"then restart Murnavel.");
    }
    // Reached only when m_kind holds no listed value. The switch has no default, so a compiler can
    // warn about a new kind that lacks a sentence.
    return {};
}

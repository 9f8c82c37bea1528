/*
 * Records whether the space before the caret is the controller's own and logs every report, but
 * signals only when ownership flips, so a new reason or user mark alone reaches no slot.
 */
#include "typing/murnavelcompositionstate.h"

#include "platform/log.h"

namespace {
const Log& compositionLog()
{
    static const Log log(u"composition");
    return log;
}
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace

void MurnavelCompositionState::setTrailingSpaceOwned(bool owned, bool userInitiated, const QString& reason)
{
    const bool changed = m_trailingSpaceOwned != owned;
    m_trailingSpaceOwned = owned;
    // Masked with owned: a call with (false, true) stores false, so no space counts as
    // user-initiated without being owned.
    m_trailingSpaceWasUserInitiated = owned && userInitiated;
    compositionLog().debug(u"[composition] trailingSpaceOwned=%1 userInitiated=%2 — %3",
                           {pub(boolText(owned)), pub(boolText(m_trailingSpaceWasUserInitiated)), pub(reason)});
    if (changed)
        Q_EMIT trailingSpaceOwnedChanged(owned);
}

void MurnavelCompositionState::logInjectionCheckpoint(const QString& label) const
{
    compositionLog().debug(u"[inject-check] %1 trailingSpaceOwned=%2", {pub(label), pub(boolText(m_trailingSpaceOwned))});
}

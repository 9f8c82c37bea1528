/*
 * Sends a text out in parts, the first inside start() and the rest from a single-shot timer that
 * is re-armed after each part. The unsent remainder is the state: it is empty when nothing is left
 * to send. start() begins with stop(), which also drops a finished callback registered before it.
 */
#include "typing/pacedtexttyping.h"

#include "platform/clock.h"
#include "platform/service.h"
#include "settings/graphemes.h"

#include <algorithm>
#include <utility>

PacedTextTyping::PacedTextTyping(QObject* parent)
    : QObject(parent), m_timer(platform::service<Clock>().createTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &Timer::timeout, this, &PacedTextTyping::typeNextPart);
}

PacedTextTyping::~PacedTextTyping() = default;

void PacedTextTyping::start(const QString& text, int perTurn, std::chrono::milliseconds gap, TypePart type)
{
    stop();
    m_rest = text;
    m_perTurn = std::max(1, perTurn);
    m_gap = gap;
    m_type = std::move(type);
    typeNextPart();
}

void PacedTextTyping::stop()
{
    m_timer->stop();
    m_rest.clear();
    m_type = {};
    m_finished = {};
}

void PacedTextTyping::typeNextPart()
{
    if (m_rest.isEmpty())
        return;
    const QString part = Graphemes::first(m_rest, m_perTurn);
    // Cuts the part off before the callback runs, so isTyping() is already false during the last
    // one. Removing at least one unit guarantees progress even for an empty part.
    m_rest.remove(0, std::max<qsizetype>(1, part.size()));
    // The callbacks may start another text or stop this one: keep what this turn needs.
    const TypePart type = m_type;
    if (type)
        type(part);
    if (!m_rest.isEmpty()) {
        if (m_type)
            m_timer->start(m_gap);
        return;
    }
    // Emptied before the call, so the callback runs once and can start a new text with its own
    // finished callback.
    if (const auto finished = std::exchange(m_finished, {}))
        finished();
}

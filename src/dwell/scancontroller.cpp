/*
 * Drives a highlight with one timer through three phases: idle, stepping over rows, and stepping
 * over the items of one row. A press starts a scan, enters the highlighted row or hands the item
 * to onSelectKey, while timeouts reach advance(), which moves the index or gives up after too many
 * passes. Both paths share the phase, the two indices and the pass count, and a press clears that
 * count.
 */
#include "dwell/scancontroller.h"

#include "platform/clock.h"
#include "platform/service.h"

#include <algorithm>
#include <cmath>

ScanController::ScanController(QObject* parent) : QObject(parent) {}

ScanController::~ScanController() = default;

// Emits even when the value is unchanged. A start emits three times, so a listener can see the new
// phase while the indices still hold their old values.
void ScanController::setPhase(Phase phase)
{
    m_phase = phase;
    Q_EMIT changed();
}

void ScanController::setRowIndex(qint64 row)
{
    m_rowIndex = row;
    Q_EMIT changed();
}

void ScanController::setColumnIndex(qint64 column)
{
    m_columnIndex = column;
    Q_EMIT changed();
}

void ScanController::start()
{
    m_cyclesCompleted = 0;
    if (rowCount < 1)
        return;
    setPhase(Phase::row);
    setRowIndex(0);
    setColumnIndex(0);
    scheduleAdvance();
}

void ScanController::stop()
{
    m_cyclesCompleted = 0;
    if (m_timer)
        m_timer->stop();
    setPhase(Phase::idle);
    setRowIndex(0);
    setColumnIndex(0);
}

void ScanController::resetPosition()
{
    if (m_phase == Phase::idle)
        return;
    m_cyclesCompleted = 0;
    setPhase(Phase::row);
    setRowIndex(0);
    setColumnIndex(0);
    scheduleAdvance();
}

void ScanController::selectPressed()
{
    const Phase pressedIn = m_phase;
    m_cyclesCompleted = 0;
    switch (pressedIn) {
    case Phase::idle:
        start();
        return;
    case Phase::row:
        // An empty row keeps the highlight stepping on the timer it has.
        if (columnsAt(m_rowIndex) < 1)
            return;
        setPhase(Phase::key);
        setColumnIndex(0);
        scheduleAdvance();
        return;
    case Phase::key:
        // The handler may call stop(), so the phase is read again afterwards; otherwise the lines
        // below would restart a scan that was just ended.
        onSelectKey(m_rowIndex, m_columnIndex);
        if (m_phase == Phase::idle)
            return; // the selected item stopped scanning
        setPhase(Phase::row);
        setColumnIndex(0);
        scheduleAdvance();
        return;
    }
}

bool ScanController::isHighlighted(qint64 row, qint64 column) const
{
    switch (m_phase) {
    case Phase::idle: return false;
    case Phase::row: return row == m_rowIndex;
    case Phase::key: return row == m_rowIndex && column == m_columnIndex;
    }
    return false;
}

bool ScanController::isStepping() const
{
    return m_timer && m_timer->isActive();
}

// Restarts the full interval, so a fresh highlight is not cut short by a step already under way.
// advance() does not call this and relies on the timer repeating.
void ScanController::scheduleAdvance()
{
    if (!m_timer) {
        m_timer = platform::service<Clock>().createTimer(this);
        connect(m_timer.get(), &Timer::timeout, this, &ScanController::advance);
    }
    m_timer->stop();
    const double ms = std::isfinite(intervalMs) ? intervalMs : 1000.0;
    // Capping at one day before rounding keeps huge settings in integer range; a setting of 100
    // becomes 150 ms.
    m_currentStep = std::max(minimumStep, std::chrono::milliseconds(std::llround(std::min(ms, 86'400'000.0))));
    m_timer->start(m_currentStep);
}

void ScanController::advance()
{
    switch (m_phase) {
    case Phase::idle:
        return;
    case Phase::row: {
        if (rowCount < 1)
            return;
        const qint64 next = (m_rowIndex + 1) % rowCount;
        // Wrapping to row 0 completes a pass. With 4 rows and maxCycles 3, the twelfth step stops
        // the scan.
        if (next == 0 && ++m_cyclesCompleted >= cycleLimit()) {
            stop();
            return;
        }
        setRowIndex(next);
        return;
    }
    case Phase::key: {
        const qint64 count = columnsAt(m_rowIndex);
        if (count < 1) {
            // The row lost its items while being scanned, so stepping goes back to rows.
            setPhase(Phase::row);
            m_cyclesCompleted = 0;
            return;
        }
        const qint64 next = (m_columnIndex + 1) % count;
        if (next == 0 && ++m_cyclesCompleted >= cycleLimit()) {
            // Gives up on the row's items and steps rows again, from the same row.
            setPhase(Phase::row);
            setColumnIndex(0);
            m_cyclesCompleted = 0;
            return;
        }
        setColumnIndex(next);
        return;
    }
    }
}

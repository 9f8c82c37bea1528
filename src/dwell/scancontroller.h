#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class Timer;

// The timing and selection state machine of switch scanning. A highlight steps by itself
// through `rowCount` rows; a press of the switch enters the highlighted row, the highlight then
// steps through that row's items, and a second press selects the item (`onSelectKey`). It
// knows nothing of what the rows hold: the owner sets the row count, the items per row and the
// selection handler, and reconfigures them whenever the scanned surface changes.
//
// One step timer on the Clock: every start, press and reset restarts it with the interval of
// that moment, and stop() stops it, so no step ever follows a stop. Main thread only.
class ScanController : public QObject
{
    Q_OBJECT
public:
    enum class Phase { idle, row, key };

    // The shortest step: a faster setting still steps every 0.15 s.
    static constexpr std::chrono::milliseconds minimumStep{150};

    explicit ScanController(QObject* parent = nullptr);
    ~ScanController() override;

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] qint64 rowIndex() const { return m_rowIndex; }
    [[nodiscard]] qint64 columnIndex() const { return m_columnIndex; }

    // Read at the next step or press; writing them changes nothing by itself.
    double intervalMs = 1000;
    qint64 rowCount = 0;
    std::function<qint64(qint64 row)> columnsAt = [](qint64) -> qint64 { return 0; };
    std::function<void(qint64 row, qint64 column)> onSelectKey = [](qint64, qint64) {};
    // Passes without a press after which a phase gives up; below 1 counts as 1.
    qint64 maxCycles = 3;

    void start();
    void stop();
    // Back to the first row of a running scan; nothing while idle.
    void resetPosition();
    // The switch was pressed.
    void selectPressed();
    [[nodiscard]] bool isHighlighted(qint64 row, qint64 column) const;

    // The step timer runs (scanning and not given up).
    [[nodiscard]] bool isStepping() const;
    // The step the timer runs with now (the interval of its last restart).
    [[nodiscard]] std::chrono::milliseconds currentStep() const { return m_currentStep; }

Q_SIGNALS:
    // The phase, the row or the item was assigned.
    void changed();

private:
    void scheduleAdvance();
    void advance();
    void setPhase(Phase phase);
    void setRowIndex(qint64 row);
    void setColumnIndex(qint64 column);
    [[nodiscard]] qint64 cycleLimit() const { return maxCycles < 1 ? 1 : maxCycles; }

    Phase m_phase = Phase::idle;
    qint64 m_rowIndex = 0;
    qint64 m_columnIndex = 0;
    qint64 m_cyclesCompleted = 0;
    std::unique_ptr<Timer> m_timer;
    std::chrono::milliseconds m_currentStep{0};
};

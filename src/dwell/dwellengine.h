#pragma once

#include "dwell/dwellhit.h"

// The result of one pointer sample.
struct DwellEngineEvent
{
    enum class Kind { progress, fire, idle };
    Kind kind = Kind::idle;
    double progress = 0;
    DwellHit hit;

    static DwellEngineEvent idle() { return {}; }
    friend bool operator==(const DwellEngineEvent&, const DwellEngineEvent&) = default;
};

// The timing state machine of dwell clicking: fed one sample at a time (position in points,
// the hit under the pointer, monotonic seconds), it answers the progress of the running
// dwell, a fire, or nothing. Its owner resets it after a fire and when dwell goes off.
struct DwellEngine
{
    // The shortest dwell, whatever the settings say.
    static constexpr double minimumSeconds = 0.05;

    DwellEngineConfig config;
    DwellHit hit;
    double progress = 0;
    QPointF anchor;
    double startedAt = 0;
    std::optional<QPointF> lastFirePoint;
    bool awaitingPostActionMove = false;

    DwellEngineEvent pointerMoved(QPointF point, DwellHit sampleHit, double now);
    // The hit dwell may act on under the current settings, or none.
    [[nodiscard]] DwellHit eligible(const DwellHit& hit) const;
    // Drops the running dwell.
    void resetDwell()
    {
        hit = DwellHit::none();
        progress = 0;
        startedAt = 0;
    }

private:
    DwellEngineEvent advance(double now);
};

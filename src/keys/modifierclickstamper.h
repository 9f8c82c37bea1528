#pragma once

#include "platform/eventtaps.h"

#include <QHash>

#include <functional>

// The decisions of the modifier-stamping tap, kept apart from the tap so they can be checked
// event by event. A gesture keeps the flags its press was stamped with until its release,
// even when the latches change in between; a press that was not stamped has nothing stamped
// on its drags or release.
struct ModifierClickStamper
{
    struct Decision
    {
        quint64 stamp = 0;             // flags to add to the event
        bool completesGesture = false; // a stamped press has been released
        bool operator==(const Decision&) const = default;
    };
    // Whether the point lies on one of our own windows (the keyboard panel and its panels).
    using OwnWindowTest = std::function<bool(QPoint)>;

    quint64 latchedFlags = 0;
    QHash<int, quint64> gestures; // button -> flags its press was stamped with

    Decision decide(const GlobalMouseEvent& event, const OwnWindowTest& isOverOwnWindow);
};

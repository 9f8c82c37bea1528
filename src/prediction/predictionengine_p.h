#pragma once

#include "prediction/predictionengine.h"

#include <functional>

// The engine's running tasks: cancelling one is destroying it.
//
// A running presentation. Its race ends by itself (the deadline always fires); a presentation
// that was replaced is recognised by its sequence number and publishes nothing.
struct PredictionEngine::PresentTask
{
};

// A pending on-device merge; its answer is dropped unless the generation still matches.
struct PredictionEngine::FoundationTask
{
    qint64 generation = 0;
};

#pragma once

#include "prediction/predictionengine.h"

#include <functional>

// The engine's running tasks: cancelling one is destroying it.
struct PredictionEngine::PresentTask
{
    std::function<void()> cancelDeadline;
    ~PresentTask()
    {
        if (cancelDeadline)
            cancelDeadline();
    }
};

struct PredictionEngine::FoundationTask
{
    qint64 generation = 0;
};


#pragma once

#include "platform/log.h"
#include "typing/changerelay.h"
#include "typing/murnavelcontroller.h"
#include "typing/pacedtexttyping.h"

#include <QHash>

#include <vector>

class Timer;

struct MurnavelController::Private
{
    std::vector<std::unique_ptr<ChangeRelay>> relays;
    std::unique_ptr<Timer> idleRefreshTimer;
    std::unique_ptr<Timer> refreshDebounceTimer;
    std::unique_ptr<Timer> mirrorPersistTimer;
    // Ends the error line's time (lastErrorDuration); runs only while an error shows.
    std::unique_ptr<Timer> lastErrorTimer;
    QSet<QString> rejectedSpellAutoFixWords;
    bool elevenLabsKeyPresent = false;
    // Key identifier -> heat-map code of the active layout's grid; rebuilt after a settings change.
    std::optional<QHash<QString, int>> positionCodes;
    // A custom key's text still going out; a key tap stops it.
    std::unique_ptr<PacedTextTyping> customText;
};

// The loggers of the typing controller.
const Log& compositionLog();
const Log& errorsLog();

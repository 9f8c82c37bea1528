#pragma once

#include "platform/log.h"

// The dwell controller's log channels.
namespace DwellLogs {
const Log& scroll();
const Log& move();
const Log& action();
} // namespace DwellLogs

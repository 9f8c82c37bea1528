#pragma once

#include "transcription/canceltoken.h"

#include <QCoroTask>

#include <chrono>
#include <functional>

// Requests that outlive the call that started them (the deletion of a finished AssemblyAI
// job). The application waits for them when it quits, at most `limit`, then aborts them, so
// none is left to resume once the network session is gone.
namespace PendingCleanups {

// Starts `work()` detached and tracked. After finish() it is not started at all.
void start(const std::function<QCoro::Task<>()>& work);
// The token the tracked work sends its requests with; finish() cancels it.
[[nodiscard]] CancelToken token();
[[nodiscard]] int running();
[[nodiscard]] bool isFinished();

// Waits on the Clock until nothing runs or `limit` passed, then aborts what still runs. The
// default keeps a quit well within a second (a deletion normally answers in a few hundred ms).
void finish(std::chrono::milliseconds limit = std::chrono::milliseconds(500));

// Tests only: open again with a fresh token.
void resetForTesting();

} // namespace PendingCleanups

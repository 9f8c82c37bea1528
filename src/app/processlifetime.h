#pragma once

#include <functional>
#include <optional>

// The start and the end of the murnavel process on a real desktop.
namespace ProcessLifetime {

// Checks that the display Qt is about to use can be opened, before Qt's platform plugin tries
// (which aborts the process when it cannot). Returns the exit code after telling the user on
// standard error, or none when the start may go on.
[[nodiscard]] std::optional<int> checkDisplay();

// Runs `save` when the process is ended from inside Qt without the event loop returning (the
// X server went away at logout: Qt calls exit()), then ends the process at once. Call once the
// objects `save` touches exist; cancelAbruptExit() before they go.
void saveOnAbruptExit(std::function<void()> save);
void cancelAbruptExit();

// Ends the process now with `code`: the stores must already be written. Worker threads still
// busy with work nobody waits for (spelling guesses, candidate look-ups) are abandoned rather
// than joined, so the end never waits on them.
[[noreturn]] void finish(int code);

} // namespace ProcessLifetime

#pragma once

struct _XDisplay;

// Catches the X errors of one connection between begin() and end() instead of letting Xlib's
// default handler end the process (a grab another client holds fails with BadAccess).
namespace X11ErrorTrap {

void begin(_XDisplay* display);
// Waits for the server to process every request so far; returns the first error code seen
// since begin(), 0 when none.
[[nodiscard]] int end(_XDisplay* display);
// Before closing the connection.
void forget(_XDisplay* display);

} // namespace X11ErrorTrap

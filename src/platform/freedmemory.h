#pragma once

// Hands memory the process has freed back to the system. The C library keeps freed blocks for
// reuse, so the parse peaks of a one-time load (tens of megabytes, on a worker thread's own
// arena) would otherwise stay resident for the life of the keyboard. Takes a few milliseconds:
// call it off the main thread, after a large load.
void releaseFreedMemory();

#pragma once

#include <QtGlobal>

// Hands memory the process has freed back to the system. The C library keeps freed blocks for
// reuse, so the parse peaks of a one-time load (tens of megabytes, on a worker thread's own
// arena) would otherwise stay resident for the life of the keyboard. Takes a few milliseconds:
// call it off the main thread, after a large load.
void releaseFreedMemory();

// Keeps the C library's thresholds for giving large blocks back to the system where they start.
// By default each large block freed raises them, up to tens of megabytes, so that after the
// start-up loads a worker's freed memory stays with the process (releaseFreedMemory() does not
// reach the free top of a worker's arena). Call first thing in main, before any thread starts.
void keepFreedMemoryThresholdsFixed();

// Drops the whole pages of a read-only, file-backed range (an embedded resource read once) from
// the resident set; a later read fetches them from the file again. Nothing for other memory.
void releaseReadOnlyPages(const void* data, qsizetype size);

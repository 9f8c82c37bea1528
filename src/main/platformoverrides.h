#pragma once

// What this build of the program installs over the Linux platform services, right after them.
// The program itself installs nothing (nooverrides.cpp); the end-to-end tests build it once more
// with their own definition (tests/support/microphonefile/), which plays a file as the microphone.
void installPlatformOverrides();

/*
 * Leaves the platform services untouched by defining an empty hook.
 */
#include "main/platformoverrides.h"

void installPlatformOverrides() {}

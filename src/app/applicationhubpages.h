#pragma once

#include "hub/hubpages.h"

// The hub's page table in the running application: the Dashboard and the content pages over
// the process's stores. Also points the dictionary's learned typing words at the typing model.
[[nodiscard]] HubPageTable applicationHubPages();

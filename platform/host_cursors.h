// Host builds only: the stand-in cursors, each a token of its own, and what was done with them.
#pragma once
#include <cstdint>

namespace kuvix {

struct HostCursors {
    int32_t live = 0;            // made and not yet destroyed
    void* shown = nullptr;       // the cursor set last
    int32_t destroyed_shown = 0; // destroyed while it was the cursor shown
};

extern HostCursors g_host_cursors;

} // namespace kuvix

// The shared record behind a icon handle: an icon (pixels, system icon and cursor objects).
// Only the reference count lives here yet; the module that owns icons adds the contents and installs
// its free function in RecordKind<IconRecord>::free.
#pragma once

#include <cstdint>

#include "foundation/handle.h"

namespace kuvix {

struct IconRecord {
    int32_t count;
};

template <> struct RecordKind<IconRecord> {
    static IconRecord empty;
    static void (*free)(IconRecord*);
};

} // namespace kuvix

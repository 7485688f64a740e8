// The shared record behind a sound handle: a sound (format and samples).
// Only the reference count lives here yet; the module that owns sounds adds the contents and installs
// its free function in RecordKind<SoundRecord>::free.
#pragma once

#include <cstdint>

#include "foundation/handle.h"

namespace kuvix {

struct SoundRecord {
    int32_t count;
};

template <> struct RecordKind<SoundRecord> {
    static SoundRecord empty;
    static void (*free)(SoundRecord*);
};

} // namespace kuvix

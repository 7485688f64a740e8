// The shared record behind a sound handle: a sound (format and samples).
// The module that owns sounds installs its free function in RecordKind<SoundRecord>::free.
#pragma once

#include <cstdint>

#include "foundation/handle.h"

namespace kuvix {

struct SoundRecord {
    int32_t count;
    int32_t size = 0;     // bytes of data, format block included
    int32_t rate = 22050; // samples per second
    int32_t format = 1;   // wave format tag, 1 = PCM
    int32_t channels = 1;
    int32_t bits = 16;         // per sample
    int32_t header_length = 0; // bytes of wave format block at the start of data, 0 for PCM
    uint8_t* data = nullptr;
};

template <> struct RecordKind<SoundRecord> {
    static SoundRecord empty;
    static void (*free)(SoundRecord*);
};

} // namespace kuvix

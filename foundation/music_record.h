// The shared record behind a music handle: a music (MIDI data).
// The module that owns music installs its free function in RecordKind<MusicRecord>::free.
#pragma once

#include <cstdint>

#include "foundation/handle.h"

namespace kuvix {

struct MusicRecord {
    int32_t count;
    int32_t size = 0; // bytes
    int32_t reserved = 0;
    uint8_t* data = nullptr; // the complete MIDI file
};

template <> struct RecordKind<MusicRecord> {
    static MusicRecord empty;
    static void (*free)(MusicRecord*);
};

} // namespace kuvix

// The shared record behind a music handle: a music (MIDI data).
// Only the reference count lives here yet; the module that owns musics adds the contents and installs
// its free function in RecordKind<MusicRecord>::free.
#pragma once

#include <cstdint>

#include "foundation/handle.h"

namespace kuvix {

struct MusicRecord {
    int32_t count;
};

template <> struct RecordKind<MusicRecord> {
    static MusicRecord empty;
    static void (*free)(MusicRecord*);
};

} // namespace kuvix

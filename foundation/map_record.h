// The shared record behind a map handle: a map (width, height and the cells, each an icon handle and a
// value). Only the reference count lives here yet; the module that owns maps adds the contents and installs
// its free function in RecordKind<MapRecord>::free.
#pragma once

#include <cstdint>

#include "foundation/handle.h"

namespace kuvix {

struct MapRecord {
    int32_t count;
};

template <> struct RecordKind<MapRecord> {
    static MapRecord empty;
    static void (*free)(MapRecord*);
};

} // namespace kuvix

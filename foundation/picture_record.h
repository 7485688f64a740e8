// The shared record behind a picture handle: a picture (size and pixel buffer).
// Only the reference count lives here yet; the module that owns pictures adds the contents and installs
// its free function in RecordKind<PictureRecord>::free.
#pragma once

#include <cstdint>

#include "foundation/handle.h"

namespace kuvix {

struct PictureRecord {
    int32_t count;
};

template <> struct RecordKind<PictureRecord> {
    static PictureRecord empty;
    static void (*free)(PictureRecord*);
};

} // namespace kuvix

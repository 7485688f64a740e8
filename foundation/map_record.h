// The shared record behind a map handle: a map (width, height and the cells, each an icon handle and a
// value). The module that owns maps installs its free function in RecordKind<MapRecord>::free.
#pragma once

#include <cstdint>

#include "foundation/handle.h"
#include "foundation/icon_record.h"

namespace kuvix {

// Bits 0..9 cell number 1, 10..19 cell number 2, 20..26 cell number 3, 27..31 switches 1..5.
struct MapCell {
    Handle<IconRecord> icon;
    uint32_t value = 0;
};

struct MapRecord {
    int32_t count;
    int32_t width = 1;  // cells, at least 1
    int32_t height = 1; // cells, at least 1
    // width x height cells, row 0 at the bottom, cell (x, y) at y x width + x; usually the same block as
    // the record, directly behind it.
    MapCell* cells = nullptr;
};

template <> struct RecordKind<MapRecord> {
    static MapRecord empty;
    static void (*free)(MapRecord*);
};

} // namespace kuvix

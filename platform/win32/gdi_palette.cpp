/*
 * Builds GDI palettes from four-byte color entries and deletes them.
 */
#include "platform/gdi_palette.h"

#include <cstdlib>
#include <windows.h>

namespace kuvix {

void* platform::create_palette(const uint8_t* entries, int count) {
    // LOGPALETTE holds one entry inline; room for the rest follows it.
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[255];
    } p{};
    p.head.palVersion = 0x300;
    // There is room for 256 entries, so count must not exceed that.
    p.head.palNumEntries = static_cast<WORD>(count);
    PALETTEENTRY* e = p.head.palPalEntry;
    for (int i = 0; i < count; ++i) {
        // Entries are stored blue first: bytes 10, 20, 30, 0 become red 30, green 20, blue 10.
        e[i].peRed = entries[4 * i + 2];
        e[i].peGreen = entries[4 * i + 1];
        e[i].peBlue = entries[4 * i];
        e[i].peFlags = 0;
    }
    return CreatePalette(&p.head);
}

void platform::delete_palette(void* palette) {
    if (palette != nullptr) DeleteObject(static_cast<HPALETTE>(palette));
}

} // namespace kuvix

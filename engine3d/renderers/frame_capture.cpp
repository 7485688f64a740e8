/*
 * Saves frames as numbered bitmap files when an environment variable names a folder.
 * surface_to_rgba turns a locked surface into RGBA rows running bottom-up, the order in which
 * bitmap_file_from_rgba stores them, and capture_frame_rgba writes the result to disk. The on/off
 * answer, the folder and the next number live in one shared state, filled by the first call of
 * frame_capture_on.
 */
#include "engine3d/renderers/frame_capture.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/system.h"

namespace kuvix {

namespace {

constexpr const char* CAPTURE_VARIABLE = "KUVIX_FRAME_CAPTURE";
constexpr int32_t FOLDER_CAPACITY = 260;

struct CaptureState {
    bool read = false;
    bool on = false;
    char folder[FOLDER_CAPACITY] = {};
    int32_t next = 1;
};
CaptureState g_capture;

// Copied bytewise because header fields such as the one at offset 2 are not aligned to 4.
void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

} // namespace

bool frame_capture_on() {
    if (!g_capture.read) {
        // Set before the look-up, so a missing variable is not asked for again. An empty value
        // counts as off.
        g_capture.read = true;
        g_capture.on = platform::environment_variable(CAPTURE_VARIABLE, g_capture.folder, FOLDER_CAPACITY) &&
                       g_capture.folder[0] != 0;
    }
    return g_capture.on;
}

std::vector<uint8_t> bitmap_file_from_rgba(const uint8_t* rgba, int32_t width, int32_t height) {
    // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in
    // 16.
    const int64_t stride = (int64_t(width) * 3 + 3) & ~int64_t(3);
    const int64_t image = stride * height;
    // 54 is the 14-byte file header plus the 40-byte info header. The zero fill supplies the row
    // padding and the header fields not set below.
    std::vector<uint8_t> file(static_cast<size_t>(54 + image), 0);
    uint8_t* h = file.data();
    h[0] = 'B', h[1] = 'M';
    put32(h + 2, static_cast<uint32_t>(54 + image));
    put32(h + 10, 54);
    put32(h + 14, 40);
    put32(h + 18, static_cast<uint32_t>(width));
    // A positive height tells readers that the bottom row comes first.
    put32(h + 22, static_cast<uint32_t>(height));
    h[26] = 1, h[28] = 24;
    put32(h + 34, static_cast<uint32_t>(image));
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* out = h + 54 + y * stride;
        const uint8_t* in = rgba + y * int64_t(width) * 4;
        for (int64_t x = 0; x < width; ++x, in += 4, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
    }
    return file;
}

bool surface_to_rgba(const uint8_t* bits, int64_t pitch, SurfacePixels kind, int32_t width, int32_t height,
                     std::vector<uint8_t>& rgba) {
    if (kind == SURFACE_UNKNOWN || width <= 0 || height <= 0) return false;
    rgba.resize(size_t(width) * size_t(height) * 4);
    // Repeats the top bits in the low ones so that the full range is reached: 31 of 5 bits becomes
    // 248 | 7 = 255, where a plain shift would stop at 248.
    auto expand = [](uint32_t v, int32_t width_bits) {
        return uint8_t(width_bits == 5 ? (v << 3 | v >> 2) : (v << 2 | v >> 4));
    };
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* in = bits + y * pitch;
        // Surface row 0 goes to the last output row, which flips the picture.
        uint8_t* out = rgba.data() + (height - 1 - y) * int64_t(width) * 4;
        for (int64_t x = 0; x < width; ++x, out += 4) {
            uint16_t v16;
            switch (kind) {
            case SURFACE_XRGB8888: out[0] = in[x * 4 + 2], out[1] = in[x * 4 + 1], out[2] = in[x * 4]; break;
            case SURFACE_RGB888: out[0] = in[x * 3 + 2], out[1] = in[x * 3 + 1], out[2] = in[x * 3]; break;
            case SURFACE_RGB565:
                std::memcpy(&v16, in + x * 2, 2);
                out[0] = expand(v16 >> 11, 5), out[1] = expand((v16 >> 5) & 63, 6),
                out[2] = expand(v16 & 31, 5);
                break;
            default:
                std::memcpy(&v16, in + x * 2, 2);
                out[0] = expand((v16 >> 10) & 31, 5), out[1] = expand((v16 >> 5) & 31, 5),
                out[2] = expand(v16 & 31, 5);
                break;
            }
            // These layouts carry no alpha, so each pixel is made opaque.
            out[3] = 255;
        }
    }
    return true;
}

bool capture_frame_rgba(const uint8_t* rgba, int32_t width, int32_t height) {
    if (!frame_capture_on() || width <= 0 || height <= 0) return false;
    char name[FOLDER_CAPACITY + 32];
    std::snprintf(name, sizeof name, "%s/frame-%05d.bmp", g_capture.folder, g_capture.next);
    std::vector<uint8_t> file = bitmap_file_from_rgba(rgba, width, height);
    platform::FileHandle f = platform::file_open_write(name);
    if (!f) return false;
    // Setting the size after writing also cuts off the rest of a longer file of the same name.
    bool ok = platform::file_write_at(f, 0, file.data(), static_cast<int32_t>(file.size())) ==
                  static_cast<int32_t>(file.size()) &&
              platform::file_set_size(f, static_cast<int64_t>(file.size()));
    platform::file_close(f);
    // A failed write keeps its number for the next frame, so the sequence gets no gaps.
    if (ok) ++g_capture.next;
    return ok;
}

} // namespace kuvix

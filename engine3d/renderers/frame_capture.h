// Screenshots of the 3D view: when KUVIX_FRAME_CAPTURE names a folder, each presented frame is written
// there as frame-00001.bmp, frame-00002.bmp, ... (24-bit, the view's size, rows as on the screen).
#pragma once
#include <cstdint>
#include <vector>

namespace kuvix {

// Whether frames are captured (the variable is read once).
bool frame_capture_on();
// The 24-bit bitmap file of width x height pixels given as RGBA bytes, rows bottom-up.
std::vector<uint8_t> bitmap_file_from_rgba(const uint8_t* rgba, int32_t width, int32_t height);
// The pixel layouts of the surfaces frames are read from.
enum SurfacePixels : int32_t {
    SURFACE_XRGB8888,
    SURFACE_RGB888,
    SURFACE_RGB565,
    SURFACE_XRGB1555,
    SURFACE_UNKNOWN
};
// The top-down rows of a locked surface (pitch bytes apart) as RGBA bytes, rows bottom-up; false for an
// unknown layout.
bool surface_to_rgba(const uint8_t* bits, int64_t pitch, SurfacePixels kind, int32_t width, int32_t height,
                     std::vector<uint8_t>& rgba);
// Writes the next frame file; false when it cannot be written.
bool capture_frame_rgba(const uint8_t* rgba, int32_t width, int32_t height);

} // namespace kuvix

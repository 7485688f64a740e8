// How an exec function runs an operand of each value type into a value of its C++ type.
#pragma once
#include "exec/exec.h"
#include "image/value_types.h"

namespace kuvix {

// Runs the next operand of type V into a value.
inline void run_value(double* out) {
    *out = run_number();
}
inline void run_value(uint8_t* out) {
    *out = run_truth() ? 1 : 0;
}
inline void run_value(TextString* out) {
    run_text(out);
}
inline void run_value(IconHandle* out) {
    run_icon(out);
}
inline void run_value(MapHandle* out) {
    run_map(out);
}
inline void run_value(PictureHandle* out) {
    run_picture(out);
}
inline void run_value(SpriteValue* out) {
    run_sprite(out);
}
inline void run_value(SoundHandle* out) {
    run_sound(out);
}
inline void run_value(MusicHandle* out) {
    run_music(out);
}

} // namespace kuvix

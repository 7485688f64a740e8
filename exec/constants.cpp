#include "exec/constants.h"

namespace kuvix {

uint8_t exec_true() {
    return 1;
}
uint8_t exec_false() {
    return 0;
}
void exec_empty_text(TextString* out) {
    *out = TextString();
}
void exec_empty_icon(IconHandle* out) {
    *out = IconHandle();
}
void exec_empty_picture(PictureHandle* out) {
    *out = PictureHandle();
}
void exec_empty_sound(SoundHandle* out) {
    *out = SoundHandle();
}
void exec_empty_music(MusicHandle* out) {
    *out = MusicHandle();
}

} // namespace kuvix

/*
 * Gives fixed values without looking at the item: the two truth values are returned, while texts
 * and resource handles are assigned into the caller's slot, so whatever the slot held before is
 * replaced.
 */
#include "exec/constants.h"

namespace kuvix {

KUVIX_EXEC uint8_t exec_true(const ExecItem*) {
    return 1;
}
KUVIX_EXEC uint8_t exec_false(const ExecItem*) {
    return 0;
}
KUVIX_EXEC void exec_empty_text(const ExecItem*, TextString* out) {
    *out = TextString();
}
KUVIX_EXEC void exec_empty_icon(const ExecItem*, IconHandle* out) {
    *out = IconHandle();
}
KUVIX_EXEC void exec_empty_picture(const ExecItem*, PictureHandle* out) {
    *out = PictureHandle();
}
KUVIX_EXEC void exec_empty_sound(const ExecItem*, SoundHandle* out) {
    *out = SoundHandle();
}
KUVIX_EXEC void exec_empty_music(const ExecItem*, MusicHandle* out) {
    *out = MusicHandle();
}

} // namespace kuvix

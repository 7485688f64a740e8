// The hand-over points before their subsystems exist. Each subsystem replaces its own functions here
// by its real ones.
#include "executor/subsystem_hooks.h"

#include "executor/message_loop.h"

namespace kuvix {

void playfield_mark_all_dirty() {}

bool input_filter(const WindowMessage& m) {
    if (m.message != MSG_KEYDOWN && m.message != MSG_SYSKEYDOWN) return false;
    if (paused) {
        paused = false; // the press that ends a pause does nothing else
        return false;
    }
    if (m.wparam == KEY_PAUSE) paused = true;
    return false;
}
void input_update_mouse_position() {}
void input_focus_gained() {}

bool find_dialog_message(const WindowMessage&) {
    return false;
}
void window_layout(int32_t) {}

void view3d_release() {}
void view3d_restart() {}
void view3d_rebuild_viewport() {}
void render_3d_frame() {}

void subsystems_start_run() {}

void sound_shutdown() {}
void music_shutdown() {}
void network_shutdown() {}
void sockets_shutdown() {}
void mouse_cursor_restore() {}
void renderers_shutdown() {}
void console_free() {}
void mixer_close() {}
void serial_close_all() {}
void fonts_release() {}

} // namespace kuvix

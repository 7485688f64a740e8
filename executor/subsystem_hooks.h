// Where the main window, the tick and the pump hand over to the later subsystems. Each is a plain
// function of the subsystem named beside it; until that subsystem lands its version here does nothing
// (or, where noted, only what the executor itself needs).
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace kuvix {

// The tick, in its order (input, sound, music and CD, device timers; sprites only when not paused).
void input_tick();         // keyboard, mouse and joysticks: mouse position stale, per-tick countdowns
void sound_tick();         // sound output: refill the playing buffers
void music_tick();         // music device and CD audio
void device_timers_tick(); // files closed when idle, network session re-read
void sprites_tick();       // moving and animated sprites

// The playfield display: recompose the dirty cells and show them; mark everything dirty.
void playfield_refresh();
void playfield_mark_all_dirty();

// Input: the filter that sees every message before it is dispatched (true: swallowed), the mouse
// position update when the queue is empty, and the main window gaining the focus. The filter here
// keeps only the Pause key's hold: Pause sets it, the next key press clears it.
bool input_filter(const WindowMessage& message);
void input_update_mouse_position();
void input_focus_gained();

// Window controls: the modeless find dialog's messages (true: handled), laying out a window's contents.
bool find_dialog_message(const WindowMessage& message);
void window_layout(int32_t window_index);

// The 3D view: release and restart around display changes, rebuild the viewport after a size change.
void view3d_release();
void view3d_restart();
void view3d_rebuild_viewport();

// The run's first step: fonts, network application id, device, file, sound and 3D state, sprite 0.
void subsystems_start_run();

// Shutdown steps of the other subsystems, in the order shutdown_run_time calls them.
void files_close_all();
void sound_shutdown();
void music_shutdown();
void network_shutdown();
void sockets_shutdown();
void mouse_cursor_restore();
void renderers_shutdown();
void console_free();
void mixer_close();
void serial_close_all();
void fonts_release();

} // namespace kuvix

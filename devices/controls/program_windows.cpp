/*
 * Holds the shared window state, which starts with the main window current.
 */
#include "devices/controls/program_windows.h"

namespace kuvix {

void* g_current_program_window = nullptr;
bool g_controls_mode = false;

} // namespace kuvix

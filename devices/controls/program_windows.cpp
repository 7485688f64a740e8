#include "devices/controls/program_windows.h"

namespace kuvix {

void* g_current_program_window = nullptr;

} // namespace kuvix

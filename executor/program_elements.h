// The texts start-up keeps for the program: the whole command line, as the `command_line` element reads
// it, and the executable's path.
#pragma once
#include "foundation/text.h"

namespace kuvix {

extern TextString g_command_line;
extern TextString g_executable_path;

} // namespace kuvix

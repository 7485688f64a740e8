// The whole command line as the program's `command_line` element reads it.
#pragma once
#include "foundation/text.h"

namespace kuvix {

extern TextString g_command_line;

} // namespace kuvix

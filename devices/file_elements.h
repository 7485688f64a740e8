// The element table of files and directories.
#pragma once

#include "compiler/elements.h"

namespace kuvix {

extern const ElementTable FILE_ELEMENTS;

} // namespace kuvix

// The element table of files and directories, and the subsystem row of files.
#pragma once

#include "compiler/elements.h"
#include "executor/subsystem.h"

namespace kuvix {

extern const ElementTable FILE_ELEMENTS;
extern const Subsystem FILES_SUBSYSTEM;

} // namespace kuvix

// The element tables of files and directories, one per file beside its exec functions, and the
// subsystem row of files.
#pragma once

#include "compiler/elements.h"
#include "executor/subsystem.h"

namespace kuvix {

extern const ElementTable FILE_VALUE_ELEMENTS;     // channels, positions and data values (file_values.cpp)
extern const ElementTable FILE_OPERATION_ELEMENTS; // whole files (file_operations.cpp)
extern const ElementTable DIRECTORY_ELEMENTS;      // directory and drive (directories.cpp)
extern const ElementTable ALIAS_ELEMENTS;          // aliases (aliases.cpp)
extern const ElementTable FILE_ATTRIBUTE_ELEMENTS; // attributes and times (file_attributes.cpp)
extern const Subsystem FILES_SUBSYSTEM;

} // namespace kuvix

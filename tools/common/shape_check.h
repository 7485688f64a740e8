// The shape check of a program: every command and expression of the PROGRAM forest against what the
// compiler reads of it (slots, operands and their types, command lists, calls and their arguments).
#pragma once
#include "tools/common/assembler.h"

#include <string>
#include <vector>

namespace kuvix::tools {

// Where a PROGRAM node was written: its position (line 0: made by the assembler, reported at its
// parent), its first token and its whole text on the line.
struct NodeSource {
    int line = 0, column = 0;
    std::string head, text;
};

// The messages, by line and column; `program` is indexed like the PROGRAM forest (it may be shorter).
std::vector<Diagnostic> check_shapes(const ImageModel& model, const std::vector<NodeSource>& program);

} // namespace kuvix::tools

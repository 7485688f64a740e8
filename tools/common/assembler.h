// The program source format (.kvs): assembling it into an image and writing an image back as source.
#pragma once
#include "image/image_writer.h"
#include "tools/common/source_text.h"

#include <string>
#include <vector>

namespace kuvix::tools {

// Assembles source text. Resource files named in it are read relative to base_dir.
// Throws SourceError (line, column, message) on the first error.
ImageModel assemble(const std::string& source, const std::string& base_dir);

// A node the compiler would read otherwise than it is written. An error is a part of the source that the
// program would lose (a child the compiler ignores, an operand of a type it cannot read, a missing
// operand without a default); a warning, something the run-time takes by a rule of its own.
struct Diagnostic {
    int line = 0, column = 0;
    bool error = true;
    std::string message;
};

struct CheckedAssembly {
    ImageModel model;
    std::vector<Diagnostic> diagnostics; // by line and column
};

// assemble, then every command and expression checked against what the compiler reads of it.
CheckedAssembly assemble_checked(const std::string& source, const std::string& base_dir);

struct Disassembly {
    std::string source;
    bool readable = false;       // the form people write; else the raw form, item by item
    std::string fallback_reason; // why the readable form was not written
};

// Writes an image as source that assembles to the same bytes: the readable form (declarations,
// functions, commands with @name references) when assembling it gives back every byte, else the raw form
// with the reason in a comment at the top.
Disassembly disassemble_program(const ImageModel& model);

// disassemble_program(model).source
std::string disassemble(const ImageModel& model);

} // namespace kuvix::tools

// The program source format (.kvs): assembling it into an image and writing an image back as source.
#pragma once
#include "image/image_writer.h"
#include "tools/common/source_text.h"

#include <string>

namespace kuvix::tools {

// Assembles source text. Resource files named in it are read relative to base_dir.
// Throws SourceError (line, column, message) on the first error.
ImageModel assemble(const std::string& source, const std::string& base_dir);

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

// The program source format (.kvs): assembling it into an image and writing an image back as source.
#pragma once
#include "image/image_writer.h"
#include "tools/common/source_text.h"

#include <string>

namespace kuvix::tools {

// Assembles source text. Resource files named in it are read relative to base_dir.
// Throws SourceError (line, column, message) on the first error.
ImageModel assemble(const std::string& source, const std::string& base_dir);

// Writes an image as source that assembles to the same bytes.
std::string disassemble(const ImageModel& model);

} // namespace kuvix::tools

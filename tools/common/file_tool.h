// The shared shell of the command-line tools: `tool in -o out`, and a source file assembled with its
// shape checks printed.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kuvix::tools {

// Turns the input file's bytes into the output's; false with a message (already naming the place in
// the input where there is one; empty when it has been printed).
using FileConversion = bool (*)(const std::vector<uint8_t>& input, const std::string& input_path,
                                std::vector<uint8_t>& output, std::string& message);

// A flag the tool takes besides `in -o out` ("-Werror").
struct ToolFlag {
    const char* name;
    bool* given;
};

// Parses `in -o out` and the flags, reads the input, converts it and writes the output atomically.
// Returns the exit status: 0, 1 on a failure, 2 on bad usage.
int run_file_tool(int argc, char** argv, const char* name, const char* usage, FileConversion convert,
                  std::span<const ToolFlag> flags = {});

struct AssembleOptions {
    bool checks = true;               // the shape checks (off: tests of the compiler's own rules)
    bool warnings_are_errors = false; // -Werror
};

// Assembles a program source with the shape checks, printing each message to stderr as
// `path:line:column: error|warning: message`. False (image empty) after an error, or after a warning
// when warnings are errors.
bool assemble_source_file(const std::vector<uint8_t>& source, const std::string& path,
                          const AssembleOptions& options, std::vector<uint8_t>& image);

} // namespace kuvix::tools

// The shared shell of the one-input, one-output tools: `tool in -o out`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kuvix::tools {

// Turns the input file's bytes into the output's; false with a message (already naming the place in
// the input where there is one).
using FileConversion = bool (*)(const std::vector<uint8_t>& input, const std::string& input_path,
                                std::vector<uint8_t>& output, std::string& message);

// Parses `in -o out`, reads the input, converts it and writes the output atomically. Returns the exit
// status: 0, 1 on a failure, 2 on bad usage.
int run_file_tool(int argc, char** argv, const char* name, const char* usage, FileConversion convert);

} // namespace kuvix::tools

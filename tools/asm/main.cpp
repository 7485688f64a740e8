// kuvix-asm: assembles a program source (.kvs) into a program image (.kuv), checking every command and
// expression against what the compiler reads of it. -Werror makes the warnings errors; --unchecked leaves
// the checks out, for tests of the compiler's own rules.
#include "tools/common/file_tool.h"

using namespace kuvix::tools;

namespace {

bool g_warnings_are_errors = false, g_unchecked = false;

bool assemble_file(const std::vector<uint8_t>& input, const std::string& path, std::vector<uint8_t>& output,
                   std::string& message) {
    message.clear(); // the messages are printed as they come
    return assemble_source_file(input, path, {!g_unchecked, g_warnings_are_errors}, output);
}

} // namespace

int main(int argc, char** argv) {
    const ToolFlag flags[] = {{"-Werror", &g_warnings_are_errors}, {"--unchecked", &g_unchecked}};
    return run_file_tool(argc, argv, "kuvix-asm", "in.kvs -o out.kuv [-Werror | --unchecked]", assemble_file,
                         flags);
}

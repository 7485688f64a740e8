// kuvix-asm: assembles a program source (.kvs) into a program image (.kuv).
#include "tools/common/assembler.h"
#include "tools/common/file_tool.h"

using namespace kuvix;
using namespace kuvix::tools;

namespace {

bool assemble_file(const std::vector<uint8_t>& input, const std::string& path, std::vector<uint8_t>& output,
                   std::string& message) {
    std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    try {
        output = write_image(assemble(std::string(input.begin(), input.end()), dir));
        return true;
    } catch (const SourceError& e) {
        message =
            path + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": error: " + e.what();
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    return run_file_tool(argc, argv, "kuvix-asm", "in.kvs -o out.kuv", assemble_file);
}

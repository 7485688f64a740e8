// kuvix-disasm: writes a program image (.kuv) as program source (.kvs).
#include "tools/common/assembler.h"
#include "tools/common/file_tool.h"

using namespace kuvix;
using namespace kuvix::tools;

namespace {

// Callback for run_file_tool. The image is parsed into a model first, and output is assigned only
// once that succeeds; on failure output stays untouched and message gets the reader's error
// prefixed with the path.
bool disassemble_file(const std::vector<uint8_t>& input, const std::string& path,
                      std::vector<uint8_t>& output, std::string& message) {
    ImageModel model;
    std::string error;
    if (!read_image(input.data(), input.size(), model, error)) {
        message = path + ": " + error;
        return false;
    }
    std::string text = disassemble(model);
    output.assign(text.begin(), text.end());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    return run_file_tool(argc, argv, "kuvix-disasm", "in.kuv -o out.kvs", disassemble_file);
}

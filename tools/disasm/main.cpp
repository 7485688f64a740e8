// kuvix-disasm: writes a program image (.kuv) as program source (.kvs).
#include "tools/common/assembler.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace kuvix;
using namespace kuvix::tools;

int main(int argc, char** argv) {
    std::string in, out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "usage: kuvix-disasm in.kuv -o out.kvs\n");
            return 2;
        } else
            in = argv[i];
    }
    if (in.empty() || out.empty()) {
        std::fprintf(stderr, "usage: kuvix-disasm in.kuv -o out.kvs\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!read_file(in, bytes)) {
        std::fprintf(stderr, "%s: cannot read the file\n", in.c_str());
        return 1;
    }
    ImageModel model;
    std::string error;
    if (!read_image(bytes.data(), bytes.size(), model, error)) {
        std::fprintf(stderr, "%s: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    std::string text = disassemble(model);
    if (!write_file_atomic(out, text.data(), text.size(), error)) {
        std::fprintf(stderr, "kuvix-disasm: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// kuvix-asm: assembles a program source (.kvs) into a program image (.kuv).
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
            std::fprintf(stderr, "usage: kuvix-asm in.kvs -o out.kuv\n");
            return 2;
        } else
            in = argv[i];
    }
    if (in.empty() || out.empty()) {
        std::fprintf(stderr, "usage: kuvix-asm in.kvs -o out.kuv\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!read_file(in, bytes)) {
        std::fprintf(stderr, "%s: cannot read the file\n", in.c_str());
        return 1;
    }
    std::string dir = in.find('/') == std::string::npos ? "." : in.substr(0, in.rfind('/'));
    std::vector<uint8_t> image;
    try {
        image = write_image(assemble(std::string(bytes.begin(), bytes.end()), dir));
    } catch (const SourceError& e) {
        std::fprintf(stderr, "%s:%d:%d: error: %s\n", in.c_str(), e.line, e.column, e.what());
        return 1;
    }
    std::string error;
    if (!write_file_atomic(out, image.data(), image.size(), error)) {
        std::fprintf(stderr, "kuvix-asm: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

#include "tools/common/file_tool.h"

#include "tools/common/source_text.h"

#include <cstdio>
#include <cstring>

namespace kuvix::tools {

int run_file_tool(int argc, char** argv, const char* name, const char* usage, FileConversion convert) {
    std::string in, out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            in.clear();
            break;
        } else {
            in = argv[i];
        }
    }
    if (in.empty() || out.empty()) {
        std::fprintf(stderr, "usage: %s %s\n", name, usage);
        return 2;
    }
    std::vector<uint8_t> input, output;
    if (!read_file(in, input)) {
        std::fprintf(stderr, "%s: cannot read the file\n", in.c_str());
        return 1;
    }
    std::string message;
    if (!convert(input, in, output, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    if (!write_file_atomic(out, output.data(), output.size(), message)) {
        std::fprintf(stderr, "%s: %s\n", name, message.c_str());
        return 1;
    }
    return 0;
}

} // namespace kuvix::tools

// kuvix-join: run-time + program image = stand-alone executable.
//   kuvix-join [--unchecked] <kuvix.exe> <program.kuv> <output.exe>
#include "image/program_image.h"
#include "tools/common/source_text.h"
#include "tools/join/pe_join.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace kuvix;

namespace {

int usage() {
    std::fprintf(stderr, "usage: kuvix-join [--unchecked] <kuvix.exe> <program.kuv> <output.exe>\n"
                         "  --unchecked  join an image that the run-time will refuse (for testing)\n");
    // Status 2 marks a wrong command line; failures while reading, checking, joining or writing
    // return 1, so a script can tell them apart.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int arg = 1;
    bool unchecked = false;
    // The flag counts only as the first argument. Anywhere else it is taken for a path: "a b c
    // --unchecked" leaves four arguments where three are needed and ends in the usage text.
    if (arg < argc && std::strcmp(argv[arg], "--unchecked") == 0) {
        unchecked = true;
        ++arg;
    }
    if (argc - arg != 3) return usage();
    const char* runtime_path = argv[arg];
    const char* image_path = argv[arg + 1];
    const char* output_path = argv[arg + 2];

    std::vector<uint8_t> runtime, image;
    if (!tools::read_file(runtime_path, runtime)) {
        std::fprintf(stderr, "kuvix-join: cannot read the run-time %s\n", runtime_path);
        return 1;
    }
    if (!tools::read_file(image_path, image)) {
        std::fprintf(stderr, "kuvix-join: cannot read the program image %s\n", image_path);
        return 1;
    }
    // The flag skips only this check. join_image still tests the executable's headers and marker,
    // and still refuses an image that is empty or larger than 0x7FFFFFFF bytes.
    if (!unchecked) {
        ImageCheck check = check_image(image.data(), static_cast<uint32_t>(image.size()));
        if (check == ImageCheck::TOO_SMALL) {
            std::fprintf(stderr, "kuvix-join: %s is not a program image (%zu bytes, at least %u needed)\n",
                         image_path, image.size(), IMAGE_MIN_SIZE);
            return 1;
        }
        if (check == ImageCheck::BAD_MAGIC) {
            std::fprintf(stderr, "kuvix-join: %s is not a program image (bad magic)\n", image_path);
            return 1;
        }
    }
    JoinResult r = join_image(runtime, image);
    if (!r.ok) {
        std::fprintf(stderr, "kuvix-join: %s: %s\n", runtime_path, r.error.c_str());
        return 1;
    }
    // Everything before this point works on memory, so a failed read, check or join leaves the
    // output path untouched.
    std::string error;
    if (!tools::write_file_atomic(output_path, r.executable.data(), r.executable.size(), error)) {
        std::fprintf(stderr, "kuvix-join: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

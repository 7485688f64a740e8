// kuvix-build: a program source straight to a stand-alone executable. It assembles the source with the
// checks of kuvix-asm and joins the image with the run-time, as kuvix-join does.
//   kuvix-build prog.kvs [-o prog.exe] [--runtime kuvix.exe] [-Werror]
// The output defaults to the source's name with .exe; the run-time to the kuvix.exe beside this tool,
// else the one of the build tree that made it.
#include "tools/common/file_tool.h"
#include "tools/common/source_text.h"
#include "tools/join/pe_join.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kuvix;

namespace {

int usage() {
    std::fprintf(stderr, "usage: kuvix-build prog.kvs [-o prog.exe] [--runtime kuvix.exe] [-Werror]\n");
    return 2;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The run-time beside this executable, else the build tree's.
std::string default_runtime(std::string& looked_at) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string beside;
    if (n > 0) {
        std::string path(self, size_t(n));
        beside = path.substr(0, path.rfind('/') + 1) + "kuvix.exe";
        if (exists(beside)) return beside;
    }
    looked_at = beside + " and " + KUVIX_DEFAULT_RUNTIME;
    return exists(KUVIX_DEFAULT_RUNTIME) ? KUVIX_DEFAULT_RUNTIME : "";
}

} // namespace

int main(int argc, char** argv) {
    std::string source, output, runtime;
    bool warnings_are_errors = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp(argv[i], "--runtime") == 0 && i + 1 < argc)
            runtime = argv[++i];
        else if (std::strcmp(argv[i], "-Werror") == 0)
            warnings_are_errors = true;
        else if (argv[i][0] == '-' || !source.empty())
            return usage();
        else
            source = argv[i];
    }
    if (source.empty()) return usage();
    if (output.empty()) {
        size_t slash = source.rfind('/'), dot = source.rfind('.');
        output =
            (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? source.substr(0, dot)
                                                                                     : source) +
            ".exe";
    }
    if (runtime.empty()) {
        std::string looked_at;
        runtime = default_runtime(looked_at);
        if (runtime.empty()) {
            std::fprintf(stderr, "kuvix-build: no run-time at %s: name one with --runtime\n",
                         looked_at.c_str());
            return 1;
        }
    }

    std::vector<uint8_t> text, image, executable;
    if (!tools::read_file(source, text)) {
        std::fprintf(stderr, "%s: cannot read the file\n", source.c_str());
        return 1;
    }
    if (!tools::assemble_source_file(text, source, {true, warnings_are_errors}, image)) return 1;
    if (!tools::read_file(runtime, executable)) {
        std::fprintf(stderr, "kuvix-build: cannot read the run-time %s\n", runtime.c_str());
        return 1;
    }
    JoinResult r = join_image(executable, image);
    if (!r.ok) {
        std::fprintf(stderr, "kuvix-build: %s: %s\n", runtime.c_str(), r.error.c_str());
        return 1;
    }
    std::string error;
    if (!tools::write_file_atomic(output, r.executable.data(), r.executable.size(), error)) {
        std::fprintf(stderr, "kuvix-build: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

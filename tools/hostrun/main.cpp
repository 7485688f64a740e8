// kuvix-hostrun: runs a program on the build machine through the portable run-time (no Wine): the same
// start-up, loader, compiler and executor as kuvix.exe over the host stand-ins of the platform.
//   kuvix-hostrun program.kvs|program.kuv
// Prints "kuvix: exit <code>" with the program's full return code as it ends.
#include "exec/fused.h"
#include "platform/host_resources.h"
#include "startup/startup.h"
#include "tools/common/assembler.h"
#include "tools/common/resources.h"
#include "tools/common/source_text.h"

#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace kuvix;

int main(int argc, char** argv) {
    // --generic: compile without fused forms, expression items and number blocks, for comparison runs.
    if (argc == 3 && std::string(argv[1]) == "--generic") {
        g_fuse_items = false;
        --argc;
        ++argv;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: kuvix-hostrun [--generic] program.kvs|program.kuv\n");
        return 2;
    }
    std::string path = argv[1];
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".kvs") == 0) {
        std::vector<uint8_t> source;
        if (!tools::read_file(path, source)) {
            std::fprintf(stderr, "%s: cannot read the file\n", path.c_str());
            return 1;
        }
        std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
        std::vector<uint8_t> image;
        try {
            image = write_image(tools::assemble(std::string(source.begin(), source.end()), dir));
        } catch (const tools::SourceError& e) {
            std::fprintf(stderr, "%s:%d:%d: error: %s\n", path.c_str(), e.line, e.column, e.what());
            return 1;
        }
        // An anonymous in-memory file: nothing is left behind, whatever way the process ends.
        int fd = memfd_create("kuvix-image", 0);
        if (fd < 0 || write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
            std::fprintf(stderr, "kuvix-hostrun: cannot hold the image\n");
            return 1;
        }
        path = "/proc/self/fd/" + std::to_string(fd);
        setenv("KUVIX_IMAGE", path.c_str(), 1);
    } else {
        setenv("KUVIX_IMAGE", path.c_str(), 1);
    }
    // The LOADER resource the build made for kuvix.exe, as the run-time finds it in its module.
    static std::vector<uint8_t> loader;
    if (!tools::read_file(KUVIX_LOADER_RESOURCE, loader)) loader = tools::build_loader_resource();
    host_register_resource("LOADER", 54, loader.data(), static_cast<uint32_t>(loader.size()));
    host_report_exit_code(true);
    // The run-time's own stack size on Windows, with room for the sanitizers' larger frames.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size_t(512) << 20);
    pthread_t runner;
    if (pthread_create(
            &runner, &attributes, [](void*) -> void* { run_startup(); }, nullptr) != 0) {
        std::fprintf(stderr, "kuvix-hostrun: cannot start the run-time's thread\n");
        return 1;
    }
    pthread_join(runner, nullptr); // the run ends the process
    return 1;
}

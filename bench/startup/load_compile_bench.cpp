// kuvix_load_bench <image.kuv> [rounds]: the time to load a program image into the pools and compile it,
// best and median of the rounds, as start-up spends it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "compiler/compile.h"
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "image/language.h"
#include "image/loader.h"
#include "startup/subsystems.h"

using namespace kuvix;

// Reads the whole image into memory once, then loads and compiles it anew in each round, with
// clock readings before, between and after the two steps. Reading the file and the freeing of exec
// buffer, pools and loader fall outside both timings. A missing argument ends with code 2, an
// image that cannot be opened or loaded with code 1.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kuvix_load_bench <image.kuv> [rounds]\n");
        return 2;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) return 1;
    std::vector<uint8_t> bytes;
    // c is an int so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);

    memory_init();
    install_subsystems(runtime_subsystems());
    register_subsystem_elements();
    std::vector<double> load_ms, compile_ms;
    int32_t items = 0;
    for (int r = 0; r < rounds; ++r) {
        ProgramImage image{bytes.data(), static_cast<uint32_t>(bytes.size()), false};
        auto t0 = std::chrono::steady_clock::now();
        if (load_program_image(image) != LoadResult::OK) {
            std::fprintf(stderr, "the image does not load\n");
            return 1;
        }
        auto t1 = std::chrono::steady_clock::now();
        compile_program();
        auto t2 = std::chrono::steady_clock::now();
        // Taken while the compiled program still stands, before exec_buffer_free; the report shows
        // the last round's count.
        items = exec_count;
        load_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        compile_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        exec_buffer_free();
        pools_clear();
        loader_release();
    }
    auto report = [](const char* what, std::vector<double>& ms) {
        std::sort(ms.begin(), ms.end());
        // After the ascending sort front is the best round; for 20 rounds index 10 is the eleventh
        // smallest, the upper of the two middle values.
        std::printf("%-8s best %7.2f ms  median %7.2f ms\n", what, ms.front(), ms[ms.size() / 2]);
    };
    std::printf("image    %zu bytes, %d items\n", bytes.size(), items);
    report("load", load_ms);
    report("compile", compile_ms);
    return 0;
}

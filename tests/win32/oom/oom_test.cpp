// Usage: kuvix_oom_test [large|small] [heap limit in KB]
//   large: 64 KB blocks from the limited heap until it refuses;
//   small: 100-byte blocks with a single region, so the class pages run out first and the requests
//          fall back to the heap, which then runs out.
// Never returns normally: the allocator shows its message box and the process ends with 253.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/fatal.h"
#include "foundation/memory.h"

using namespace kuvix;

namespace {
void report_exit(uint32_t code) {
    std::printf("handler called with %u\n", code);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    bool small = argc > 1 && std::strcmp(argv[1], "small") == 0;
    long limit_kb = argc > 2 ? std::atol(argv[2]) : 2048;
    set_exit_handler(report_exit);
    if (!memory_init(static_cast<size_t>(limit_kb) * 1024)) {
        std::printf("memory_init failed\n");
        return 1;
    }
    if (small) memory_set_region_limit(1);
    std::printf("allocating %s blocks, heap limit %ld KB\n", small ? "small" : "large", limit_kb);
    std::fflush(stdout);
    for (unsigned long n = 0;; ++n) {
        auto* block = static_cast<char*>(memory_alloc(small ? 100 : 64 * 1024));
        block[0] = static_cast<char>(n);
    }
}

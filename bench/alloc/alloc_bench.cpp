// Times the same workloads on three allocators side by side and prints the ratios:
//   small   a live set of 8 to 256-byte blocks, freed and replaced in random order;
//   mixed   the same with 8 to 4096 bytes (mostly small sizes);
//   burst   blocks allocated in a run and freed in reverse (the pattern of call frames and temporaries);
//   growth  arrays grown one element at a time with doubling capacity (the pools);
// and text copies (one increment) against copying the characters into a new block.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/text.h"
#include "platform/virtual_memory.h"

using namespace kuvix;

namespace {

struct Allocator {
    const char* name;
    void* (*alloc)(size_t);
    void (*free)(void*);
    void* (*resize)(void*, size_t);
};

void* kuvix_alloc(size_t n) {
    return memory_alloc(static_cast<ptrdiff_t>(n));
}
void kuvix_free(void* p) {
    memory_free(p);
}
void* kuvix_resize(void* p, size_t n) {
    return memory_resize(p, static_cast<ptrdiff_t>(n));
}
void* crt_alloc(size_t n) {
    return std::malloc(n);
}
void crt_free(void* p) {
    std::free(p);
}
void* crt_resize(void* p, size_t n) {
    return std::realloc(p, n);
}
void* heap_alloc(size_t n) {
    return platform::heap_alloc(n);
}
void heap_free(void* p) {
    platform::heap_free(p);
}
void* heap_resize(void* p, size_t n) {
    return p ? platform::heap_resize(p, n) : platform::heap_alloc(n);
}

const Allocator ALLOCATORS[] = {{"kuvix", kuvix_alloc, kuvix_free, kuvix_resize},
                                {"malloc", crt_alloc, crt_free, crt_resize},
                                {"heap", heap_alloc, heap_free, heap_resize}};

uint32_t random_state = 1;
uint32_t next_random() {
    random_state = random_state * 1664525u + 1013904223u;
    return random_state >> 8;
}

// Records, short texts and cells: 8 to 256 bytes.
size_t random_small_size() {
    return 8 + next_random() % 249;
}

// 60% 8-64 bytes, 25% 65-512, 15% 513-4096.
size_t random_size() {
    uint32_t r = next_random() % 100;
    if (r < 60) return 8 + next_random() % 57;
    if (r < 85) return 65 + next_random() % 448;
    return 513 + next_random() % 3584;
}

volatile uint32_t sink = 0;

constexpr int LIVE = 4096;
constexpr int SMALL_STEPS = 2000000;

void live_set_workload(const Allocator& a, size_t (*size)()) {
    static void* live[LIVE];
    random_state = 12345;
    for (void*& p : live) p = a.alloc(size());
    for (int i = 0; i < SMALL_STEPS; ++i) {
        uint32_t slot = next_random() % LIVE;
        a.free(live[slot]);
        live[slot] = a.alloc(size());
        static_cast<char*>(live[slot])[0] = 1;
    }
    for (void* p : live) a.free(p);
}

void small_workload(const Allocator& a) {
    live_set_workload(a, random_small_size);
}
void mixed_workload(const Allocator& a) {
    live_set_workload(a, random_size);
}

void burst_workload(const Allocator& a) {
    static void* run[256];
    random_state = 777;
    for (int round = 0; round < 8000; ++round) {
        int n = 16 + static_cast<int>(next_random() % 240);
        for (int i = 0; i < n; ++i) {
            run[i] = a.alloc(8 + next_random() % 120);
            static_cast<char*>(run[i])[0] = 1;
        }
        for (int i = n - 1; i >= 0; --i) a.free(run[i]);
    }
}

void growth_workload(const Allocator& a) {
    for (int round = 0; round < 300; ++round) {
        double* items = nullptr;
        size_t capacity = 0;
        for (size_t count = 0; count < 20000; ++count) {
            if (count == capacity) {
                capacity = capacity ? capacity * 2 : 512;
                items = static_cast<double*>(a.resize(items, capacity * sizeof(double)));
            }
            items[count] = static_cast<double>(count);
        }
        sink = sink + static_cast<uint32_t>(items[100]);
        a.free(items);
    }
}

// Rounds per measurement; the best round counts. The allocators take turns round by round, so that a
// busy moment of the machine does not fall on one of them only.
int rounds = 5;

template <class F> double seconds_of(F f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class F> double best_seconds(F f) {
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) best = std::min(best, seconds_of(f));
    return best;
}

void run(const char* workload, void (*f)(const Allocator&), double operations) {
    double seconds[3] = {1e9, 1e9, 1e9};
    uint32_t commits = 0;
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < 3; ++i) {
            uint32_t before = memory_statistics().page_commits;
            seconds[i] = std::min(seconds[i], seconds_of([&] { f(ALLOCATORS[i]); }));
            if (i == 0) commits += memory_statistics().page_commits - before;
        }
    std::printf("%-8s", workload);
    for (int i = 0; i < 3; ++i)
        std::printf("  %-6s %7.1f ns", ALLOCATORS[i].name, seconds[i] * 1e9 / operations);
    std::printf("   malloc/kuvix %5.2f  heap/kuvix %5.2f  (%u page commits per run)\n",
                seconds[1] / seconds[0], seconds[2] / seconds[0], commits / rounds);
}

constexpr int TEXT_COPIES = 5000000;

void text_copies() {
    TextString source = text_from_chars("a typical short text");
    double shared = best_seconds([&] {
        for (int i = 0; i < TEXT_COPIES; ++i) {
            TextString copy = source;
            sink = sink + static_cast<uint32_t>(copy.length());
        }
    });
    double copied = best_seconds([&] {
        for (int i = 0; i < TEXT_COPIES; ++i) {
            auto* copy = static_cast<char*>(std::malloc(static_cast<size_t>(source.length()) + 1));
            std::memcpy(copy, source.chars(), static_cast<size_t>(source.length()) + 1);
            sink = sink + static_cast<uint32_t>(copy[3]);
            std::free(copy);
        }
    });
    double appended = best_seconds([&] {
        for (int i = 0; i < TEXT_COPIES / 10; ++i) {
            TextString t = source;
            t.append('!');
            sink = sink + static_cast<uint32_t>(t.length());
        }
    });
    std::printf("text     copy %5.1f ns   malloc+memcpy+free %5.1f ns (ratio %5.2f)   copy+append %5.1f ns\n",
                shared * 1e9 / TEXT_COPIES, copied * 1e9 / TEXT_COPIES, copied / shared,
                appended * 1e9 / (TEXT_COPIES / 10));
}

} // namespace

// kuvix_alloc_bench [--rounds N] [workload ...]: the workloads named (all without names), each the best
// of N rounds (default 5).
int main(int argc, char** argv) {
    if (!memory_init()) return 1;
    int first_name = 1;
    if (argc > 2 && std::strcmp(argv[1], "--rounds") == 0) {
        rounds = std::max(1, std::atoi(argv[2]));
        first_name = 3;
    }
    auto wanted = [&](const char* name) {
        if (first_name >= argc) return true;
        for (int i = first_name; i < argc; ++i)
            if (std::strcmp(argv[i], name) == 0) return true;
        return false;
    };
    std::printf("time per operation (one allocation plus one free, or one push)\n");
    if (wanted("small")) run("small", small_workload, SMALL_STEPS + LIVE);
    if (wanted("mixed")) run("mixed", mixed_workload, SMALL_STEPS + LIVE);
    if (wanted("burst")) run("burst", burst_workload, 8000 * 136.0);
    if (wanted("growth")) run("growth", growth_workload, 300 * 20000.0);
    if (wanted("text")) text_copies();
    return static_cast<int>(sink & 0);
}

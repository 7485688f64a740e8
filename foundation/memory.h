// The run-time's allocator: small blocks (8 to 4096 bytes, ten size classes) from pages of 1 MB regions
// that it reserves itself, larger ones from a private heap. Nothing here fails to the caller: when memory
// runs out, the out-of-memory message is shown and the process ends with exit code 253.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/fatal.h"

namespace kuvix {

// Creates the heap and reserves the first region; repeated calls do nothing. heap_maximum limits the heap
// to that many bytes (0: growable; a limit serves tests of exhaustion). False when the system refuses.
bool memory_init(size_t heap_maximum = 0);
// Destroys the heap (at process exit); region blocks stay valid.
void memory_shutdown();

// A block of at least size bytes (size 0 or less counts as 1); never null.
void* memory_alloc(ptrdiff_t size);
// Null is ignored, and so is a pointer that is not an allocated block of a small-block page.
void memory_free(void* block);
// Null with size > 0 allocates; size <= 0 frees and gives null. Otherwise a block of at least size bytes
// with the old contents (up to the smaller size); it may have moved. Null for a pointer into the middle
// of a small block.
void* memory_resize(void* block, ptrdiff_t size);

// Shows the out-of-memory message of the current language and ends the process with code 253.
[[noreturn]] void out_of_memory();

// The bytes of count items of item_size bytes each (a negative count counts as 0): sizes computed from
// counts are checked here, and one beyond what a 32-bit size holds takes the out-of-memory path on
// every build, never a wrapped size.
inline ptrdiff_t memory_array_size(int64_t count, int64_t item_size) {
    if (count < 0) count = 0;
    if (item_size > 0 && count > INT32_MAX / item_size) out_of_memory();
    return static_cast<ptrdiff_t>(count * item_size);
}

// Usable size of an allocated block: the class size of a small block, the heap size of a large one;
// 0 for null and for pointers that are not small-block starts.
size_t memory_block_size(const void* block);

// Block pages that hold no allocated block stay committed for reuse while there are at most HIGH of them
// over all classes; past that, empty pages are given back until at most LOW are left.
constexpr uint32_t MEMORY_EMPTY_PAGES_HIGH = 128;
constexpr uint32_t MEMORY_EMPTY_PAGES_LOW = 64;

struct MemoryStatistics {
    uint32_t committed_pages;     // block pages committed now, over all regions
    uint32_t empty_pages;         // of those, pages without an allocated block
    uint32_t page_commits;        // block pages committed so far
    uint32_t page_decommits;      // block pages decommitted so far
    uint32_t regions;             // regions reserved now
    uint32_t region_reservations; // regions reserved so far
    uint32_t region_releases;     // regions released so far
};
// The figures as they stand once the blocks waiting in the per-class caches are back in their pages
// (reading them gives the caches back).
const MemoryStatistics& memory_statistics();

// For tests: at most this many regions reserved at a time (0: no limit), so that the fallback to the
// heap can be reached without using up the address space.
void memory_set_region_limit(uint32_t regions);

} // namespace kuvix

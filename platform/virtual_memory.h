// Address space, pages and the private heap, as the allocator needs them.
//
// Regions are 1 MB of address space at a 1 MB boundary, named by an index. On Win32 the index is the
// address divided by 1 MB; elsewhere the regions are slots of one arena reserved at start, and the index
// counts from the arena's base. Either way, region_index() is one subtraction and one shift.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kuvix::platform {

inline constexpr uint32_t REGION_SHIFT = 20;
inline constexpr uint32_t REGION_SIZE = 1u << REGION_SHIFT;
inline constexpr uint32_t PAGE_SIZE = 4096;
// Number of region indices (one per 1 MB of a 32-bit address space).
inline constexpr uint32_t REGION_INDEX_COUNT = 4096;

#if defined(KUVIX_WIN32)
inline constexpr uintptr_t address_base = 0;
#else
// Base of the arena; 0 until the first region is reserved.
extern uintptr_t address_base;
#endif

// Region index of an address; values >= REGION_INDEX_COUNT never name a region.
inline uintptr_t region_index(const void* address) {
    return (reinterpret_cast<uintptr_t>(address) - address_base) >> REGION_SHIFT;
}
inline void* region_address(uint32_t index) {
    return reinterpret_cast<void*>(address_base + (uintptr_t(index) << REGION_SHIFT));
}

// Reserves the region of the given index (no access yet); null when the address space is taken.
void* reserve_region(uint32_t index);
// Releases a reserved region and every page committed in it.
void release_region(void* region);
// Commits one page of a reserved region (readable and writable, contents zero); false when refused.
bool commit_page(void* page);
// Decommits one page; its contents are lost.
void decommit_page(void* page);

// The private heap: one per process, not serialised (only the main thread uses it).
// maximum_size 0 makes it growable; otherwise no more than that many bytes can be allocated.
bool heap_create(size_t initial_size, size_t maximum_size);
void heap_destroy();
bool heap_exists();
// Null when the heap cannot satisfy the request.
void* heap_alloc(size_t size);
// Null when the block cannot be resized; the old block is then unchanged.
void* heap_resize(void* block, size_t size);
void heap_free(void* block);
size_t heap_block_size(const void* block);

} // namespace kuvix::platform

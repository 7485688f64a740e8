// Host version: the regions are the 1 MB slots of one arena reserved without access; the heap is the C
// heap with a block list, so that destroying it frees what is left and a maximum size can be enforced.
#include "platform/virtual_memory.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace kuvix::platform {

uintptr_t address_base = 0;

namespace {

// 2048 slots cover every index the allocator asks for (it never goes beyond 1926).
constexpr uint32_t ARENA_SLOTS = 2048;
bool slot_reserved[ARENA_SLOTS];

bool create_arena() {
    if (address_base) return true;
    size_t size = size_t(ARENA_SLOTS + 1) * REGION_SIZE;
    void* arena = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (arena == MAP_FAILED) return false;
    uintptr_t base = (reinterpret_cast<uintptr_t>(arena) + REGION_SIZE - 1) & ~uintptr_t(REGION_SIZE - 1);
    // Slot 0 stays unused: no region lives at the base itself, so offset 0 can mean "none".
    address_base = base;
    return true;
}

// Header in front of each heap block: the list that heap_destroy walks, and the size.
struct alignas(16) HeapBlock {
    HeapBlock* next;
    HeapBlock* previous;
    size_t size;
};

bool heap_alive = false;
size_t heap_limit = 0;
size_t heap_used = 0;
HeapBlock* heap_blocks = nullptr;

HeapBlock* header_of(const void* block) {
    return reinterpret_cast<HeapBlock*>(const_cast<char*>(static_cast<const char*>(block)) -
                                        sizeof(HeapBlock));
}

void link_block(HeapBlock* block) {
    block->previous = nullptr;
    block->next = heap_blocks;
    if (heap_blocks) heap_blocks->previous = block;
    heap_blocks = block;
}

void unlink_block(HeapBlock* block) {
    if (block->previous)
        block->previous->next = block->next;
    else
        heap_blocks = block->next;
    if (block->next) block->next->previous = block->previous;
}

bool within_limit(size_t used) {
    return heap_limit == 0 || used <= heap_limit;
}

} // namespace

// A reserved region is made accessible as a whole (one mapping per region instead of one per page);
// decommitting a page gives its memory back to the system, the next touch gets a zero page.
void* reserve_region(uint32_t index) {
    if (index == 0 || index >= ARENA_SLOTS || !create_arena() || slot_reserved[index]) return nullptr;
    void* region = region_address(index);
    if (mprotect(region, REGION_SIZE, PROT_READ | PROT_WRITE) != 0) return nullptr;
    slot_reserved[index] = true;
    return region;
}

void release_region(void* region) {
    madvise(region, REGION_SIZE, MADV_DONTNEED);
    mprotect(region, REGION_SIZE, PROT_NONE);
    slot_reserved[region_index(region)] = false;
}

bool commit_page(void*) {
    return true;
}

void decommit_page(void* page) {
    madvise(page, PAGE_SIZE, MADV_DONTNEED);
}

bool heap_create(size_t, size_t maximum_size) {
    if (heap_alive) return true;
    heap_alive = true;
    heap_limit = maximum_size;
    heap_used = 0;
    return true;
}

void heap_destroy() {
    while (heap_blocks) {
        HeapBlock* next = heap_blocks->next;
        std::free(heap_blocks);
        heap_blocks = next;
    }
    heap_alive = false;
    heap_used = 0;
    heap_limit = 0;
}

bool heap_exists() {
    return heap_alive;
}

void* heap_alloc(size_t size) {
    if (!heap_alive || !within_limit(heap_used + size)) return nullptr;
    auto* block = static_cast<HeapBlock*>(std::malloc(sizeof(HeapBlock) + size));
    if (!block) return nullptr;
    block->size = size;
    link_block(block);
    heap_used += size;
    return block + 1;
}

void* heap_resize(void* data, size_t size) {
    HeapBlock* block = header_of(data);
    if (!within_limit(heap_used - block->size + size)) return nullptr;
    unlink_block(block);
    auto* moved = static_cast<HeapBlock*>(std::realloc(block, sizeof(HeapBlock) + size));
    if (!moved) {
        link_block(block);
        return nullptr;
    }
    heap_used = heap_used - moved->size + size;
    moved->size = size;
    link_block(moved);
    return moved + 1;
}

void heap_free(void* data) {
    HeapBlock* block = header_of(data);
    unlink_block(block);
    heap_used -= block->size;
    std::free(block);
}

size_t heap_block_size(const void* data) {
    return header_of(data)->size;
}

} // namespace kuvix::platform

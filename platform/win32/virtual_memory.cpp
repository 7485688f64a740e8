// Regions at fixed addresses (index x 1 MB) and the private heap of the process.
#include "platform/virtual_memory.h"

#include <windows.h>

namespace kuvix::platform {

namespace {
// Null until heap_create succeeds and again after heap_destroy. The heap has no lock of its own
// (HEAP_NO_SERIALIZE), so two threads must not use it at the same time.
HANDLE private_heap = nullptr;
}

void* reserve_region(uint32_t index) {
    // Address space only: touching a page faults until commit_page has given it storage.
    return VirtualAlloc(region_address(index), REGION_SIZE, MEM_RESERVE, PAGE_NOACCESS);
}

void release_region(void* region) {
    VirtualFree(region, REGION_SIZE, MEM_DECOMMIT);
    // MEM_RELEASE needs size 0 and the base address that reserve_region returned.
    VirtualFree(region, 0, MEM_RELEASE);
}

bool commit_page(void* page) {
    return VirtualAlloc(page, PAGE_SIZE, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void decommit_page(void* page) {
    VirtualFree(page, PAGE_SIZE, MEM_DECOMMIT);
}

bool heap_create(size_t initial_size, size_t maximum_size) {
    // A repeated call keeps the first heap and ignores the new sizes.
    if (private_heap) return true;
    private_heap = HeapCreate(HEAP_NO_SERIALIZE, initial_size, maximum_size);
    return private_heap != nullptr;
}

void heap_destroy() {
    if (private_heap) HeapDestroy(private_heap);
    private_heap = nullptr;
}

bool heap_exists() {
    return private_heap != nullptr;
}

void* heap_alloc(size_t size) {
    return HeapAlloc(private_heap, HEAP_NO_SERIALIZE, size);
}

void* heap_resize(void* block, size_t size) {
    // The block may move; on failure the result is nullptr and the old block stays valid.
    return HeapReAlloc(private_heap, HEAP_NO_SERIALIZE, block, size);
}

void heap_free(void* block) {
    HeapFree(private_heap, HEAP_NO_SERIALIZE, block);
}

size_t heap_block_size(const void* block) {
    return HeapSize(private_heap, HEAP_NO_SERIALIZE, block);
}

} // namespace kuvix::platform

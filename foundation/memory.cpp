// Size-class allocator. Layout of a region (1 MB, at a 1 MB boundary):
//   page 0: the region header (16 bytes) followed by the descriptors of pages 1 to 255 (16 bytes each);
//   pages 1 to 255: committed one at a time, each split into blocks of one size class.
// The descriptor of any address is found from the address alone. Links are 32-bit offsets from the
// platform's address base (on Win32 the addresses themselves), so descriptors and free blocks have the
// same 16 and 8 bytes on every build.
#include "foundation/memory.h"

#include <bit>
#include <cstring>

#include "foundation/fatal.h"
#include "foundation/language_state.h"
#include "platform/message_box.h"
#include "platform/virtual_memory.h"

namespace kuvix {

namespace {

using Ref = uint32_t; // offset from platform::address_base; 0 is "none"

constexpr uint32_t CLASS_COUNT = 10;
constexpr uint32_t MAX_SMALL = 4096;
constexpr uint32_t PAGES_PER_REGION = platform::REGION_SIZE / platform::PAGE_SIZE;
constexpr uint32_t FIRST_CANDIDATE = 8;
constexpr uint32_t LAST_CANDIDATE = 1926;
constexpr uint32_t CANDIDATE_COUNT = LAST_CANDIDATE - FIRST_CANDIDATE + 1;

struct FreeBlock {
    Ref next;
    Ref previous;
};

struct PageDescriptor {
    Ref next;     // free-descriptor list
    Ref previous; // free-descriptor list
    uint32_t size_class;
    int32_t block_count;
};
static_assert(sizeof(PageDescriptor) == 16);

struct RegionHeader {
    int32_t committed_pages;
    uint32_t unused[3]; // stays 0: it reads as descriptor 0 with no blocks
};
static_assert(sizeof(RegionHeader) == 16);

struct SizeClass {
    Ref free_head;
    Ref cached_page; // descriptor of an empty page kept committed, or 0
    uint32_t block_size;
};

SizeClass classes[CLASS_COUNT] = {{0, 0, 8},   {0, 0, 16},  {0, 0, 32},   {0, 0, 64},   {0, 0, 128},
                                  {0, 0, 256}, {0, 0, 512}, {0, 0, 1024}, {0, 0, 2048}, {0, 0, 4096}};

// One byte per 1 MB of a 32-bit address space: 1 where a region of this allocator lives.
uint8_t region_map[platform::REGION_INDEX_COUNT];
Ref free_descriptors = 0;
Ref cached_region = 0;
uint32_t next_candidate = FIRST_CANDIDATE;
uint32_t region_limit = 0;
MemoryStatistics statistics = {};

inline Ref ref_of(const void* p) {
    return static_cast<Ref>(reinterpret_cast<uintptr_t>(p) - platform::address_base);
}

template <class T> inline T* at(Ref r) {
    return reinterpret_cast<T*>(platform::address_base + r);
}

inline bool in_region(const void* p) {
    uintptr_t index = platform::region_index(p);
    return index < platform::REGION_INDEX_COUNT && region_map[index];
}

inline PageDescriptor* descriptor_of(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<PageDescriptor*>((a & ~uintptr_t(platform::REGION_SIZE - 1)) +
                                             ((a >> 8) & 0xff0));
}

inline Ref region_of(Ref r) {
    return r & ~(platform::REGION_SIZE - 1);
}

inline Ref page_of_descriptor(Ref descriptor) {
    return region_of(descriptor) + ((descriptor & 0xfff) >> 4) * platform::PAGE_SIZE;
}

inline uint32_t class_of(uint32_t size) {
    return std::bit_width((size - 1) | 7u) - 3;
}

inline size_t heap_rounded(size_t size) {
    return (size + 255) & ~size_t(255);
}

// Free-descriptor list.
void push_descriptor(Ref r) {
    PageDescriptor* d = at<PageDescriptor>(r);
    d->previous = 0;
    d->next = free_descriptors;
    d->block_count = 0;
    d->size_class = 0;
    if (free_descriptors) at<PageDescriptor>(free_descriptors)->previous = r;
    free_descriptors = r;
}

void unlink_descriptor(Ref r) {
    PageDescriptor* d = at<PageDescriptor>(r);
    if (d->previous)
        at<PageDescriptor>(d->previous)->next = d->next;
    else
        free_descriptors = d->next;
    if (d->next) at<PageDescriptor>(d->next)->previous = d->previous;
}

void ensure_heap() {
    if (!platform::heap_exists() && !platform::heap_create(4096, 0)) out_of_memory();
}

void* heap_allocate(size_t size) {
    ensure_heap();
    void* p = platform::heap_alloc(heap_rounded(size));
    if (!p) out_of_memory();
    return p;
}

bool reserve_region() {
    if (region_limit && statistics.regions >= region_limit) return false;
    uint32_t index = next_candidate;
    for (uint32_t attempt = 0; attempt < CANDIDATE_COUNT;
         ++attempt, index = index == LAST_CANDIDATE ? FIRST_CANDIDATE : index + 1) {
        if (region_map[index]) continue;
        void* base = platform::reserve_region(index);
        if (!base) continue;
        if (!platform::commit_page(base)) {
            platform::release_region(base);
            continue;
        }
        auto* header = static_cast<RegionHeader*>(base);
        std::memset(header, 0, sizeof *header);
        region_map[index] = 1;
        Ref region = ref_of(base);
        cached_region = region;
        // Pushed from the top so that page 1 is used first.
        for (uint32_t k = PAGES_PER_REGION - 1; k >= 1; --k) push_descriptor(region + 16 * k);
        next_candidate = index == LAST_CANDIDATE ? FIRST_CANDIDATE : index + 1;
        ++statistics.regions;
        ++statistics.region_reservations;
        return true;
    }
    return false;
}

void release_region(Ref region) {
    for (uint32_t k = 1; k < PAGES_PER_REGION; ++k) unlink_descriptor(region + 16 * k);
    void* base = at<void>(region);
    region_map[platform::region_index(base)] = 0;
    platform::release_region(base);
    --statistics.regions;
    ++statistics.region_releases;
}

// Gives the class a fresh page of free blocks; false when no page can be had.
bool add_page(uint32_t class_index) {
    if (!free_descriptors && !reserve_region()) return false;
    Ref descriptor = free_descriptors;
    Ref page = page_of_descriptor(descriptor);
    if (!platform::commit_page(at<void>(page))) return false;
    unlink_descriptor(descriptor);
    Ref region = region_of(descriptor);
    ++at<RegionHeader>(region)->committed_pages;
    if (cached_region == region) cached_region = 0;
    ++statistics.committed_pages;
    ++statistics.page_commits;

    SizeClass& c = classes[class_index];
    uint32_t size = c.block_size;
    Ref last = page + platform::PAGE_SIZE - size;
    for (Ref block = page; block <= last; block += size) {
        FreeBlock* b = at<FreeBlock>(block);
        b->previous = block == page ? 0 : block - size;
        b->next = block == last ? c.free_head : block + size;
    }
    if (c.free_head) at<FreeBlock>(c.free_head)->previous = last;
    c.free_head = page;

    PageDescriptor* d = at<PageDescriptor>(descriptor);
    d->next = d->previous = 0;
    d->size_class = class_index;
    d->block_count = 0;
    return true;
}

void release_page(Ref descriptor) {
    PageDescriptor* d = at<PageDescriptor>(descriptor);
    SizeClass& c = classes[d->size_class];
    Ref page = page_of_descriptor(descriptor);
    uint32_t size = c.block_size;
    for (Ref block = page; block < page + platform::PAGE_SIZE; block += size) {
        FreeBlock* b = at<FreeBlock>(block);
        if (b->previous)
            at<FreeBlock>(b->previous)->next = b->next;
        else
            c.free_head = b->next;
        if (b->next) at<FreeBlock>(b->next)->previous = b->previous;
    }
    platform::decommit_page(at<void>(page));
    push_descriptor(descriptor);
    --statistics.committed_pages;
    ++statistics.page_decommits;
    Ref region = region_of(descriptor);
    if (--at<RegionHeader>(region)->committed_pages == 0) {
        if (cached_region && cached_region != region) release_region(cached_region);
        cached_region = region;
    }
}

// A small block's class, or CLASS_COUNT when p is not an allocated block start.
inline uint32_t block_class(const void* p) {
    const PageDescriptor* d = descriptor_of(p);
    if (d->block_count <= 0) return CLASS_COUNT;
    uint32_t index = d->size_class;
    if (reinterpret_cast<uintptr_t>(p) & (classes[index].block_size - 1)) return CLASS_COUNT;
    return index;
}

} // namespace

bool memory_init(size_t heap_maximum) {
    if (!platform::heap_exists() && !platform::heap_create(4096, heap_maximum)) return false;
    return statistics.regions > 0 || reserve_region();
}

void memory_shutdown() {
    platform::heap_destroy();
}

void* memory_alloc(ptrdiff_t size) {
    if (size > static_cast<ptrdiff_t>(MAX_SMALL)) return heap_allocate(static_cast<size_t>(size));
    uint32_t class_index = class_of(size > 0 ? static_cast<uint32_t>(size) : 1);
    SizeClass& c = classes[class_index];
    if (!c.free_head && !add_page(class_index))
        return heap_allocate(static_cast<size_t>(size > 0 ? size : 1));
    Ref r = c.free_head;
    FreeBlock* block = at<FreeBlock>(r);
    c.free_head = block->next;
    if (c.free_head) at<FreeBlock>(c.free_head)->previous = 0;
    PageDescriptor* d = descriptor_of(block);
    if (d->block_count++ == 0 && c.cached_page == ref_of(d)) c.cached_page = 0;
    return block;
}

void memory_free(void* p) {
    if (!p) return;
    if (!in_region(p)) {
        if (platform::heap_exists()) platform::heap_free(p);
        return;
    }
    PageDescriptor* d = descriptor_of(p);
    if (d->block_count <= 0) return;
    SizeClass& c = classes[d->size_class];
    if (reinterpret_cast<uintptr_t>(p) & (c.block_size - 1)) return;
    Ref r = ref_of(p);
    FreeBlock* block = static_cast<FreeBlock*>(p);
    block->previous = 0;
    block->next = c.free_head;
    if (c.free_head) at<FreeBlock>(c.free_head)->previous = r;
    c.free_head = r;
    if (--d->block_count == 0) {
        if (c.cached_page) release_page(c.cached_page);
        c.cached_page = ref_of(d);
    }
}

void* memory_resize(void* p, ptrdiff_t size) {
    if (!p) return size > 0 ? memory_alloc(size) : nullptr;
    if (size <= 0) {
        memory_free(p);
        return nullptr;
    }
    if (in_region(p)) {
        uint32_t index = block_class(p);
        if (index == CLASS_COUNT) return nullptr;
        ptrdiff_t c = classes[index].block_size;
        if ((size <= 8 && c == 8) || (c >= size && c / 4 < size)) return p;
        void* moved = memory_alloc(size);
        std::memcpy(moved, p, static_cast<size_t>(size < c ? size : c));
        memory_free(p);
        return moved;
    }
    ensure_heap();
    if (size > 2048) {
        void* moved = platform::heap_resize(p, heap_rounded(static_cast<size_t>(size)));
        if (!moved) out_of_memory();
        return moved;
    }
    size_t old_size = platform::heap_block_size(p);
    void* moved = memory_alloc(size);
    std::memcpy(moved, p, old_size < static_cast<size_t>(size) ? old_size : static_cast<size_t>(size));
    platform::heap_free(p);
    return moved;
}

void out_of_memory() {
    platform::message_box(nullptr, language_state.memory_error_message, language_state.memory_error_caption,
                          platform::MESSAGE_BOX_OK | platform::MESSAGE_BOX_ICON_ERROR,
                          language_state.code_page);
    fatal_exit(EXIT_OUT_OF_MEMORY);
}

size_t memory_block_size(const void* p) {
    if (!p) return 0;
    if (!in_region(p)) return platform::heap_exists() ? platform::heap_block_size(p) : 0;
    uint32_t index = block_class(p);
    return index == CLASS_COUNT ? 0 : classes[index].block_size;
}

const MemoryStatistics& memory_statistics() {
    return statistics;
}

void memory_set_region_limit(uint32_t regions) {
    region_limit = regions;
}

} // namespace kuvix

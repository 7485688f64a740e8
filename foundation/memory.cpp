// Size-class allocator. Layout of a region (1 MB, at a 1 MB boundary):
//   page 0: the region header (16 bytes) followed by the descriptors of pages 1 to 255 (16 bytes each);
//   the other pages: spans of one kind per region, committed and decommitted as a whole, each holding
//   blocks of one class: single pages (classes up to 512 bytes, pages 1 to 255) or runs of eight pages
//   at 32 KB boundaries (1 to 4 KB, pages 8 to 255).
// A span's descriptor (that of its first page) is found from a block's address alone and holds the span's
// free list and the count of its blocks outside that list, so that a span is given up without visiting
// its blocks. Blocks are handed out from and freed into a bounded cache per class in front of the spans
// (see CACHED_BLOCKS): alloc and free are list-head operations on the cache, and spans are counted only
// when blocks move between them and the caches. Empty spans stay committed within a budget of empty pages
// shared by all classes (past the high mark, empty spans are decommitted down to the low mark), and of the
// regions that hold nothing but empty spans only the latest keeps them, so that emptied regions can be
// released. Links are 32-bit offsets from the platform's address base (on Win32 the addresses
// themselves), so descriptors have 16 bytes on every build.
#include "foundation/memory.h"

#include <array>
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
};

struct PageDescriptor {
    Ref next;            // the class's list of spans with free blocks, or the kind's list of free spans
    Ref previous;        //
    Ref free_blocks;     // committed span: its first free block not in a cache (0: not in the class's list)
    int16_t block_count; // blocks of the span outside its list: allocated or in the class's cache
    uint8_t size_class;  // committed span
    uint8_t unused;
};
static_assert(sizeof(PageDescriptor) == 16);

struct RegionHeader {
    int32_t committed_pages; // pages of committed spans
    int32_t empty_pages;     // of those, pages of spans without allocated blocks
    uint32_t kind;
    uint32_t zero; // stays 0: the header reads as a descriptor with no blocks
};
static_assert(sizeof(RegionHeader) == 16);

// A doubly linked list of descriptors (through next and previous).
struct SpanList {
    Ref first;
    Ref last;
};

struct SpanKind {
    uint32_t pages;      // pages per span, a power of two; spans start at multiples of it
    uint32_t spans;      // spans per region
    SpanList free_spans; // decommitted spans of regions of this kind, ready for use
};

constexpr uint32_t SINGLE_PAGE = 0, EIGHT_PAGES = 1, KIND_COUNT = 2;
SpanKind kinds[KIND_COUNT] = {{1, PAGES_PER_REGION - 1, {}}, {8, PAGES_PER_REGION / 8 - 1, {}}};

inline uint32_t first_page_of_span(const SpanKind& k, uint32_t span) {
    return (span + 1) * k.pages;
}

// Blocks are allocated from a cache per class (a list through the blocks, newest first) and freed into
// it. The cache is refilled from the class's first span in batches and, when full, gives its older half
// back to the spans' lists, so that a program that frees and allocates in turn reuses its blocks without
// touching spans at all. Cached blocks count as taken in their spans, so a span counted empty holds all
// its blocks in its own list and can be given up (decommitted or handed to another class) at once.
constexpr uint32_t CACHED_BLOCKS = 128;
constexpr uint32_t REFILL_BLOCKS = 64;

struct alignas(32) SizeClass {
    uint32_t cached;     // blocks in the cache
    Ref head;            // the cache's newest block
    uint32_t span_bytes; // span size - 1: masks an address down to its span
    SpanList spans;      // spans with blocks in their own lists: partly used ones first, then empty ones
    uint32_t block_size;
    uint32_t kind;
    uint32_t span_pages;
};

static_assert(sizeof(SizeClass) == 32); // a class is found by a shift

constexpr uint32_t SMALL_SPAN = platform::PAGE_SIZE - 1, LARGE_SPAN = 8 * platform::PAGE_SIZE - 1;
SizeClass classes[CLASS_COUNT] = {
    {0, 0, SMALL_SPAN, {}, 8, SINGLE_PAGE, 1},    {0, 0, SMALL_SPAN, {}, 16, SINGLE_PAGE, 1},
    {0, 0, SMALL_SPAN, {}, 32, SINGLE_PAGE, 1},   {0, 0, SMALL_SPAN, {}, 64, SINGLE_PAGE, 1},
    {0, 0, SMALL_SPAN, {}, 128, SINGLE_PAGE, 1},  {0, 0, SMALL_SPAN, {}, 256, SINGLE_PAGE, 1},
    {0, 0, SMALL_SPAN, {}, 512, SINGLE_PAGE, 1},  {0, 0, LARGE_SPAN, {}, 1024, EIGHT_PAGES, 8},
    {0, 0, LARGE_SPAN, {}, 2048, EIGHT_PAGES, 8}, {0, 0, LARGE_SPAN, {}, 4096, EIGHT_PAGES, 8}};

// Class of a request of 1 to 4096 bytes, by (size - 1) / 8: class boundaries are all multiples of 8.
constexpr std::array<uint8_t, MAX_SMALL / 8> CLASS_BY_EIGHTHS = [] {
    std::array<uint8_t, MAX_SMALL / 8> table{};
    uint8_t index = 0;
    for (uint32_t i = 0; i < table.size(); ++i) {
        while ((i + 1) * 8 > (8u << index)) ++index;
        table[i] = index;
    }
    return table;
}();

// One byte per 1 MB of a 32-bit address space: 0, or 1 + the span kind of a region of this allocator.
uint8_t region_map[platform::REGION_INDEX_COUNT];
Ref cached_region = 0; // a region with no committed span, kept reserved
Ref idle_region = 0;   // the region whose committed spans are all empty and kept so
uint32_t next_candidate = FIRST_CANDIDATE;
uint32_t region_limit = 0;
MemoryStatistics statistics = {};

inline Ref ref_of(const void* p) {
    return static_cast<Ref>(reinterpret_cast<uintptr_t>(p) - platform::address_base);
}

template <class T> inline T* at(Ref r) {
    return reinterpret_cast<T*>(platform::address_base + r);
}

// The region map byte of an address (0 outside the allocator's regions).
inline uint32_t map_byte(const void* p) {
    uintptr_t index = platform::region_index(p);
    return index < platform::REGION_INDEX_COUNT ? region_map[index] : 0;
}

// The descriptor of the span holding address p, given the span size - 1.
inline PageDescriptor* span_of(const void* p, uint32_t span_bytes) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(span_bytes);
    return reinterpret_cast<PageDescriptor*>((a & ~uintptr_t(platform::REGION_SIZE - 1)) +
                                             ((a >> 8) & 0xff0));
}

inline Ref region_of(Ref r) {
    return r & ~(platform::REGION_SIZE - 1);
}

inline RegionHeader* header_of(Ref r) {
    return at<RegionHeader>(region_of(r));
}

inline Ref page_of_descriptor(Ref descriptor) {
    return region_of(descriptor) + ((descriptor & 0xfff) >> 4) * platform::PAGE_SIZE;
}

inline Ref descriptor_of_page(Ref region, uint32_t page) {
    return region + 16 * page;
}

inline size_t heap_rounded(size_t size) {
    return (size + 255) & ~size_t(255);
}

void push_front(SpanList& list, Ref r) {
    PageDescriptor* d = at<PageDescriptor>(r);
    d->previous = 0;
    d->next = list.first;
    if (list.first)
        at<PageDescriptor>(list.first)->previous = r;
    else
        list.last = r;
    list.first = r;
}

void push_back(SpanList& list, Ref r) {
    PageDescriptor* d = at<PageDescriptor>(r);
    d->next = 0;
    d->previous = list.last;
    if (list.last)
        at<PageDescriptor>(list.last)->next = r;
    else
        list.first = r;
    list.last = r;
}

void unlink(SpanList& list, Ref r) {
    PageDescriptor* d = at<PageDescriptor>(r);
    if (d->previous)
        at<PageDescriptor>(d->previous)->next = d->next;
    else
        list.first = d->next;
    if (d->next)
        at<PageDescriptor>(d->next)->previous = d->previous;
    else
        list.last = d->previous;
}

void move_to_front(SpanList& list, Ref r) {
    if (list.first == r) return;
    unlink(list, r);
    push_front(list, r);
}

void move_to_back(SpanList& list, Ref r) {
    if (list.last == r) return;
    unlink(list, r);
    push_back(list, r);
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

// Lays out the region's descriptors for spans of the kind and lists the spans as free, lowest first.
void lay_out_region(Ref region, uint32_t kind) {
    header_of(region)->kind = kind;
    region_map[platform::region_index(at<void>(region))] = static_cast<uint8_t>(1 + kind);
    std::memset(at<void>(descriptor_of_page(region, 1)), 0, 16 * (PAGES_PER_REGION - 1));
    const SpanKind& k = kinds[kind];
    for (uint32_t span = k.spans; span-- > 0;)
        push_front(kinds[kind].free_spans, descriptor_of_page(region, first_page_of_span(k, span)));
}

// Takes the spans of an empty region off its kind's free list.
void unlist_region(Ref region) {
    SpanKind& k = kinds[header_of(region)->kind];
    for (uint32_t span = 0; span < k.spans; ++span)
        unlink(k.free_spans, descriptor_of_page(region, first_page_of_span(k, span)));
}

bool reserve_region(uint32_t kind) {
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
        std::memset(base, 0, sizeof(RegionHeader));
        Ref region = ref_of(base);
        lay_out_region(region, kind);
        cached_region = region; // none was left: a new region is only reserved when no empty one is
        next_candidate = index == LAST_CANDIDATE ? FIRST_CANDIDATE : index + 1;
        ++statistics.regions;
        ++statistics.region_reservations;
        return true;
    }
    return false;
}

void release_region(Ref region) {
    unlist_region(region);
    void* base = at<void>(region);
    region_map[platform::region_index(base)] = 0;
    platform::release_region(base);
    --statistics.regions;
    ++statistics.region_releases;
}

// A decommitted span of the kind, from the free spans, the cached empty region (laid out anew when it
// was of the other kind) or a new region; 0 when none can be had.
Ref free_span(uint32_t kind) {
    SpanList& free = kinds[kind].free_spans;
    if (!free.first) {
        if (cached_region && header_of(cached_region)->kind != kind) {
            unlist_region(cached_region);
            lay_out_region(cached_region, kind);
        } else if (!reserve_region(kind)) {
            return 0;
        }
    }
    return free.first;
}

// Links the span's blocks in address order as its free list.
void carve(Ref span, uint32_t class_index) {
    const SizeClass& c = classes[class_index];
    Ref first = page_of_descriptor(span);
    Ref last = first + c.span_bytes + 1 - c.block_size;
    for (Ref block = first; block < last; block += c.block_size)
        at<FreeBlock>(block)->next = block + c.block_size;
    at<FreeBlock>(last)->next = 0;
    PageDescriptor* d = at<PageDescriptor>(span);
    d->free_blocks = first;
    d->block_count = 0;
    d->size_class = static_cast<uint8_t>(class_index);
}

// Puts a free block into its span's list; the span joins the class's list when that was empty.
void return_block(SizeClass& c, Ref span, Ref block) {
    PageDescriptor* d = at<PageDescriptor>(span);
    if (!d->free_blocks) {
        if (d->block_count)
            push_front(c.spans, span);
        else
            push_back(c.spans, span);
    }
    at<FreeBlock>(block)->next = d->free_blocks;
    d->free_blocks = block;
}

void span_emptied(SizeClass& c, Ref span);

// Gives the cached blocks of the class after the first keep (the older ones) back to their spans' lists;
// a span whose last block comes back is empty.
void return_cached(uint32_t class_index, uint32_t keep) {
    SizeClass& c = classes[class_index];
    Ref* link = &c.head;
    for (uint32_t i = 0; i < keep; ++i) link = &at<FreeBlock>(*link)->next;
    Ref block = *link;
    *link = 0;
    c.cached = keep;
    while (block) {
        Ref next = at<FreeBlock>(block)->next;
        Ref span = ref_of(span_of(at<void>(block), c.span_bytes));
        return_block(c, span, block);
        if (--at<PageDescriptor>(span)->block_count == 0) span_emptied(c, span);
        block = next;
    }
}

void flush_caches() {
    for (uint32_t index = 0; index < CLASS_COUNT; ++index) return_cached(index, 0);
}

// Gives the class a span of free blocks: an empty one of another class of the same kind, else a newly
// committed one. 0 when no span can be had.
Ref add_span(uint32_t class_index) {
    SizeClass& c = classes[class_index];
    for (SizeClass& other : classes) {
        Ref last = other.spans.last;
        if (other.kind != c.kind || !last || at<PageDescriptor>(last)->block_count != 0) continue;
        unlink(other.spans, last);
        carve(last, class_index);
        push_front(c.spans, last);
        return last;
    }
    Ref span = free_span(c.kind);
    if (!span) return 0;
    Ref first = page_of_descriptor(span);
    for (uint32_t page = 0; page < c.span_pages; ++page) {
        if (platform::commit_page(at<char>(first) + page * platform::PAGE_SIZE)) continue;
        while (page-- > 0) platform::decommit_page(at<char>(first) + page * platform::PAGE_SIZE);
        return 0;
    }
    unlink(kinds[c.kind].free_spans, span);
    Ref region = region_of(span);
    if (cached_region == region) cached_region = 0;
    RegionHeader* header = header_of(span);
    header->committed_pages += static_cast<int32_t>(c.span_pages);
    header->empty_pages += static_cast<int32_t>(c.span_pages);
    statistics.empty_pages += c.span_pages;
    statistics.committed_pages += c.span_pages;
    statistics.page_commits += c.span_pages;
    carve(span, class_index);
    push_front(c.spans, span);
    return span;
}

// Decommits an empty span (whose blocks are all in its list) and lists it as free.
void release_span(Ref span) {
    PageDescriptor* d = at<PageDescriptor>(span);
    SizeClass& c = classes[d->size_class];
    unlink(c.spans, span);
    Ref first = page_of_descriptor(span);
    for (uint32_t page = 0; page < c.span_pages; ++page)
        platform::decommit_page(at<char>(first) + page * platform::PAGE_SIZE);
    d->free_blocks = 0;
    d->size_class = 0;
    push_front(kinds[c.kind].free_spans, span);
    statistics.empty_pages -= c.span_pages;
    statistics.committed_pages -= c.span_pages;
    statistics.page_decommits += c.span_pages;
    Ref region = region_of(span);
    RegionHeader* header = header_of(span);
    header->empty_pages -= static_cast<int32_t>(c.span_pages);
    header->committed_pages -= static_cast<int32_t>(c.span_pages);
    if (header->committed_pages != 0) return;
    if (idle_region == region) idle_region = 0;
    if (cached_region && cached_region != region) release_region(cached_region);
    cached_region = region;
}

// Decommits the empty spans of a region that has nothing else committed.
void release_idle_region(Ref region) {
    const SpanKind& k = kinds[header_of(region)->kind];
    for (uint32_t span = 0; span < k.spans; ++span) {
        Ref r = descriptor_of_page(region, first_page_of_span(k, span));
        const PageDescriptor* d = at<PageDescriptor>(r);
        if (d->free_blocks && d->block_count == 0) release_span(r);
    }
}

// Past the high mark, empty spans are decommitted down to the low mark: large classes first, and in each
// class the latest emptied first.
void trim_empty_spans() {
    for (uint32_t index = CLASS_COUNT; index-- > 0 && statistics.empty_pages > MEMORY_EMPTY_PAGES_LOW;) {
        SpanList& spans = classes[index].spans;
        while (statistics.empty_pages > MEMORY_EMPTY_PAGES_LOW && spans.last &&
               at<PageDescriptor>(spans.last)->block_count == 0)
            release_span(spans.last);
    }
}

// A span's last block came back to its list: it goes behind the class's partly used spans, into the
// budget.
void span_emptied(SizeClass& c, Ref span) {
    move_to_back(c.spans, span);
    statistics.empty_pages += c.span_pages;
    Ref region = region_of(span);
    RegionHeader* header = header_of(span);
    header->empty_pages += static_cast<int32_t>(c.span_pages);
    if (header->empty_pages == header->committed_pages && idle_region != region) {
        if (idle_region) release_idle_region(idle_region);
        idle_region = region;
    }
    if (statistics.empty_pages > MEMORY_EMPTY_PAGES_HIGH) trim_empty_spans();
}

// The slow paths of memory_alloc and memory_free, kept out of line so that the fast ones stay short.

// Blocks of an empty span were taken: the span leaves the budget and goes before the empty ones.
[[gnu::noinline, gnu::cold]] void span_taken(SizeClass& c, Ref span) {
    if (at<PageDescriptor>(span)->free_blocks) move_to_front(c.spans, span);
    statistics.empty_pages -= c.span_pages;
    header_of(span)->empty_pages -= static_cast<int32_t>(c.span_pages);
    if (idle_region == region_of(span)) idle_region = 0;
}

// Fills the class's empty cache from its first span, in address order; false when no span can be had.
[[gnu::noinline, gnu::cold]] bool refill_cache(uint32_t class_index) {
    SizeClass& c = classes[class_index];
    Ref span = c.spans.first;
    if (!span && !(span = add_span(class_index))) return false;
    PageDescriptor* d = at<PageDescriptor>(span);
    Ref last = d->free_blocks;
    uint32_t count = 1;
    for (; count < REFILL_BLOCKS && at<FreeBlock>(last)->next; ++count) last = at<FreeBlock>(last)->next;
    c.head = d->free_blocks;
    d->free_blocks = at<FreeBlock>(last)->next;
    at<FreeBlock>(last)->next = 0;
    if (d->block_count == 0) span_taken(c, span);
    d->block_count = static_cast<int16_t>(d->block_count + count);
    if (!d->free_blocks) unlink(c.spans, span);
    c.cached = count;
    return true;
}

// A free into a full cache.
[[gnu::noinline, gnu::cold]] void free_slowly(uint32_t class_index, Ref block) {
    SizeClass& c = classes[class_index];
    return_cached(class_index, CACHED_BLOCKS / 2);
    at<FreeBlock>(block)->next = c.head;
    c.head = block;
    ++c.cached;
}

[[gnu::noinline, gnu::cold]] void free_to_heap(void* p) {
    if (p && platform::heap_exists()) platform::heap_free(p);
}

// The span of an allocated block start of a region with the given map byte, or null.
inline PageDescriptor* allocated_span(const void* p, uint32_t map) {
    PageDescriptor* d = span_of(p, map == 1 + EIGHT_PAGES ? LARGE_SPAN : SMALL_SPAN);
    if (d->block_count <= 0) return nullptr;
    if (reinterpret_cast<uintptr_t>(p) & (classes[d->size_class].block_size - 1)) return nullptr;
    return d;
}

} // namespace

bool memory_init(size_t heap_maximum) {
    if (!platform::heap_exists() && !platform::heap_create(4096, heap_maximum)) return false;
    return statistics.regions > 0 || reserve_region(SINGLE_PAGE);
}

void memory_shutdown() {
    platform::heap_destroy();
}

void* memory_alloc(ptrdiff_t size) {
    if (size > static_cast<ptrdiff_t>(MAX_SMALL)) return heap_allocate(static_cast<size_t>(size));
    uint32_t class_index = size > 0 ? CLASS_BY_EIGHTHS[static_cast<size_t>(size - 1) >> 3] : 0;
    SizeClass& c = classes[class_index];
    if (!c.cached && !refill_cache(class_index)) [[unlikely]]
        return heap_allocate(c.block_size);
    auto* block = at<FreeBlock>(c.head);
    c.head = block->next;
    --c.cached;
    return block;
}

void memory_free(void* p) {
    uint32_t map = map_byte(p); // 0 for null too
    if (!map) [[unlikely]]
        return free_to_heap(p);
    PageDescriptor* d = allocated_span(p, map);
    if (!d) return;
    uint32_t class_index = d->size_class;
    SizeClass& c = classes[class_index];
    if (c.cached == CACHED_BLOCKS) [[unlikely]]
        return free_slowly(class_index, ref_of(p));
    static_cast<FreeBlock*>(p)->next = c.head;
    c.head = ref_of(p);
    ++c.cached;
}

void* memory_resize(void* p, ptrdiff_t size) {
    if (!p) return size > 0 ? memory_alloc(size) : nullptr;
    if (size <= 0) {
        memory_free(p);
        return nullptr;
    }
    if (uint32_t map = map_byte(p)) {
        const PageDescriptor* d = allocated_span(p, map);
        if (!d) return nullptr;
        ptrdiff_t c = classes[d->size_class].block_size;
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
    uint32_t map = map_byte(p);
    if (!map) return platform::heap_exists() ? platform::heap_block_size(p) : 0;
    const PageDescriptor* d = allocated_span(p, map);
    return d ? classes[d->size_class].block_size : 0;
}

const MemoryStatistics& memory_statistics() {
    flush_caches(); // the figures count cached blocks as free
    return statistics;
}

void memory_set_region_limit(uint32_t regions) {
    region_limit = regions;
}

} // namespace kuvix

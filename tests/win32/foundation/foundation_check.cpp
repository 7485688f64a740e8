/*
 * Tests number and text conversions, the block allocator and the number pool, printing a FAIL line
 * for each mismatch and returning their count as the exit code. The conversions run through tables
 * of cases and switch the shared decimal separator as they go. The allocator checks form one
 * sequence: later steps depend on the blocks, regions and counters left by earlier ones, so their
 * order matters.
 */
#include <cstdio>
#include <cstring>

#include "foundation/language_state.h"
#include "foundation/memory.h"
#include "foundation/number_text.h"
#include "foundation/pools.h"
#include "tests/host/foundation/number_text_cases.h"

using namespace kuvix;

namespace {

int failures = 0;

void fail(const char* what, const char* input, const char* got, const char* expected) {
    ++failures;
    std::printf("FAIL %s \"%s\": got \"%s\", expected \"%s\"\n", what, input, got, expected);
}

void check(bool ok, const char* what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL %s\n", what);
    }
}

// Gives the exact bit pattern for comparison. With == on doubles, -0.0 would pass for 0.0 and a
// NaN would not even match itself.
uint64_t bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

void check_conversions() {
    using namespace number_text_cases;
    for (const NumberToText& c : NUMBER_TO_TEXT) {
        language_state.decimal_separator = '.';
        TextString point = number_to_text(c.value);
        if (std::strcmp(point.chars(), c.point) != 0) fail("number_to_text", c.point, point.chars(), c.point);
        language_state.decimal_separator = ',';
        TextString comma = number_to_text(c.value);
        if (std::strcmp(comma.chars(), c.comma) != 0) fail("number_to_text", c.comma, comma.chars(), c.comma);
    }
    // The loop above leaves a comma in the shared state, so the point is put back before text is
    // parsed.
    language_state.decimal_separator = '.';
    for (const TextToNumber& c : TEXT_TO_NUMBER) {
        double got = text_to_number(c.text);
        if (bits(got) != bits(c.value)) {
            char g[40], e[40];
            // Seventeen significant digits are enough to make two different finite doubles print
            // differently.
            std::snprintf(g, sizeof g, "%.17g", got);
            std::snprintf(e, sizeof e, "%.17g", c.value);
            fail("text_to_number", c.text, g, e);
        }
    }
    for (const TextToInteger& c : TEXT_TO_INTEGER) {
        int32_t got = text_to_integer(c.text);
        if (got != c.value) {
            char g[16], e[16];
            std::snprintf(g, sizeof g, "%ld", static_cast<long>(got));
            std::snprintf(e, sizeof e, "%ld", static_cast<long>(c.value));
            fail("text_to_integer", c.text, g, e);
        }
    }
    for (const IntegerToText& c : INTEGER_TO_TEXT) {
        TextString t = integer_to_text(c.value);
        if (std::strcmp(t.chars(), c.text) != 0) fail("integer_to_text", c.text, t.chars(), c.text);
    }
}

void check_allocator() {
    check(memory_init(), "memory_init");
    // Later checks read current figures through this reference, so values needed for comparison
    // must be copied first.
    const MemoryStatistics& s = memory_statistics();
    check(s.regions == 1, "one region after memory_init");
    void* p = memory_alloc(100);
    // Shifting right by 20 bits turns the address into whole megabytes: 0x800000 gives 8.
    check((reinterpret_cast<uintptr_t>(p) >> 20) >= 8, "regions start at 8 MB or above");
    check(memory_resize(p, 120) == p, "resize 100 -> 120 keeps the block");
    void* q = memory_resize(p, 20);
    // p is only compared here. Once the block has moved, q is the one to use and free.
    check(q != p && memory_block_size(q) == 32, "resize 100 -> 20 moves into 32");
    memory_free(q);
    void* h = memory_alloc(5000);
    void* moved = memory_resize(h, 1000);
    check(memory_block_size(moved) == 1024, "heap block 5000 -> 1000 moves into 1024");
    memory_free(moved);
    // One allocation and free beforehand gets the page committed before the counters are copied;
    // otherwise that first commit could count as a change.
    void* warm = memory_alloc(4096);
    memory_free(warm);
    uint32_t commits = s.page_commits, decommits = s.page_decommits;
    for (int i = 0; i < 1000; ++i) memory_free(memory_alloc(4096));
    check(s.page_commits == commits && s.page_decommits == decommits, "4096 alternation keeps its page");
    // Several regions at fixed addresses, filled and given back.
    static void* pages[1500];
    for (void*& page : pages) {
        page = memory_alloc(4096);
        // Writes to every byte, so a page that was not really committed would fault here. The 1500
        // blocks total 6,144,000 bytes, a little under 6 MB.
        std::memset(page, 0x3c, 4096);
    }
    check(s.regions >= 6, "1500 pages take six regions");
    for (void* page : pages) memory_free(page);
    memory_statistics(); // the figures with the cached blocks back in their pages
    std::printf("regions %u, reserved %u, released %u, committed pages %u\n", s.regions,
                s.region_reservations, s.region_releases, s.committed_pages);
    // Regions 2 to 5 empty in turn (each one releases the one before); the last keeps the class's cached
    // empty page, the first the other classes' blocks.
    check(s.region_releases >= 3, "empty regions are released");
    // Three allows for the first region, the last one and one empty region kept between them. Of
    // regions 2 to 5, the other three have been released.
    check(s.regions <= 3, "one empty region stays");

    NumberPool pool;
    // The 513th push goes one past 512, so a capacity of 1024 shows the growth. Index 512 is the
    // last value, and index -1 must read as 0.0.
    for (int i = 0; i < 513; ++i) pool.push(i);
    check(pool.capacity() == 1024 && pool.get(512) == 512.0 && pool.get(-1) == 0.0, "number pool growth");
    pool.clear();
}

// Reads the x87 control word without changing it. Its precision and rounding modes can affect
// floating-point results, so main prints it but does not check it.
unsigned short fpu_control_word() {
    unsigned short word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

} // namespace

int main() {
    std::printf("fpu control word %04x\n", fpu_control_word());
    check_conversions();
    check_allocator();
    std::printf("%d failures\n", failures);
    return failures;
}

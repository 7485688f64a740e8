#include "foundation/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

using namespace kuvix;

namespace {

class MemoryTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(memory_init()); }
};

TEST_F(MemoryTest, AllocZeroOrNegativeGivesUsableEightByteBlock) {
    for (ptrdiff_t size : {ptrdiff_t(0), ptrdiff_t(-5)}) {
        auto* p = static_cast<unsigned char*>(memory_alloc(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(memory_block_size(p), 8u);
        std::memset(p, 0xab, 8);
        memory_free(p);
    }
}

TEST_F(MemoryTest, SizeClassesAndHeapBlocks) {
    struct Case {
        ptrdiff_t size;
        size_t block;
    };
    const Case cases[] = {{1, 8},       {8, 8},       {9, 16},      {16, 16},      {17, 32},
                          {100, 128},   {129, 256},   {513, 1024},  {2048, 2048},  {2049, 4096},
                          {4096, 4096}, {4097, 4352}, {5000, 5120}, {70000, 70144}};
    for (const Case& c : cases) {
        void* p = memory_alloc(c.size);
        EXPECT_EQ(memory_block_size(p), c.block) << "size " << c.size;
        if (c.block <= 4096) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.block, 0u) << "size " << c.size;
        }
        std::memset(p, 0x5a, static_cast<size_t>(c.size));
        memory_free(p);
    }
}

TEST_F(MemoryTest, EverySmallSizeGetsTheSmallestClassThatHoldsIt) {
    for (ptrdiff_t size = 1; size <= 4096; ++size) {
        void* p = memory_alloc(size);
        size_t expected = std::max<size_t>(8, std::bit_ceil(static_cast<size_t>(size)));
        ASSERT_EQ(memory_block_size(p), expected) << "size " << size;
        memory_free(p);
    }
}

TEST_F(MemoryTest, BlocksDoNotOverlap) {
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 3000; ++i) {
        ptrdiff_t size = 8 << (i % 10);
        auto* p = static_cast<unsigned char*>(memory_alloc(size));
        std::memset(p, i & 0xff, static_cast<size_t>(size));
        blocks.push_back(p);
    }
    for (int i = 0; i < 3000; ++i) {
        size_t size = size_t(8) << (i % 10);
        for (size_t k = 0; k < size; k += 7) ASSERT_EQ(blocks[i][k], i & 0xff) << i;
    }
    for (unsigned char* p : blocks) memory_free(p);
}

// Examples of resizing: kept while the class fits and is at most four times too big.
TEST_F(MemoryTest, ResizeKeepsOrMovesBlocks) {
    struct Case {
        ptrdiff_t from;
        ptrdiff_t to;
        bool same;
        size_t block_after;
    };
    const Case cases[] = {
        {100, 120, true, 128},                                // class 128 still fits
        {100, 20, false, 32},                                 // 128 / 4 is not below 20
        {100, 33, true, 128},                                 // 128 / 4 = 32 < 33
        {5, 1, true, 8},                                      // the 8-byte class keeps every small size
        {8, 9, false, 16},                                    // outgrows the class
        {4096, 5000, false, 5120}, {5000, 1000, false, 1024}, // heap block into the 1024 class
        {5000, 3000, true, 3072},                             // stays in the heap (resized there)
        {5000, 9000, true, 9216},
    };
    for (const Case& c : cases) {
        auto* p = static_cast<unsigned char*>(memory_alloc(c.from));
        for (ptrdiff_t i = 0; i < c.from; ++i) p[i] = static_cast<unsigned char>(i * 7);
        auto* q = static_cast<unsigned char*>(memory_resize(p, c.to));
        if (c.same && c.from <= 4096) {
            EXPECT_EQ(q, p) << c.from << " -> " << c.to;
        }
        if (!c.same) {
            EXPECT_NE(q, p) << c.from << " -> " << c.to;
        }
        EXPECT_EQ(memory_block_size(q), c.block_after) << c.from << " -> " << c.to;
        ptrdiff_t kept = c.from < c.to ? c.from : c.to;
        for (ptrdiff_t i = 0; i < kept; ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << c.from << " -> " << c.to;
        memory_free(q);
    }
}

TEST_F(MemoryTest, ResizeNullAndNonPositiveSizes) {
    void* p = memory_resize(nullptr, 40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memory_block_size(p), 64u);
    EXPECT_EQ(memory_resize(p, 0), nullptr); // freed
    EXPECT_EQ(memory_resize(nullptr, 0), nullptr);
    EXPECT_EQ(memory_resize(nullptr, -3), nullptr);
}

TEST_F(MemoryTest, FreeOrResizeOfAPointerIntoABlockIsIgnored) {
    auto* a = static_cast<char*>(memory_alloc(64));
    auto* b = static_cast<char*>(memory_alloc(64));
    std::memset(b, 'b', 64);
    memory_free(a + 8); // middle of a block: ignored
    EXPECT_EQ(memory_resize(a + 8, 200), nullptr);
    memory_free(nullptr);
    // a is still allocated: new blocks of the class never hand it out again.
    for (int i = 0; i < 200; ++i) {
        void* c = memory_alloc(64);
        EXPECT_NE(c, a);
        EXPECT_NE(c, b);
        memory_free(c);
    }
    EXPECT_EQ(memory_block_size(a), 64u);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], 'b');
    memory_free(a);
    memory_free(b);
}

TEST_F(MemoryTest, FreeOfAnUnallocatedPageIsIgnored) {
    auto* a = static_cast<char*>(memory_alloc(512));
    memory_free(a);
    const MemoryStatistics before = memory_statistics();
    // The page of a has no allocated block now (it is the cached empty page): freeing again is ignored.
    memory_free(a);
    void* x = memory_alloc(512);
    void* y = memory_alloc(512);
    EXPECT_NE(x, y);
    EXPECT_EQ(memory_statistics().page_commits, before.page_commits);
    memory_free(x);
    memory_free(y);
}

// Alternating a 4096-byte block: the emptied page stays cached, no commit or decommit per step.
TEST_F(MemoryTest, AlternatingPageSizedBlocksKeepTheirPage) {
    void* warm = memory_alloc(4096);
    memory_free(warm);
    const MemoryStatistics before = memory_statistics();
    for (int i = 0; i < 1000; ++i) {
        void* p = memory_alloc(4096);
        memory_free(p);
    }
    EXPECT_EQ(memory_statistics().page_commits, before.page_commits);
    EXPECT_EQ(memory_statistics().page_decommits, before.page_decommits);
}

// Emptied pages stay committed only up to the high mark; past it they go back down to the low mark.
TEST_F(MemoryTest, EmptyPagesStayWithinTheBudget) {
    const MemoryStatistics before = memory_statistics();
    const uint32_t busy_before = before.committed_pages - before.empty_pages;
    // 4096-byte blocks (a page each) and 64-byte ones (64 to a page), well past the high mark together.
    std::vector<void*> blocks;
    for (int i = 0; i < 300; ++i) blocks.push_back(memory_alloc(4096));
    for (int i = 0; i < 100 * 64; ++i) blocks.push_back(memory_alloc(64));
    EXPECT_GE(memory_statistics().committed_pages, busy_before + 400);
    uint32_t freeing_decommits = 0;
    for (void* p : blocks) {
        uint32_t decommits = memory_statistics().page_decommits;
        memory_free(p);
        const MemoryStatistics& now = memory_statistics();
        ASSERT_LE(now.empty_pages, MEMORY_EMPTY_PAGES_HIGH);
        ASSERT_LE(now.empty_pages, now.committed_pages);
        if (now.page_decommits != decommits) ++freeing_decommits;
    }
    const MemoryStatistics& after = memory_statistics();
    EXPECT_EQ(after.committed_pages - after.empty_pages, busy_before); // every page with a block is as before
    EXPECT_GT(after.page_decommits, before.page_decommits + 200);
    // Pages go back in batches (down to the low mark), not one at each free.
    EXPECT_LE(freeing_decommits, 400 / (MEMORY_EMPTY_PAGES_HIGH - MEMORY_EMPTY_PAGES_LOW) + 4);
    // What the budget kept (the small classes' pages: large spans are given back first) serves the next
    // blocks without a commit.
    const uint32_t commits = after.page_commits;
    std::vector<void*> again;
    for (int i = 0; i < 8 * 64; ++i) again.push_back(memory_alloc(64));
    EXPECT_EQ(memory_statistics().page_commits, commits);
    for (void* p : again) memory_free(p);
}

// An empty page of one class serves another class of similar size without a commit, and blocks of the
// first class still waiting to be reused never overlap the new ones.
TEST_F(MemoryTest, EmptyPagesPassBetweenClasses) {
    struct Case {
        ptrdiff_t first;
        ptrdiff_t second;
        int pages;
    };
    for (const Case& c : {Case{64, 128, 20}, Case{1024, 4096, 16}}) {
        std::vector<unsigned char*> firsts;
        for (int i = 0; i < c.pages * 4096 / c.first; ++i)
            firsts.push_back(static_cast<unsigned char*>(memory_alloc(c.first)));
        for (unsigned char* p : firsts) memory_free(p);
        const uint32_t commits = memory_statistics().page_commits;
        std::vector<unsigned char*> seconds;
        for (int i = 0; i < c.pages * 4096 / c.second / 2; ++i)
            seconds.push_back(static_cast<unsigned char*>(memory_alloc(c.second)));
        EXPECT_EQ(memory_statistics().page_commits, commits) << c.first << " -> " << c.second;
        std::vector<unsigned char*> mixed(firsts.begin(), firsts.begin() + 64);
        for (unsigned char*& p : mixed) p = static_cast<unsigned char*>(memory_alloc(c.first));
        for (size_t i = 0; i < seconds.size(); ++i) {
            ASSERT_EQ(memory_block_size(seconds[i]), static_cast<size_t>(c.second));
            std::memset(seconds[i], static_cast<int>(i & 0x7f), static_cast<size_t>(c.second));
        }
        for (size_t i = 0; i < mixed.size(); ++i)
            std::memset(mixed[i], 0x80 | static_cast<int>(i & 0x7f), static_cast<size_t>(c.first));
        for (size_t i = 0; i < seconds.size(); ++i)
            for (ptrdiff_t k = 0; k < c.second; k += 16)
                ASSERT_EQ(seconds[i][k], static_cast<unsigned char>(i & 0x7f))
                    << c.first << " -> " << c.second;
        for (size_t i = 0; i < mixed.size(); ++i)
            ASSERT_EQ(mixed[i][c.first - 1], 0x80 | (i & 0x7f)) << c.first << " -> " << c.second;
        for (unsigned char* p : seconds) memory_free(p);
        for (unsigned char* p : mixed) memory_free(p);
    }
}

// Random allocations, frees and resizes of every size against a record of what each block holds.
TEST_F(MemoryTest, RandomUseKeepsEveryBlockIntact) {
    struct Live {
        unsigned char* p;
        ptrdiff_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    uint32_t state = 99;
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    auto size = [&] {
        return next() % 4 == 0 ? ptrdiff_t(513 + next() % 6000) : ptrdiff_t(1 + next() % 512);
    };
    auto check = [](const Live& b) {
        return b.p[0] == b.fill && b.p[b.size / 2] == b.fill && b.p[b.size - 1] == b.fill;
    };
    // Phases of growth (to some thousand blocks) and shrinking, so that spans fill, empty and pass between
    // classes, and the caches overflow.
    for (int step = 0; step < 200000; ++step) {
        bool growing = step / 20000 % 2 == 0;
        uint32_t action = next() % 8;
        if (live.empty() || action < (growing ? 5u : 2u)) {
            Live b{nullptr, size(), static_cast<unsigned char>(next())};
            b.p = static_cast<unsigned char*>(memory_alloc(b.size));
            ASSERT_GE(memory_block_size(b.p), static_cast<size_t>(b.size));
            std::memset(b.p, b.fill, static_cast<size_t>(b.size));
            live.push_back(b);
        } else if (action < 7) {
            size_t i = next() % live.size();
            ASSERT_TRUE(check(live[i])) << "step " << step;
            memory_free(live[i].p);
            live[i] = live.back();
            live.pop_back();
        } else {
            Live& b = live[next() % live.size()];
            ASSERT_TRUE(check(b)) << "step " << step;
            ptrdiff_t kept = b.size;
            b.size = size();
            b.p = static_cast<unsigned char*>(memory_resize(b.p, b.size));
            for (ptrdiff_t k = 0; k < std::min(kept, b.size); k += 97)
                ASSERT_EQ(b.p[k], b.fill) << "step " << step;
            std::memset(b.p, b.fill, static_cast<size_t>(b.size));
        }
        // Reading the figures gives the caches back, so they are read now and then, not every step.
        if (step % 1000 == 999) {
            ASSERT_LE(memory_statistics().empty_pages, MEMORY_EMPTY_PAGES_HIGH);
        }
    }
    for (const Live& b : live) {
        ASSERT_TRUE(check(b));
        memory_free(b.p);
    }
}

// Filling more than one region and emptying it again: regions come and go, one empty region stays.
TEST_F(MemoryTest, RegionsAreReservedAndReleased) {
    const MemoryStatistics before = memory_statistics();
    std::vector<void*> pages;
    for (int i = 0; i < 1500; ++i) pages.push_back(memory_alloc(4096));
    EXPECT_GE(memory_statistics().regions, before.regions + 2);
    for (size_t i = 0; i < pages.size(); ++i) {
        auto* p = static_cast<unsigned char*>(pages[i]);
        p[0] = static_cast<unsigned char>(i);
        p[4095] = static_cast<unsigned char>(i);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        auto* p = static_cast<unsigned char*>(pages[i]);
        ASSERT_EQ(p[0], static_cast<unsigned char>(i));
        ASSERT_EQ(p[4095], static_cast<unsigned char>(i));
    }
    for (void* p : pages) memory_free(p);
    EXPECT_GT(memory_statistics().region_releases, before.region_releases);
    EXPECT_LE(memory_statistics().regions, before.regions + 1);
    // Everything still works afterwards.
    void* again = memory_alloc(4096);
    std::memset(again, 1, 4096);
    memory_free(again);
}

// With no region to be had, small requests are served by the heap and freed there.
TEST_F(MemoryTest, SmallBlocksFallBackToTheHeap) {
    memory_set_region_limit(memory_statistics().regions);
    std::vector<void*> blocks;
    void* heap_block = nullptr;
    for (int i = 0; i < 1200 && !heap_block; ++i) {
        void* p = memory_alloc(4096);
        blocks.push_back(p);
        if (memory_block_size(p) == 4096 && reinterpret_cast<uintptr_t>(p) % 4096 != 0) heap_block = p;
    }
    memory_set_region_limit(0);
    ASSERT_NE(heap_block, nullptr);
    std::memset(heap_block, 3, 4096);
    void* resized = memory_resize(heap_block, 100); // heap block into a small class
    for (void*& p : blocks)
        if (p == heap_block) p = resized;
    EXPECT_EQ(memory_block_size(resized), 128u);
    EXPECT_EQ(static_cast<unsigned char*>(resized)[99], 3);
    for (void* p : blocks) memory_free(p);
}

TEST(MemoryExhaustion, HeapExhaustionShowsTheMessageAndExitsWith253) {
    EXPECT_EXIT(
        {
            memory_shutdown();
            memory_init(1 << 20);
            for (;;) memory_alloc(64 * 1024);
        },
        ::testing::ExitedWithCode(253),
        "\\[Insufficient Memory\\] Sorry, this program will be terminated due to the insufficient memory!");
}

} // namespace

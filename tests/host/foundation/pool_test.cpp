/*
 * Exercises the growable pools with numbers, list descriptors, texts and counted handles, and the
 * plain integer array beside them. A push returns the index of the new item, a read outside the
 * count gives a default item, and a write outside it is dropped. Items that hold records are
 * followed through their reference counts, which show whether push, set, pop and clear take and
 * drop references at the right moment.
 */
#include "foundation/pools.h"

#include <gtest/gtest.h>

#include <string>

using namespace kuvix;

namespace {

// Builds the same text for the same i, so a test can compute the expected item again instead of
// storing it. The four digits are repeated i % 7 + 1 times, which gives lengths from 9 (i = 0) to
// 33 (i = 6).
TextString text_for(int i) {
    TextString t = text_from_chars("item ");
    for (int k = 0; k <= i % 7; ++k) t.append_four_digits(i);
    return t;
}

// Pools are global state without a destructor: each test empties what it used.
template <class Pool> struct PoolGuard {
    // The guard must be declared after its pool: locals are destroyed in reverse order, so the
    // pool still exists when it is cleared. This also holds when a failed ASSERT leaves the test
    // early.
    Pool& pool;
    ~PoolGuard() { pool.clear(); }
};

TEST(NumberPool, GrowthKeepsIndicesAndValues) {
    NumberPool pool;
    PoolGuard<NumberPool> guard{pool};
    EXPECT_EQ(pool.capacity(), 0);
    // The first block holds 512 items, so this loop fills it exactly and the push after it has to
    // double the capacity.
    for (int i = 0; i < 512; ++i) EXPECT_EQ(pool.push(i * 0.5), i);
    EXPECT_EQ(pool.capacity(), 512);
    EXPECT_EQ(pool.push(-1.0), 512);
    EXPECT_EQ(pool.capacity(), 1024);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(pool.get(i), i * 0.5);
    EXPECT_EQ(pool.get(512), -1.0);
}

TEST(NumberPool, OutOfRangeReadsAndWrites) {
    NumberPool pool;
    PoolGuard<NumberPool> guard{pool};
    EXPECT_EQ(pool.get(-1), 0.0);
    EXPECT_EQ(pool.get(0), 0.0);
    pool.push(3.0);
    // One item is stored but the block has room for 512: the bounds check goes by the count, so
    // index 1 is outside although its memory exists.
    EXPECT_EQ(pool.get(-1), 0.0);
    EXPECT_EQ(pool.get(1), 0.0);
    pool.set(0, 4.0);
    pool.set(1, 5.0); // ignored
    pool.set(-1, 5.0);
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(pool.get(0), 4.0);
}

TEST(NumberPool, PopNeverGoesBelowZero) {
    NumberPool pool;
    PoolGuard<NumberPool> guard{pool};
    for (int i = 0; i < 3; ++i) pool.push(i);
    // Zero and negative counts remove nothing, and a count larger than the pool, such as 5 of 3,
    // empties it.
    pool.pop(0);
    pool.pop(-2);
    EXPECT_EQ(pool.count(), 3);
    pool.pop(5);
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(pool.capacity(), 512); // capacity does not shrink
    EXPECT_EQ(pool.push(1.5), 0);
}

TEST(NumberPool, PushCopyOfTheNewIndexAppendsEmpty) {
    NumberPool pool;
    PoolGuard<NumberPool> guard{pool};
    pool.push(7.0);
    pool.push(8.0);
    // The source index is judged by the count before the push. A pool that raised the count first
    // would copy the new slot onto itself and keep whatever was in it.
    EXPECT_EQ(pool.push_copy(2), 2); // 2 is the index the new item takes
    EXPECT_EQ(pool.get(2), 0.0);
    EXPECT_EQ(pool.push_copy(1), 3);
    EXPECT_EQ(pool.get(3), 8.0);
    EXPECT_EQ(pool.push_copy(-1), 4);
    EXPECT_EQ(pool.get(4), 0.0);
}

TEST(NumberPool, PushCopiesAcrossGrowth) {
    NumberPool pool;
    PoolGuard<NumberPool> guard{pool};
    // With 510 items two slots are left, and 1000 copies need room for 1510; 512 doubled is 1024,
    // still too small, so the capacity ends at 2048.
    for (int i = 0; i < 510; ++i) pool.push(i);
    // The source item is read after the array has moved.
    EXPECT_EQ(pool.push_copies(509, 1000), 510);
    EXPECT_EQ(pool.count(), 1510);
    EXPECT_EQ(pool.capacity(), 2048);
    for (int i = 510; i < 1510; ++i) ASSERT_EQ(pool.get(i), 509.0);
    EXPECT_EQ(pool.push_copies(0, 0), 1510); // at least one copy
    EXPECT_EQ(pool.push_copies(99999, -3), 1511);
    EXPECT_EQ(pool.get(1511), 0.0);
    EXPECT_EQ(pool.count(), 1512);
}

TEST(NumberPool, PushOfAnItemAtGrowth) {
    NumberPool pool;
    PoolGuard<NumberPool> guard{pool};
    // Exactly fills the first block, so that the next push must grow.
    for (int i = 0; i < 512; ++i) pool.push(i + 0.25);
    // The value is a reference into the array that the push moves.
    pool.push(pool[100]);
    EXPECT_EQ(pool.get(512), 100.25);
}

TEST(FirstCapacities, PerPoolType) {
    BoolPool bools;
    TextPool texts;
    ListPool lists;
    SpritePool sprites;
    IconPool icons;
    bools.push(1);
    texts.push(text_empty());
    lists.push(LIST_DESCRIPTOR_DEFAULT);
    // Index 0 is outside an empty pool, so this appends a default item without having to build
    // one.
    sprites.push_copy(0);
    icons.push_copy(0);
    EXPECT_EQ(bools.capacity(), 4096);
    EXPECT_EQ(texts.capacity(), 1024);
    EXPECT_EQ(lists.capacity(), 256);
    EXPECT_EQ(sprites.capacity(), 1024);
    EXPECT_EQ(icons.capacity(), 1024);
    bools.clear();
    texts.clear();
    lists.clear();
    sprites.clear();
    icons.clear();
    // Unlike pop, clear gives the storage back.
    EXPECT_EQ(texts.capacity(), 0);
}

TEST(ListPool, DefaultDescriptorOutOfRange) {
    ListPool pool;
    PoolGuard<ListPool> guard{pool};
    pool.push({3, 10, 1, 0});
    const ListDescriptor& outside = pool.get(5);
    EXPECT_EQ(outside.index, 0);
    EXPECT_EQ(outside.size, 1);
    EXPECT_EQ(outside.step, 0);
    EXPECT_EQ(outside.reserved, 0);
    // Index 7 is outside, so item 1 becomes the default descriptor, and item 0 keeps its own size.
    pool.push_copy(7);
    EXPECT_EQ(pool.get(1).size, 1);
    EXPECT_EQ(pool.get(0).size, 10);
}

TEST(TextPool, ReferencesFollowPushSetAndPop) {
    TextPool pool;
    PoolGuard<TextPool> guard{pool};
    TextString t = text_from_chars("pooled");
    pool.push(t);
    // One reference is held by t and one by the pool. The three copies below make it 5, and
    // replacing item 1 brings it to 4.
    EXPECT_EQ(t.reference_count(), 2);
    pool.push_copies(0, 3);
    EXPECT_EQ(t.reference_count(), 5);
    pool.set(1, text_from_chars("other"));
    EXPECT_EQ(t.reference_count(), 4);
    // The new value refers to the very item being replaced, so the old reference must not be
    // dropped before the new one is taken.
    pool.set(0, pool.get(0)); // same record: stays alive
    EXPECT_EQ(std::string(pool.get(0).chars()), "pooled");
    // The items are pooled, other, pooled, pooled; removing the last two takes the count from 4 to
    // 2.
    pool.pop(2);
    EXPECT_EQ(t.reference_count(), 2);
    EXPECT_TRUE(pool.get(9).empty());
    pool.push_copy(pool.count()); // empty text
    EXPECT_TRUE(pool.get(2).empty());
    pool.clear();
    EXPECT_EQ(t.reference_count(), 1);
}

TEST(TextPool, GrowthKeepsTexts) {
    TextPool pool;
    PoolGuard<TextPool> guard{pool};
    for (int i = 0; i < 3000; ++i) pool.push(text_for(i));
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(pool.get(i), text_for(i));
}

// Handle records: a counting free function shows when records are released.
int freed_icons = 0;
// This stands in for the normal free function, so it must return the memory itself as well as
// count.
void count_icon_free(IconRecord* record) {
    ++freed_icons;
    memory_free(record);
}

IconHandle new_icon() {
    auto* record = static_cast<IconRecord*>(memory_alloc(sizeof(IconRecord)));
    // The count starts at 1 for the handle returned below: adopt takes over that reference and
    // does not add another.
    record->count = 1;
    return IconHandle::adopt(record);
}

TEST(IconPool, HandlesAreReleasedAtZero) {
    // The free function is shared by every icon handle in the process, so it is saved here and put
    // back at the end for later tests.
    auto saved = RecordKind<IconRecord>::free;
    RecordKind<IconRecord>::free = count_icon_free;
    freed_icons = 0;
    {
        IconPool pool;
        IconHandle icon = new_icon();
        pool.push(icon);
        pool.push(icon);
        EXPECT_EQ(icon.reference_count(), 3);
        pool.set(0, IconHandle());
        EXPECT_EQ(icon.reference_count(), 2);
        // The pool's item 1 now holds the only reference, so nothing is freed until the pop below
        // removes it.
        icon = IconHandle();
        EXPECT_EQ(freed_icons, 0);
        pool.pop(1);
        EXPECT_EQ(freed_icons, 1);
        EXPECT_TRUE(pool.get(0).is_empty());
        EXPECT_TRUE(pool.get(-1).is_empty());
        pool.clear();
    }
    // Permanent records (pointing into the program image) and the empty record are never freed.
    IconRecord permanent = {RECORD_PERMANENT};
    {
        IconHandle a = IconHandle::share(&permanent);
        IconHandle b = a;
        b = a;
        IconHandle empty;
        EXPECT_TRUE(empty.is_empty());
        EXPECT_GE(empty.reference_count(), RECORD_PERMANENT);
    }
    // The record lives on the stack, so freeing it would hand memory_free an address it never gave
    // out. The count must read the same after the copies and assignments above.
    EXPECT_EQ(permanent.count, RECORD_PERMANENT);
    EXPECT_EQ(freed_icons, 1);
    RecordKind<IconRecord>::free = saved;
}

TEST(IconPool, SelfAssignmentOfTheLastReference) {
    auto saved = RecordKind<IconRecord>::free;
    RecordKind<IconRecord>::free = count_icon_free;
    freed_icons = 0;
    IconHandle icon = new_icon();
    const IconHandle& same = icon;
    // With a count of 1, dropping the old reference before taking the new one would free the
    // record still in use.
    icon = same;
    EXPECT_EQ(icon.reference_count(), 1);
    EXPECT_EQ(freed_icons, 0);
    icon = IconHandle();
    EXPECT_EQ(freed_icons, 1);
    RecordKind<IconRecord>::free = saved;
}

TEST(SpritePool, ValuesHoldTheirDefinition) {
    SpritePool pool;
    PoolGuard<SpritePool> guard{pool};
    auto* record = static_cast<SpriteDefinition*>(memory_alloc(sizeof(SpriteDefinition)));
    record->count = 1;
    SpriteValue value;
    value.definition = SpriteDefinitionHandle::adopt(record);
    value.phase = 42;
    pool.push(value);
    pool.push_copies(0, 2);
    // The count is value itself, the pushed item and its two copies. The pop of 10 below empties
    // the pool and leaves only value.
    EXPECT_EQ(value.definition.reference_count(), 4);
    EXPECT_EQ(pool.get(2).phase, 42);
    EXPECT_TRUE(pool.get(3).definition.is_empty());
    pool.pop(10);
    EXPECT_EQ(value.definition.reference_count(), 1);
}

// A request within the capacity changes nothing. A larger one gets 2048 more, rounded down to a
// multiple of 1024: 2049 + 2048 = 4097 gives 4096, and 5000 + 2048 = 7048 gives 6144.
TEST(IntArray, GrowthRule) {
    IntArray a;
    a.reserve(1);
    EXPECT_EQ(a.capacity, 2048);
    a.reserve(2048);
    EXPECT_EQ(a.capacity, 2048);
    a.reserve(2049);
    EXPECT_EQ(a.capacity, 4096);
    a.reserve(5000);
    EXPECT_EQ(a.capacity, 6144); // (5000 + 2048) rounded down to 1024s
    for (int i = 0; i < 10000; ++i) a.push(i * 3);
    EXPECT_EQ(a.count, 10000);
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(a.items[i], i * 3);
    a.clear();
    EXPECT_EQ(a.capacity, 0);
}

TEST(GlobalPools, ClearEmptiesAll) {
    number_pool.push(1.0);
    text_pool.push(text_from_chars("global"));
    list_pool.push(LIST_DESCRIPTOR_DEFAULT);
    pools_clear();
    EXPECT_EQ(number_pool.count(), 0);
    EXPECT_EQ(text_pool.count(), 0);
    EXPECT_EQ(list_pool.capacity(), 0);
}

} // namespace

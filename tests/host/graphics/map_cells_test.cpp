// Cells under and in front of a sprite, blocks of cells copied between maps, cursor regions, and
// resources read through the channels failing back to where they started.
#include "executor/main_window.h"
#include "foundation/pools.h"
#include "graphics/icon_objects.h"
#include "graphics/map_cells.h"
#include "graphics/picture_files.h"
#include "graphics/resource_channels.h"
#include "graphics_fixture.h"
#include "platform/host_cursors.h"
#include "platform/host_input.h"
#include "platform/host_window.h"
#include "platform/icon_objects.h"

namespace kuvix {
namespace {

// Checks the lookups and copies that work on map cells, then the cursor regions and the resource
// channels that surround them. Sprite positions are turned into cell coordinates, and blocks of
// cells move between shared map records that must be separated before they are written. Cursor
// regions hold references to icons, whose records in turn hold the system cursors made from them.
// Regions, channels, the icon pool and the main window are global state, so the tests that change
// them put them back or clear them at their end.
class Cells : public Graphics {};

TEST_F(Cells, TheCellAheadFollowsTheDirectionInSixteenSectors) {
    struct Case {
        int32_t direction, directions, dx, dy;
    } cases[] = {
        {0, 4, 1, 0},   {1, 4, 0, 1},  {2, 4, -1, 0},   {3, 4, 0, -1},   {1, 8, 1, 1}, {3, 8, -1, 1},
        {5, 8, -1, -1}, {7, 8, 1, -1}, {15, 16, 1, -1}, {9, 16, -1, -1}, {0, 1, 1, 0}, {0, 0, 1, 0},
    };
    // The direction is a fraction of a full turn, with y growing downwards: 1 of 4 steps to (0,
    // 1). 9 of 16 lies halfway between left and the diagonal and must give the diagonal. A count
    // of 0 must not lead to a division and gives the same step as direction 0.
    for (const Case& c : cases) {
        // The position rounds to cell (4, 4), since 4.4 goes down and 3.6 goes up. Cutting the
        // fractions off would give row 3 and fail.
        SpritePlace s{4.4, 3.6, c.direction, c.directions};
        int32_t x = -9, y = -9;
        ASSERT_TRUE(cell_ahead_of_sprite(s, 10, 10, x, y)) << c.direction << "/" << c.directions;
        EXPECT_EQ(x, 4 + c.dx) << c.direction << "/" << c.directions;
        EXPECT_EQ(y, 4 + c.dy) << c.direction << "/" << c.directions;
    }
    int32_t x, y;
    // Column 9 is the last of 10, so one step to the right leaves the map even though the sprite
    // itself stands inside.
    EXPECT_FALSE(cell_ahead_of_sprite({9, 0, 0, 4}, 10, 10, x, y)) << "beyond the right edge";
    EXPECT_FALSE(cell_under_sprite({-0.6, 0, 0, 1}, 10, 10, x, y)) << "rounded to -1: outside";
    EXPECT_TRUE(cell_under_sprite({-0.4, 9.4, 0, 1}, 10, 10, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 9);
    // No int32_t can hold this coordinate, so it has to be refused rather than converted and
    // wrapped into the map.
    EXPECT_FALSE(cell_under_sprite({1e300, 0, 0, 1}, 10, 10, x, y));
}

TEST_F(Cells, NumbersAndSwitchesKeepToTheirBits) {
    uint32_t v = 0;
    // 1500 is too large for the field and comes back as 476, which is 1500 - 1024: the high bits
    // are cut off instead of spilling into the next number.
    v = cell_with_number(v, CELL_NUMBER[0], 1500);
    // All bits of -1 are set, so the field reads back as its largest value, 127, which shows that
    // it is seven bits wide.
    v = cell_with_number(v, CELL_NUMBER[2], -1);
    v |= cell_switch_bit(5);
    EXPECT_EQ(cell_number(v, CELL_NUMBER[0]), 476u);
    // This number was not set, so a nonzero value would mean that one of the others had written
    // outside its own bits.
    EXPECT_EQ(cell_number(v, CELL_NUMBER[1]), 0u);
    EXPECT_EQ(cell_number(v, CELL_NUMBER[2]), 127u);
    EXPECT_EQ(v >> 31, 1u);
}

TEST_F(Cells, CopiedBlocksAreClippedToBothMaps) {
    IconHandle a = icon_create(), b = icon_create();
    icon_pool.push(a);
    MapHandle source = map_create(3, 2);
    MapCell* s = map_make_unique(source);
    // The source rows are 10, 11, 12 and 13, 14, 15. No value is 0, so a 0 in the target means an
    // untouched cell.
    for (int i = 0; i < 6; ++i) s[i].value = 10 + i, s[i].icon = b;
    // A cut on one side has to shift the other. With x = -1 the first column is dropped and the
    // source starts at column 1, giving 14 and 15. With sx = -2 two of three columns are dropped
    // and the target moves from column 1 to column 3, so only 10 and 13 arrive.
    struct Case {
        int64_t x, y, sx, sy, w, h;
        std::vector<int> values; // the target's 4 x 3 cells afterwards (0: untouched)
    } cases[] = {
        {0, 0, 0, 0, 2000000, 2000000, {10, 11, 12, 0, 13, 14, 15, 0, 0, 0, 0, 0}},
        {2, 1, 0, 0, 9, 9, {0, 0, 0, 0, 0, 0, 10, 11, 0, 0, 13, 14}},
        {-1, 0, 0, 1, 3, 1, {14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, // cut on the left: the source moves
        {1, 1, -2, 0, 3, 5, {0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 13}}, // the source cut: the target moves
        {0, 0, 5, 0, 3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        MapHandle target = map_create(4, 3);
        MapRecord* before = target.get();
        // This second handle makes the record shared, so writing through the target without
        // separating it first would show up here.
        MapHandle other = target; // shared: a copy is made only when cells are copied
        map_copy_cells(target, c.x, c.y, source, c.sx, c.sy, c.w, c.h);
        std::vector<int> got;
        for (int i = 0; i < 12; ++i) got.push_back(static_cast<int>(target->cells[i].value));
        EXPECT_EQ(got, c.values) << c.x << "," << c.y << " from " << c.sx << "," << c.sy;
        bool copied = c.values != std::vector<int>(12, 0);
        // When clipping leaves nothing to copy, the record must stay the same one; otherwise the
        // target must have received a record of its own.
        EXPECT_EQ(target.get() != before, copied);
        EXPECT_EQ(other->cells[0].value, 0u) << "the shared map is left alone";
    }
    // A map copied into itself reads the cells as they were.
    MapHandle self = source;
    // The block moves right by one and is clipped to two columns. Copying in place from left to
    // right would put 10 into cell 1 and then read it back for cell 2, which must be 11.
    map_copy_cells(self, 1, 0, self, 0, 0, 3, 2);
    EXPECT_EQ(self->cells[1].value, 10u);
    EXPECT_EQ(self->cells[2].value, 11u);
    icon_pool.clear();
}

TEST_F(Cells, CursorRegionsNewestFirstAndReplacedWhenCovered) {
    IconHandle a = icon_create(), b = icon_create(), c = icon_create();
    EXPECT_FALSE(cursor_regions_add(0, 0, 0, 10, a)) << "an empty rectangle does nothing";
    ASSERT_TRUE(cursor_regions_add(0, 0, 64, 64, a));
    // Both regions contain the square from 32 to 64, so the point (40, 40) shows that the later
    // one is found first.
    ASSERT_TRUE(cursor_regions_add(32, 32, 96, 96, b));
    EXPECT_EQ(cursor_region_at(40, 40)->icon.get(), b.get());
    EXPECT_EQ(cursor_region_at(10, 10)->icon.get(), a.get());
    EXPECT_EQ(cursor_region_at(96, 96), nullptr) << "the far edges are outside";
    // A region covering both removes them.
    ASSERT_TRUE(cursor_regions_add(0, 0, 100, 100, c));
    EXPECT_EQ(cursor_region_count(), 1);
    EXPECT_EQ(cursor_region_at(10, 10)->icon.get(), c.get());
    cursor_regions_clear();
    EXPECT_EQ(cursor_region_count(), 0);
    // The count of 1 is the local handle. A reference kept by the covered region or by the
    // clearing would make it higher.
    EXPECT_EQ(a.reference_count(), 1) << "the regions gave their icons back";
}

// A read channel over bytes in memory.
Bytes g_file;
// The channel callbacks below capture nothing, so the bytes, the read position and the error flag
// they work on are globals.
int64_t g_position;
bool g_error;
ResourceChannels memory_channels() {
    return {[] { return true; },
            [] { return g_position; },
            [](int64_t p) { g_position = p; },
            [] { return static_cast<int64_t>(g_file.size()); },
            [](void* out, int32_t n) {
                // A read past the end fails as a whole: nothing is copied and the position stays
                // where it was.
                if (g_position + n > static_cast<int64_t>(g_file.size())) return false;
                std::memcpy(out, g_file.data() + g_position, static_cast<size_t>(n));
                g_position += n;
                return true;
            },
            [] { return true; },
            [](const void* data, int32_t n) {
                const auto* p = static_cast<const uint8_t*>(data);
                // Writes are appended to the end and do not move the read position, which is why
                // the test sets it to 0 before reading.
                g_file.insert(g_file.end(), p, p + n);
            },
            [] { g_error = true; }};
}

TEST_F(Cells, ResourcesReadThroughTheChannelsFailBackToTheirStart) {
    ResourceChannels saved = g_resource_channels;
    g_resource_channels = memory_channels();
    g_file.clear();
    ByteSink sink;
    ASSERT_TRUE(channel_sink_open(sink));
    picture_write(sink, picture_create(3, 2));
    size_t written = g_file.size();
    g_file.insert(g_file.end(), {'x', 'y'});
    g_position = 0, g_error = false;
    PictureHandle p = read_resource<PictureHandle>(picture_read);
    EXPECT_EQ(p->width, 3);
    EXPECT_EQ(g_position, static_cast<int64_t>(written));
    EXPECT_FALSE(g_error);
    p = read_resource<PictureHandle>(picture_read); // the two bytes left are no picture
    EXPECT_TRUE(p.is_empty());
    // A failed read goes back to where that read began, which is the end of the first picture and
    // not the start of the file.
    EXPECT_EQ(g_position, static_cast<int64_t>(written));
    EXPECT_TRUE(g_error);
    // The channels are global, so the earlier ones are put back for whatever runs next.
    g_resource_channels = saved;
}

TEST_F(Cells, SystemObjectsAreMadeOnceAndDroppedWithTheRecord) {
    install_icon_objects();
    IconHandle icon = icon_create();
    std::memset(icon->pixels, 212, 1024);
    void* cursor = icon_to_cursor(icon.get());
    EXPECT_NE(cursor, nullptr);
    // The second request must return the cursor stored in the icon's record instead of making
    // another.
    EXPECT_EQ(icon_to_cursor(icon.get()), cursor);
    EXPECT_NE(icon_to_system_icon(icon.get()), nullptr) << "written to a temporary file and loaded";
    IconHandle shared = icon;
    // Two handles share the record here, so changing one makes a copy. The copy must start without
    // system objects, because its pixels no longer match them and the cursor still belongs to the
    // original.
    icon_make_unique(shared)[0] = 5;
    EXPECT_EQ(shared->system_cursor, nullptr) << "a changed icon makes its objects again";
    EXPECT_NE(icon->system_cursor, nullptr);
}

// Regions replaced again and again over the mouse, each with an icon of its own that goes with its
// region: every cursor is destroyed, but never while the system shows it.
TEST_F(Cells, ReplacedRegionsDestroyTheirCursorsOnceTheyAreNoLongerShown) {
    install_icon_objects();
    host_reset_windows();
    ASSERT_TRUE(platform::register_window_class(
        "cursor test", [](WindowHandle, uint32_t, uintptr_t, intptr_t) { return intptr_t(0); }));
    g_main_window.handle = platform::create_window(0, "cursor test", "", 0, {0, 0, 64, 64}, nullptr);
    g_host_input.cursor_x = 10, g_host_input.cursor_y = 20; // over the 32 x 32 playfield of map 0
    // The counters are global and may already be above zero, so the checks below compare against
    // this snapshot.
    HostCursors before = g_host_cursors;
    WindowMessage set_cursor{g_main_window.handle, MSG_SETCURSOR, 0, HIT_CLIENT};
    for (int round = 0; round < 50; ++round) {
        IconHandle icon = icon_create();
        std::memset(icon->pixels, 212, 1024);
        ASSERT_TRUE(cursor_regions_add(0, 0, 32, 32, icon));
        intptr_t result = 0;
        ASSERT_TRUE(cursor_window_message(set_cursor, &result));
        // The cursor is made while the message is handled, so the icon's record holds it by the
        // time of this comparison.
        EXPECT_EQ(g_host_cursors.shown, icon->system_cursor);
        // The region holds the only reference now; the next round's region takes its place.
    }
    EXPECT_EQ(g_host_cursors.destroyed_shown, before.destroyed_shown);
    // Fifty rounds make fifty cursors, and 49 of them have gone with their replaced regions.
    EXPECT_EQ(g_host_cursors.live, before.live + 1) << "only the last region's cursor is left";
    // The mouse moves off the playfield: the window's own cursor, the region's stays made.
    g_host_input.cursor_y = 40;
    intptr_t result = 0;
    EXPECT_FALSE(cursor_window_message(set_cursor, &result));
    // Clearing drops the last reference to the icon, and its cursor goes with it. The mouse has
    // moved off first, so that cursor is not on display when it is destroyed.
    cursor_regions_clear();
    EXPECT_EQ(g_host_cursors.live, before.live);
    EXPECT_EQ(g_host_cursors.destroyed_shown, before.destroyed_shown);
    g_main_window = MainWindowState{};
    host_reset_windows();
}

} // namespace
} // namespace kuvix

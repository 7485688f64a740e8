// The table control's cell store: columns from the title lines, rows added on demand within the cap.
#include "devices/controls/table_cells.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/memory.h"

namespace kuvix {
namespace {

// Memory is started once for the suite, before the first text or table is made. The unique_ptr
// takes ownership of the table that table_create returns.
class Cells : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(memory_init()); }
    static std::unique_ptr<TableCells> table(const char* titles) {
        return std::unique_ptr<TableCells>(table_create(text_from_chars(titles)));
    }
};

// The cells form one array of at least 32, and a table starts with one row. Without titles there
// is still one column, but no header.
TEST_F(Cells, ColumnsComeFromTheTitleLines) {
    auto t = table("A\r\nB\r\nC");
    EXPECT_EQ(table_column_count(*t), 3);
    EXPECT_EQ(t->rows, 1);
    EXPECT_TRUE(t->header);
    EXPECT_EQ(t->cells.size(), 32u);
    auto untitled = table("");
    EXPECT_EQ(table_column_count(*untitled), 1);
    EXPECT_FALSE(untitled->header);
}

// Row 5 needs 6 * 3 = 18 cells, which fit the first 32; row 20 needs 21 * 3 = 63, so the array
// grows to 64.
TEST_F(Cells, RowsGrowOnDemandAndKeepTheirCells) {
    auto t = table("A\r\nB\r\nC");
    ASSERT_TRUE(table_set_cell(*t, 5, 1, text_from_chars("x")));
    EXPECT_EQ(t->rows, 6);
    EXPECT_EQ(table_cell(*t, 5, 1), text_from_chars("x"));
    EXPECT_TRUE(table_cell(*t, 5, 0).empty());
    ASSERT_TRUE(table_set_cell(*t, 20, 2, text_from_chars("y")));
    EXPECT_EQ(t->cells.size(), 64u) << "the array doubles";
    EXPECT_EQ(table_cell(*t, 5, 1), text_from_chars("x"));
    EXPECT_FALSE(table_set_cell(*t, 0, 3, text_from_chars("z"))) << "no fourth column";
    EXPECT_FALSE(table_set_cell(*t, 0, -1, text_from_chars("z")));
    EXPECT_TRUE(table_cell(*t, 99, 0).empty()) << "reading past the rows adds none";
    EXPECT_EQ(t->rows, 21);

    table_clear(*t);
    EXPECT_EQ(t->rows, 1);
    EXPECT_TRUE(table_cell(*t, 0, 0).empty());
}

// A refused row changes neither the row count nor the array. With four columns, row
// TABLE_CELL_LIMIT / 4 - 1 uses the cap exactly, and the next one would pass it.
TEST_F(Cells, RowsStopAtTheCellCap) {
    auto t = table("A\r\nB\r\nC\r\nD");
    EXPECT_FALSE(table_reach_row(*t, 1000000000)) << "a row of 1e9 would need 4e9 cells";
    EXPECT_FALSE(table_reach_row(*t, -1));
    EXPECT_EQ(t->rows, 1);
    EXPECT_EQ(t->cells.size(), 32u);
    int64_t last = TABLE_CELL_LIMIT / 4 - 1;
    EXPECT_TRUE(table_reach_row(*t, last));
    EXPECT_FALSE(table_reach_row(*t, last + 1));
    EXPECT_EQ(static_cast<int64_t>(t->cells.size()), TABLE_CELL_LIMIT);
    EXPECT_EQ(t->rows, last + 1);
}

} // namespace
} // namespace kuvix

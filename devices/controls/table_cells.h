// The cell store of a table control: rows x columns texts, grown by doubling up to a fixed cap, with
// the columns' titles, widths and alignments and the table's current cell and selected row.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/text.h"

namespace kuvix {

// At most this many cells (rows x columns): a row far beyond the last cannot grow the array past it.
constexpr int64_t TABLE_CELL_LIMIT = int64_t{1} << 22;
constexpr int32_t TABLE_COLUMN_WIDTH = 128;

enum ColumnAlign : uint8_t { ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTRE };

struct TableColumn {
    TextString title;
    int32_t width = TABLE_COLUMN_WIDTH;
    uint8_t align = ALIGN_CENTRE;
};

struct TableCells {
    std::vector<TableColumn> columns;
    int32_t rows = 1;
    std::vector<TextString> cells; // row-major; its size is the capacity
    int32_t current_column = 0, current_row = 0;
    int32_t selected_row = -1;
    bool header = false; // some title is not empty
};

// A table whose columns are the lines of titles (at least one column; at most what the cap allows with
// one row), with one empty row.
TableCells* table_create(const TextString& titles);
inline int32_t table_column_count(const TableCells& t) {
    return static_cast<int32_t>(t.columns.size());
}
// Adds empty rows so that row exists; false for a negative row or one the cap does not allow.
bool table_reach_row(TableCells& t, int64_t row);
// The cell's text, empty outside the table.
TextString table_cell(const TableCells& t, int64_t row, int64_t column);
// Sets a cell, adding rows up to row; false (nothing changed) for a column outside the table or a row
// table_reach_row refuses.
bool table_set_cell(TableCells& t, int64_t row, int64_t column, const TextString& text);
// Every cell empty, one row left, no row selected.
void table_clear(TableCells& t);

} // namespace kuvix

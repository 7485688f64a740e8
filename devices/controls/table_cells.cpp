/*
 * Keeps a table's texts in one row-major array whose size is a capacity, while rows says how much
 * of it is in use. Writing goes through table_reach_row, which grows the array; reading never
 * does. The column count is fixed at creation, so growing leaves each cell at its index.
 */
#include "devices/controls/table_cells.h"

namespace kuvix {

namespace {

int64_t initial_capacity(int64_t columns) {
    int64_t capacity = 32;
    while (capacity < columns) capacity *= 2;
    return capacity;
}

} // namespace

// The caller owns the result and releases it with delete.
TableCells* table_create(const TextString& titles) {
    TableCells* t = new TableCells;
    int64_t count = titles.line_count();
    if (count < 1) count = 1;
    if (count > TABLE_CELL_LIMIT) count = TABLE_CELL_LIMIT;
    t->columns.resize(static_cast<size_t>(count));
    for (int32_t c = 0; c < count; ++c) {
        TableColumn& column = t->columns[c];
        column.title = titles.line(c);
        column.align = ALIGN_CENTRE;
        if (!column.title.empty()) t->header = true;
    }
    t->cells.resize(static_cast<size_t>(initial_capacity(count)));
    return t;
}

bool table_reach_row(TableCells& t, int64_t row) {
    if (row < 0) return false;
    if (row < t.rows) return true;
    int64_t columns = table_column_count(t);
    // Dividing avoids overflow for a huge row. With 3 columns the quotient is 1398101, so row
    // 1398100 is the last one accepted.
    if (row >= TABLE_CELL_LIMIT / columns) return false; // (row + 1) x columns would pass the cap
    int64_t needed = (row + 1) * columns;
    int64_t capacity = static_cast<int64_t>(t.cells.size());
    // With 3 columns, row 10 needs 33 cells, so a capacity of 32 becomes 64.
    if (needed > capacity) {
        while (capacity < needed) capacity *= 2;
        if (capacity > TABLE_CELL_LIMIT) capacity = TABLE_CELL_LIMIT;
        t.cells.resize(static_cast<size_t>(capacity));
    }
    t.rows = static_cast<int32_t>(row + 1);
    return true;
}

TextString table_cell(const TableCells& t, int64_t row, int64_t column) {
    if (row < 0 || row >= t.rows || column < 0 || column >= table_column_count(t)) return TextString();
    return t.cells[static_cast<size_t>(row * table_column_count(t) + column)];
}

bool table_set_cell(TableCells& t, int64_t row, int64_t column, const TextString& text) {
    // The column is tested first, so a bad one adds no rows.
    if (column < 0 || column >= table_column_count(t) || !table_reach_row(t, row)) return false;
    t.cells[static_cast<size_t>(row * table_column_count(t) + column)] = text;
    return true;
}

void table_clear(TableCells& t) {
    // Clears the unused capacity too, because table_reach_row hands out rows again without
    // emptying them.
    for (TextString& cell : t.cells) cell = TextString();
    t.rows = 1;
    t.selected_row = -1;
    t.current_row = 0;
}

} // namespace kuvix

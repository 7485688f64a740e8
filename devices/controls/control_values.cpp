// The values, texts, list items and table cells of the current entry, and its font and colours.
#include <cstring>
#include <vector>

#include "devices/controls/controls.h"
#include "devices/controls/table_cells.h"
#include "devices/system/system_services.h"
#include "executor/main_window.h"
#include "foundation/integers.h"
#include "foundation/text_helpers.h"
#include "graphics/icon_objects.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"

namespace kuvix {

namespace {

// Relies on the combo kinds being numbered in one unbroken run. The result tells the platform's
// list calls whether the window is a combo box or a list box.
bool is_combo(int32_t kind) {
    return kind >= KIND_COMBO_SIMPLE && kind <= KIND_COMBO_EDIT;
}

double clamp_unit(double v) {
    if (!(v >= 0)) return 0; // not-a-number too
    return v > 1 ? 1 : v;
}

// The limits are applied before the conversion, so to_int32 only sees values from 0 to 100. For
// example, 1.5 becomes 150 and then 100, while a negative value or not-a-number gives 0.
int32_t percent(double value) {
    double v = value * 100.0;
    if (!(v >= 0)) return 0;
    return v > 100 ? 100 : to_int32(v);
}

// Fetches an item's text without asking for its length first: it tries a buffer and enlarges it
// until the text clearly fits.
TextString list_item(const WindowEntry& e, int32_t index) {
    bool combo = is_combo(e.kind);
    std::vector<char> buffer(4096);
    for (;;) {
        int32_t n = platform::list_item_text(e.handle, combo, index, buffer.data(),
                                             static_cast<int32_t>(buffer.size()));
        // A text that fills the buffer up to its terminator may have been cut, so it is read
        // again. From 4096 bytes the buffer grows fourfold, reaching 1 << 24 after six steps; at
        // that size the result is taken as it is, which ends the loop.
        if (n + 1 < static_cast<int32_t>(buffer.size()) || buffer.size() >= (1u << 24))
            return text_from_chars(buffer.data(), n);
        buffer.resize(buffer.size() * 4);
    }
}

// The caret: the selection's start; its line and its column within the line.
int32_t caret(const WindowEntry& e) {
    int32_t start = 0, end = 0;
    platform::edit_selection(e.handle, start, end);
    return start;
}

// An empty selection, with start equal to end, is how an edit control's caret is placed.
void move_caret(WindowEntry& e, int32_t position) {
    platform::edit_select(e.handle, position, position);
    platform::edit_scroll_caret(e.handle);
}

// Selects a table row in the entry only; the window follows when sync_tables runs. A row that
// cannot be reached clears the selection but leaves current_row, and with it the cell that
// entry_text reads, where it was.
void table_select(WindowEntry& e, double value) {
    TableCells& t = *e.table;
    // The row stays 64 bits wide until table_reach_row has accepted it, so a huge value is not
    // narrowed into a valid row number.
    int64_t row = to_count(value);
    if (table_reach_row(t, row)) {
        t.current_row = t.selected_row = static_cast<int32_t>(row);
    } else {
        // A negative row, or one past what the table can hold, selects nothing.
        t.selected_row = -1;
    }
    // Scrolling is asked for only when there is a selected row to show and the table is visible.
    mark_table_dirty(e, t.selected_row >= 0 && e.visible);
    e.text_valid = false;
}

// Keeps the first visible line of a multi-line edit while its text changes.
struct KeepFirstLine {
    // Works by scope: the constructor notes the first visible line and the destructor scrolls back
    // to it. The object must therefore be created before the text is replaced and outlive the
    // calls that restore the selection.
    WindowHandle h;
    int32_t line;
    explicit KeepFirstLine(WindowHandle window)
        : h(window), line(platform::edit_first_visible_line(window)) {}
    ~KeepFirstLine() { platform::edit_scroll_lines(h, line - platform::edit_first_visible_line(h)); }
};

} // namespace

// What the value means depends on the kind: a caret position, a line, an item, a fraction or a
// row. Without a window a list reports -1, its "nothing selected", because 0 would name the first
// item.
double entry_value() {
    const WindowEntry* e = current_entry();
    if (e == nullptr) return 0;
    WindowHandle h = e->handle;
    switch (e->kind) {
    case KIND_EDIT: return h == nullptr ? 0 : caret(*e);
    case KIND_EDIT_MULTI:
    case KIND_RICHEDIT:
    // The value is the caret's line; entry_value2 gives the column within it.
    case KIND_RICHEDIT_NOWRAP: return h == nullptr ? 0 : platform::edit_line_from_char(h, caret(*e));
    case KIND_LISTBOX:
    case KIND_COMBO_SIMPLE:
    case KIND_COMBO_LIST:
    case KIND_COMBO_EDIT: return h == nullptr ? -1 : platform::list_selection(h, is_combo(e->kind));
    case KIND_PROGRESS: return h == nullptr ? 0 : platform::range_position(h, false) / 100.0;
    case KIND_TRACKBAR_H: return h == nullptr ? 0 : platform::range_position(h, true) / 100.0;
    // The control counts from the top while the value grows upwards, so the position is mirrored:
    // position 25 reads as 0.75. set_entry_value mirrors it the same way.
    case KIND_TRACKBAR_V: return h == nullptr ? 0 : (100 - platform::range_position(h, true)) / 100.0;
    case KIND_TABLE: return e->table->selected_row;
    case KIND_SCROLLBAR_H:
    case KIND_SCROLLBAR_V: return e->scroll_position;
    default: return 0;
    }
}

// The counterpart of entry_value. Tables and scroll bars come before the test for a window because
// their state is kept in the entry and can be set without one; the remaining kinds keep their
// value in the window itself.
void set_entry_value(double value) {
    WindowEntry* e = current_entry();
    if (e == nullptr) return;
    ProgramChange change;
    WindowHandle h = e->handle;
    if (e->kind == KIND_TABLE) {
        table_select(*e, value);
        return;
    }
    if (is_scroll_bar_kind(e->kind)) {
        e->scroll_position = clamp_unit(value);
        if (h != nullptr) platform::set_scroll_bar(h, 10000 - e->scroll_largest, scroll_raw_position(*e));
        return;
    }
    if (h == nullptr) return;
    switch (e->kind) {
    case KIND_EDIT: move_caret(*e, to_int32(value)); break;
    case KIND_EDIT_MULTI:
    case KIND_RICHEDIT:
    case KIND_RICHEDIT_NOWRAP: {
        int32_t position = caret(*e);
        int32_t column = position - platform::edit_line_index(h, platform::edit_line_from_char(h, position));
        int32_t start = platform::edit_line_index(h, to_int32(value));
        // A negative index means the line does not exist, and the caret stays where it is.
        if (start < 0) break;
        move_caret(*e, start + column);
        break;
    }
    case KIND_LISTBOX:
    case KIND_COMBO_SIMPLE:
    case KIND_COMBO_LIST:
    case KIND_COMBO_EDIT:
        platform::list_select(h, is_combo(e->kind), to_int32(value));
        // The cached text belonged to the item selected before.
        e->text_valid = false;
        break;
    case KIND_PROGRESS: platform::set_range_position(h, false, percent(value)); break;
    case KIND_TRACKBAR_H: platform::set_range_position(h, true, percent(value)); break;
    case KIND_TRACKBAR_V: platform::set_range_position(h, true, 100 - percent(value)); break;
    default: break;
    }
}

// The second value complements entry_value: the current column of a table, the page of a scroll
// bar or the caret's column in a multi-line edit. Other kinds give 0.
double entry_value2() {
    const WindowEntry* e = current_entry();
    if (e == nullptr) return 0;
    if (e->kind == KIND_TABLE) return e->table->current_column;
    if (is_scroll_bar_kind(e->kind)) return e->scroll_page;
    if (is_multiline_edit_kind(e->kind) && e->handle != nullptr) {
        int32_t position = caret(*e);
        return position -
               platform::edit_line_index(e->handle, platform::edit_line_from_char(e->handle, position));
    }
    return 0;
}

void set_entry_value2(double value) {
    WindowEntry* e = current_entry();
    if (e == nullptr) return;
    ProgramChange change;
    if (e->kind == KIND_TABLE) {
        // The column is stored without a range check. The functions that read or set a column's
        // width and alignment check it themselves, and set_entry_text handles a column that the
        // table refuses.
        int32_t column = to_int32(value);
        e->table->current_column = column;
        e->text_valid = false;
        return;
    }
    if (is_scroll_bar_kind(e->kind)) {
        scroll_set_page(*e, value);
        if (e->handle != nullptr)
            platform::set_scroll_bar(e->handle, 10000 - e->scroll_largest, scroll_raw_position(*e));
        return;
    }
    if (is_multiline_edit_kind(e->kind) && e->handle != nullptr) {
        int32_t line = platform::edit_line_from_char(e->handle, caret(*e));
        int32_t start = platform::edit_line_index(e->handle, line);
        int32_t next = platform::edit_line_index(e->handle, line + 1);
        // No next line means the caret is on the last one, which ends with the text. Otherwise the
        // line ends two characters before the next one starts, leaving out the line break.
        int32_t end = next < 0 ? platform::control_text_length(e->handle) : next - 2;
        // The column is limited to the line while still 64 bits wide. With a line starting at 10
        // and the next at 25, the end is 23, so a column of 40 becomes 13 and the caret goes to
        // 23.
        int64_t column = to_count(value);
        if (column < 0) column = 0;
        if (column > end - start) column = end - start;
        move_caret(*e, start + static_cast<int32_t>(column));
    }
}

// Returns the cached text while text_valid holds and otherwise reads it from the window or table
// and caches it. Code that changes what would be read must clear text_valid, or the old text keeps
// being returned.
TextString entry_text() {
    WindowEntry* e = current_entry();
    if (e == nullptr) return TextString();
    if (g_windows.sel.current == 0) return window_title(); // the main window's text is its title
    if (e->text_valid) return e->text;
    TextString text;
    switch (e->kind) {
    case KIND_LISTBOX:
    case KIND_COMBO_LIST: {
        // For these two kinds the text is that of the selected item. With no selection it stays
        // empty, and the empty text is cached too.
        int32_t index =
            e->handle == nullptr ? -1 : platform::list_selection(e->handle, e->kind == KIND_COMBO_LIST);
        if (index >= 0) text = list_item(*e, index);
        break;
    }
    case KIND_TABLE: text = table_cell(*e->table, e->table->current_row, e->table->current_column); break;
    default:
        if (e->handle != nullptr) text = text_of_window(e->handle);
        break;
    }
    e->text = text;
    e->text_valid = true;
    return text;
}

// Setting a text equal to the present one does nothing, so the window is not disturbed. Otherwise
// the cache takes the new text at once, and the kinds whose window may end up with a different
// text clear text_valid again.
void set_entry_text(const TextString& text) {
    WindowEntry* e = current_entry();
    if (e == nullptr) return;
    if (g_windows.sel.current == 0) {
        set_window_title(text);
        return;
    }
    entry_text(); // the cache, to compare with
    if (e->text == text) return;
    ProgramChange change;
    WindowHandle h = e->handle;
    e->text = text;
    e->text_valid = true;
    switch (e->kind) {
    case KIND_EDIT:
    case KIND_EDIT_MULTI: {
        if (h == nullptr) break;
        int32_t start = 0, end = 0;
        // Replacing the whole text resets the selection, so it is saved here and put back
        // afterwards.
        platform::edit_selection(h, start, end);
        // The inner block matters: keep is destroyed at its end, after edit_select, so the scroll
        // position is restored last. A single-line edit has no lines to keep and scrolls its caret
        // into view instead.
        if (e->kind == KIND_EDIT_MULTI) {
            KeepFirstLine keep(h);
            text_set_window(h, text);
            platform::edit_select(h, start, end);
        } else {
            text_set_window(h, text);
            platform::edit_select(h, start, end);
            platform::edit_scroll_caret(h);
        }
        break;
    }
    case KIND_LISTBOX:
    case KIND_COMBO_LIST:
        // Here the text chooses an item rather than replacing one. Whether a match exists is up to
        // the list, so the cache is dropped and the next entry_text reads the actual selection.
        if (h != nullptr)
            platform::list_select(h, e->kind == KIND_COMBO_LIST,
                                  platform::list_find_exact(h, e->kind == KIND_COMBO_LIST, text.chars()));
        e->text_valid = false;
        break;
    case KIND_COMBO_SIMPLE:
    case KIND_COMBO_EDIT:
        if (h == nullptr) break;
        text_set_window(h, text);
        platform::list_select(h, true, platform::list_find_exact(h, true, text.chars()));
        // Selecting an item makes the combo box overwrite its edit field, so the text is written a
        // second time.
        text_set_window(h, text);
        break;
    // These kinds keep the text in the entry only; nothing is sent to the window.
    case KIND_ICON_BOX:
    case KIND_PICTURE_BOX: break;
    case KIND_RICHEDIT:
    case KIND_RICHEDIT_NOWRAP: {
        if (h == nullptr) break;
        // Rich text is recognised by its first five characters in any letter case, and only for
        // KIND_RICHEDIT. The kind without wrapping loads the same text as plain characters.
        TextString head = text.left(5);
        head.to_upper();
        bool rtf = e->kind == KIND_RICHEDIT && head == text_from_chars("{\\RTF");
        int32_t start = 0, end = 0;
        platform::edit_selection(h, start, end);
        KeepFirstLine keep(h);
        platform::rich_edit_stream_in(h, text.chars(), text.length(), rtf);
        platform::edit_select(h, start, end);
        // After rich text is loaded the window holds the formatted result, not the source, so the
        // text has to be read back.
        e->text_valid = false;
        break;
    }
    case KIND_TABLE: {
        TableCells& t = *e->table;
        if (!table_set_cell(t, t.current_row, t.current_column, text)) {
            e->text = TextString(); // an invalid column (or a row past the cap) has no text
            break;
        }
        mark_table_dirty(*e, false);
        break;
    }
    default:
        if (h != nullptr) text_set_window(h, text);
        break;
    }
}

// The items live only in the window, so without one there is nowhere to put them and the text is
// dropped.
void list_add_item(const TextString& text) {
    WindowEntry* e = current_entry();
    if (e == nullptr || !is_list_kind(e->kind) || e->handle == nullptr) return;
    ProgramChange change;
    platform::list_add(e->handle, is_combo(e->kind), text.chars());
}

// A table's rows are held in the entry and can be cleared without a window; list items need one.
// The cached text goes in either case, since it may have come from a removed item or cell.
void list_clear_items() {
    WindowEntry* e = current_entry();
    if (e == nullptr) return;
    ProgramChange change;
    e->text_valid = false;
    if (e->kind == KIND_TABLE) {
        table_clear(*e->table);
        mark_table_dirty(*e, false);
        return;
    }
    if (is_list_kind(e->kind) && e->handle != nullptr) platform::list_clear(e->handle, is_combo(e->kind));
}

double table_column_width_units() {
    const WindowEntry* e = current_entry();
    if (e == nullptr || e->kind != KIND_TABLE) return 0;
    const TableCells& t = *e->table;
    if (t.current_column < 0 || t.current_column >= table_column_count(t)) return 0;
    return pixels_to_units(t.columns[t.current_column].width);
}

void set_table_column_width_units(double units) {
    WindowEntry* e = current_entry();
    if (e == nullptr || e->kind != KIND_TABLE) return;
    TableCells& t = *e->table;
    if (t.current_column < 0 || t.current_column >= table_column_count(t)) return;
    int32_t pixels = units_to_window_pixels(units);
    // The width is kept within 0 to 32767 pixels before it is stored, so a later read returns the
    // limited width and not the one asked for.
    if (pixels < 0) pixels = 0;
    if (pixels > 32767) pixels = 32767;
    t.columns[t.current_column].width = pixels;
    ProgramChange change;
    // The stored width is set even without a window; only the visible column needs one.
    if (e->handle != nullptr) platform::set_table_column_width(e->handle, t.current_column, pixels);
}

double table_column_alignment() {
    const WindowEntry* e = current_entry();
    if (e == nullptr || e->kind != KIND_TABLE) return 0;
    const TableCells& t = *e->table;
    if (t.current_column < 0 || t.current_column >= table_column_count(t)) return 0;
    return t.columns[t.current_column].align;
}

void set_table_column_alignment(double value) {
    WindowEntry* e = current_entry();
    if (e == nullptr || e->kind != KIND_TABLE) return;
    TableCells& t = *e->table;
    if (t.current_column < 0 || t.current_column >= table_column_count(t)) return;
    // Only the low two bits count, so a 6 is stored as 6 & 3 = 2. The window is not told directly;
    // marking the table makes sync_tables redraw its rows.
    t.columns[t.current_column].align = static_cast<uint8_t>(to_bits(value) & 3);
    mark_table_dirty(*e, false);
}

// Notes that the table's window is out of date. Several changes before the next sync_tables cost
// one update, and a scroll request stays set even if a later change does not ask for one.
void mark_table_dirty(WindowEntry& e, bool scroll) {
    e.table_dirty = true;
    e.table_scroll = e.table_scroll || scroll;
    g_windows.sel.tables_dirty = true;
}

// Brings the table windows up to date with their entries. The shared flag makes the call cheap
// when nothing has changed, so every change to a table must go through mark_table_dirty to be seen
// here.
void sync_tables() {
    if (!g_windows.sel.tables_dirty) return;
    g_windows.sel.tables_dirty = false;
    ProgramChange change;
    for (WindowEntry& e : g_windows.entries) {
        if (!e.in_use || !e.table_dirty) continue;
        e.table_dirty = false;
        if (e.handle == nullptr) continue;
        const TableCells& t = *e.table;
        // The row count goes first, because a selected row that was just added does not exist in
        // the window before that.
        platform::set_table_rows(e.handle, t.rows);
        // The window is asked for its own selection so that an unchanged row is not selected
        // again. The second branch covers a row that is already selected but still has to be
        // scrolled into view.
        if (platform::table_selected_row(e.handle) != t.selected_row)
            platform::table_select_row(e.handle, t.selected_row, e.table_scroll && e.visible);
        else if (e.table_scroll && e.visible && t.selected_row >= 0)
            platform::table_select_row(e.handle, t.selected_row, true);
        e.table_scroll = false;
        platform::table_redraw_rows(e.handle);
    }
}

// Safe to call again after e.font changes: the entry gives back the font it held and keeps the new
// one until the next call or until close_entry releases it.
void apply_entry_font(WindowEntry& e) {
    // These kinds return before a font is acquired, which is why the window branch of close_entry
    // has none to release.
    if (is_window_kind(e.kind) || e.kind == KIND_ICON_BOX || e.kind == KIND_PICTURE_BOX) return;
    void* font = font_acquire(e.font);
    if (e.font_handle != nullptr) font_release(e.font_handle);
    e.font_handle = font;
    if (e.handle != nullptr) {
        ProgramChange change;
        platform::set_control_font(e.handle, font);
        platform::redraw_window(e.handle);
    }
}

void set_entry_colors(bool text, double color) {
    WindowEntry* e = current_entry();
    if (e == nullptr) return;
    // Only the low 24 bits are kept, so 0x1FF8040 becomes 0xFF8040.
    uint32_t value = to_bits(color) & 0xFFFFFF;
    if (text) {
        e->text_color = value;
    } else {
        e->back_color = value;
        // The entry owns its background brush. The old one is deleted before it is replaced, and
        // the last one goes in close_entry, or in controls_shutdown for the main window.
        if (e->back_brush != nullptr) platform::delete_brush(e->back_brush);
        e->back_brush = platform::create_brush(value);
    }
    if (e->handle != nullptr) platform::redraw_window(e->handle);
}

double entry_color(bool text) {
    const WindowEntry* e = current_entry();
    if (e == nullptr) return 0;
    return text ? e->text_color : e->back_color;
}

void set_entry_icon(const IconHandle& icon) {
    WindowEntry* e = current_entry();
    if (e == nullptr) return;
    bool takes_icon = is_window_kind(e->kind) || e->kind == KIND_BUTTON_ICON || e->kind == KIND_ICON_BOX;
    if (!takes_icon) return;
    // The entry keeps the icon even when there is no window or no system icon could be made; only
    // the call to the window is skipped then.
    e->icon = icon;
    void* system_icon = icon_to_system_icon(e->icon.get());
    if (e->handle != nullptr && system_icon != nullptr) {
        ProgramChange change;
        platform::set_window_icon(e->handle, system_icon);
    }
}

void set_entry_picture(const PictureHandle& picture) {
    WindowEntry* e = current_entry();
    if (e == nullptr || e->kind != KIND_PICTURE_BOX) return;
    e->picture = picture;
    // The rows are a copy of the previous picture. Emptying them makes draw_picture_box build them
    // again from the new one.
    e->picture_rows.clear();
    if (e->handle != nullptr) platform::redraw_window(e->handle);
}

// Draws from a copy of the pixels that is built on the first drawing and reused until
// set_entry_picture clears it. The copy holds colour indices and the palette is passed on each
// call, so a palette change needs no new copy.
void draw_picture_box(WindowEntry& e, void* dc, const WindowRect& rect) {
    const PictureRecord* p = e.picture.get();
    if (e.picture_rows.empty()) {
        const uint8_t* pixels = picture_pixels(e.picture);
        // System bitmaps need rows that are a multiple of four bytes. A width of 5 gives (5 + 3) &
        // ~3 = 8, so each row ends in three padding bytes, left at 0 by the assign below.
        size_t stride = (static_cast<size_t>(p->width) + 3) & ~size_t{3};
        e.picture_rows.assign(stride * static_cast<size_t>(p->height), 0);
        for (int32_t y = 0; y < p->height; ++y)
            std::memcpy(&e.picture_rows[stride * static_cast<size_t>(y)],
                        pixels + static_cast<size_t>(y) * p->width, static_cast<size_t>(p->width));
    }
    platform::draw_indexed_pixels(dc, rect, e.picture_rows.data(), p->width, p->height,
                                  reinterpret_cast<const uint8_t*>(g_palette.header.colors));
}

} // namespace kuvix

// The window-control elements: exec functions and rows, and the subsystem row of the window controls.
// A value that is also a command (set with one operand) has two rows.
#include "devices/controls/control_elements.h"

#include "compiler/compile.h"
#include "devices/controls/control_styles.h"
#include "devices/controls/controls.h"
#include "devices/controls/program_windows.h"
#include "executor/display_modes.h"
#include "foundation/integers.h"

namespace kuvix {

namespace {

// Creating.
template <int32_t KIND, uint32_t EXTRA = 0> double exec_create(const ExecItem*) {
    // Nothing is read from the item: the kind and the extra style bits are template arguments, so
    // each row of the table gets its own function. Only the label rows pass extra bits, SS_LEFT,
    // SS_CENTER or SS_RIGHT with the same KIND_LABEL; every other row keeps 0. The control starts
    // with an empty text.
    return create_control(KIND, EXTRA, TextString());
}
// Windows go through create_window rather than create_control, and take neither style bits nor a
// text. The two kinds given in the table are KIND_WINDOW and KIND_WINDOW_PLAIN.
template <int32_t KIND> double exec_create_window(const ExecItem*) {
    return create_window(KIND);
}
// A table is the one kind here created with an operand: its text has to be read before the call,
// because it goes to create_control in the place where the other kinds pass an empty string.
double exec_table_new(const ExecItem* self) {
    TextString titles;
    Operands(self).text(&titles);
    return create_control(KIND_TABLE, 0, titles);
}

// Selection and life.
double exec_window_id(const ExecItem*) {
    // Reads the shared selection in g_windows directly, and the number comes back as a double
    // because program numbers are doubles.
    return g_windows.sel.current;
}
// The operand is a double, so it is narrowed to an entry number first. No range test is made here;
// the number goes to select_entry as it is.
void exec_set_window_id(const ExecItem* self) {
    select_entry(to_int32(Operands(self).number()));
}
// Closes the entry named by the operand, not the selected one, so a program can close a window or
// control without selecting it first.
void exec_window_close(const ExecItem* self) {
    close_entry(to_int32(Operands(self).number()));
}
double exec_window_escape(const ExecItem*) {
    return g_windows.sel.escape;
}
void exec_set_window_escape(const ExecItem* self) {
    set_escape_entry(to_int32(Operands(self).number()));
}
double exec_window_focus(const ExecItem*) {
    return g_windows.sel.focus;
}
// Moves the focus to a control by number. A number with no entry and the number of a window are
// both ignored without any report, so the kind is looked up before focus_entry is called.
void exec_set_window_focus(const ExecItem* self) {
    int32_t n = to_int32(Operands(self).number());
    const WindowEntry* e = window_entry(n);
    if (e != nullptr && !is_window_kind(e->kind)) focus_entry(n);
}

// Geometry.
template <Geometry G> double exec_geometry(const ExecItem*) {
    return entry_geometry(G);
}
// The template argument says which measure is set, so one function body serves all six geometry
// elements and the choice costs nothing when the item runs.
template <Geometry G> void exec_set_geometry(const ExecItem* self) {
    set_entry_geometry(G, Operands(self).number());
}

// States.
template <State S> uint8_t exec_state(const ExecItem*) {
    return entry_state(S);
}
// The operand's truth value is reduced to a bool here, so any nonzero value switches the state on.
template <State S> void exec_set_state(const ExecItem* self) {
    set_entry_state(S, Operands(self).truth() != 0);
}
uint8_t exec_window_click(const ExecItem*) {
    return take_click();
}
uint8_t exec_close_request(const ExecItem*) {
    return take_close_request();
}
void exec_set_closable(const ExecItem* self) {
    set_closable(Operands(self).truth() != 0);
}
uint8_t exec_full_screen(const ExecItem*) {
    return g_full_screen.active;
}
// Enters or leaves full screen only on a real change. Asking for the state that already holds
// returns at once, so full_screen_enter is not called while active is set, nor full_screen_leave
// while it is clear. Both commands below go through this test.
void switch_full_screen(bool on) {
    if (on == g_full_screen.active) return;
    if (on)
        full_screen_enter();
    else
        full_screen_leave();
}
void exec_full_screen_set(const ExecItem* self) {
    switch_full_screen(Operands(self).truth() != 0);
}
// The form without an operand: it asks for the opposite of the present state, so the early return
// in switch_full_screen does not apply.
void exec_full_screen_toggle(const ExecItem*) {
    switch_full_screen(!g_full_screen.active);
}
uint8_t exec_playfield_with_controls(const ExecItem*) {
    return g_windows.sel.playfield_with_controls;
}
// Stores the choice and derives g_controls_mode from it: the mode holds only when the selection is
// in controls mode and the playfield is not kept. With controls_mode true, setting this on gives
// false and setting it off gives true again; with controls_mode false the result is false either
// way. Everything is then marked dirty, since the change affects what has to be drawn.
void exec_set_playfield_with_controls(const ExecItem* self) {
    bool on = Operands(self).truth() != 0;
    g_windows.sel.playfield_with_controls = on;
    g_controls_mode = g_windows.sel.controls_mode && !on;
    subsystems_display(DisplayEvent::MARK_ALL_DIRTY);
}
// Tests the entry given by the operand, whatever entry is selected at the time.
uint8_t exec_mouse_over_window(const ExecItem* self) {
    return mouse_over_entry(to_int32(Operands(self).number()));
}

// Values and texts.
double exec_window_value(const ExecItem*) {
    return entry_value();
}
void exec_set_window_value(const ExecItem* self) {
    set_entry_value(Operands(self).number());
}
double exec_window_value2(const ExecItem*) {
    return entry_value2();
}
void exec_set_window_value2(const ExecItem* self) {
    set_entry_value2(Operands(self).number());
}
void exec_window_text(const ExecItem*, TextString* out) {
    *out = entry_text();
}
// The operand is read into a local text first, and only the finished text is handed to
// set_entry_text.
void exec_set_window_text(const ExecItem* self) {
    TextString text;
    Operands(self).text(&text);
    set_entry_text(text);
}
void exec_list_add(const ExecItem* self) {
    TextString text;
    Operands(self).text(&text);
    list_add_item(text);
}
void exec_list_clear(const ExecItem*) {
    list_clear_items();
}
double exec_column_width(const ExecItem*) {
    return table_column_width_units();
}
void exec_set_column_width(const ExecItem* self) {
    set_table_column_width_units(Operands(self).number());
}
double exec_column_align(const ExecItem*) {
    return table_column_alignment();
}
void exec_set_column_align(const ExecItem* self) {
    set_table_column_alignment(Operands(self).number());
}

// Fonts: a change re-selects the control's font through the cache.
template <bool FontChoice::*FLAG> uint8_t exec_font_flag(const ExecItem*) {
    // One body serves all the font flags: FLAG is a pointer to the FontChoice member to read. With
    // no current entry the answer is false, not an error.
    const WindowEntry* e = current_entry();
    return e != nullptr && e->font.*FLAG;
}
// Changes one flag of the current control's font. The operand is read before the entry is looked
// up, so the pointer is fetched after anything that reading the operand may do.
template <bool FontChoice::*FLAG> void exec_set_font_flag(const ExecItem* self) {
    bool on = Operands(self).truth() != 0;
    WindowEntry* e = current_entry();
    // With no current entry there is nothing to change, and an unchanged flag returns before
    // apply_entry_font, so setting bold on a font that is already bold does not select the font
    // again.
    if (e == nullptr || e->font.*FLAG == on) return;
    e->font.*FLAG = on;
    apply_entry_font(*e);
}
// The height is kept in pixels and converted to program units on each read; the setter below
// converts the other way. Without a current entry it reads as 0.
double exec_font_height(const ExecItem*) {
    const WindowEntry* e = current_entry();
    return e == nullptr ? 0 : pixels_to_units(e->font.height);
}
void exec_set_font_height(const ExecItem* self) {
    int32_t pixels = units_to_window_pixels(Operands(self).number());
    WindowEntry* e = current_entry();
    if (e == nullptr) return;
    // The height is held within the range of a signed 16-bit number: 40000 pixels become 32767 and
    // -40000 become -32768.
    e->font.height = pixels < -32768 ? -32768 : pixels > 32767 ? 32767 : pixels;
    apply_entry_font(*e);
}
template <double FontChoice::*FIELD> double exec_font_number(const ExecItem*) {
    const WindowEntry* e = current_entry();
    return e == nullptr ? 0 : e->font.*FIELD;
}
// Sets the width factor or the angle, as FIELD chooses. Unlike the flags, an equal value is not
// filtered out, so the font is applied again each time.
template <double FontChoice::*FIELD> void exec_set_font_number(const ExecItem* self) {
    double value = Operands(self).number();
    WindowEntry* e = current_entry();
    // The comparison value == value is false only for NaN, which is refused here so that it never
    // gets into the font; the old value stays.
    if (e == nullptr || !(value == value)) return;
    e->font.*FIELD = value;
    apply_entry_font(*e);
}

// Colours.
template <bool TEXT> double exec_color(const ExecItem*) {
    return entry_color(TEXT);
}
// TEXT true sets the text colour, false the background colour. The number is passed on
// unconverted.
template <bool TEXT> void exec_set_color(const ExecItem* self) {
    set_entry_colors(TEXT, Operands(self).number());
}

// The handle starts as a local, is filled from the operand and is then given to the current entry.
// The picture command below works the same way.
void exec_window_icon(const ExecItem* self) {
    IconHandle icon;
    Operands(self).icon(&icon);
    set_entry_icon(icon);
}
void exec_window_picture(const ExecItem* self) {
    PictureHandle picture;
    Operands(self).picture(&picture);
    set_entry_picture(picture);
}

// An element with an optional operand of this type: WITH runs it, WITHOUT stands alone.
template <ValueType TYPE, auto WITH, auto WITHOUT> bool compile_optional(int32_t node) {
    // compile_operand is tried first, and the lone form is appended only when it reports false, so
    // a node never gets both items. The function returns true either way: the element compiles
    // with or without an operand.
    if (compile_operand(node, TYPE, item_fn<WITH>)) return true;
    exec_append(item_fn<WITHOUT>);
    return true;
}

// Short names for the operand types, so that the rows below stay readable. They are written out in
// the macros too.
constexpr ValueType NUMBER = ValueType::NUMBER;
constexpr ValueType TRUTH = ValueType::TRUTH;
constexpr ValueType TEXT = ValueType::TEXT;

// Each use makes two rows with the same id: one without operand that reads the state, and one with
// a truth operand that sets it. The comma between them belongs to the table's initializer, so the
// macro fits only inside such a list.
#define STATE_ROWS(id, state) nullary<exec_state<state>>(id), operand<exec_set_state<state>>(id, TRUTH)
// The same pair for a measure, with a number as the operand of the setter.
#define GEOMETRY_ROWS(id, g) nullary<exec_geometry<g>>(id), operand<exec_set_geometry<g>>(id, NUMBER)
// Takes the bare member name and builds the member pointer itself: FONT_FLAG_ROWS(EL_font_bold,
// bold) gives exec_font_flag<&FontChoice::bold> and its setter.
#define FONT_FLAG_ROWS(id, field)                                                                            \
    nullary<exec_font_flag<&FontChoice::field>>(id),                                                         \
        operand<exec_set_font_flag<&FontChoice::field>>(id, TRUTH)

// An id that is both value and command stands here twice, told apart by the operand. The two rows
// need not touch the same state: EL_window_close_request read gives the pending request, while
// with an operand it sets whether the window is closable. EL_full_screen uses a custom row for its
// command because there the operand may be left out.
const ElementRow WINDOW_CONTROL_ROWS[] = {
    // Creating.
    nullary<exec_create_window<KIND_WINDOW>>(EL_window_new),
    nullary<exec_create_window<KIND_WINDOW_PLAIN>>(EL_window_new_plain),
    nullary<exec_create<KIND_BUTTON>>(EL_button_new),
    nullary<exec_create<KIND_BUTTON_DEFAULT>>(EL_button_default_new),
    nullary<exec_create<KIND_BUTTON_ICON>>(EL_button_icon_new),
    nullary<exec_create<KIND_CHECKBOX>>(EL_checkbox_new),
    nullary<exec_create<KIND_BUTTON_TOGGLE>>(EL_button_toggle_new),
    nullary<exec_create<KIND_CHECKBOX3>>(EL_checkbox3_new),
    nullary<exec_create<KIND_RADIO>>(EL_radio_new),
    nullary<exec_create<KIND_RADIO_GROUP>>(EL_radio_group_new),
    nullary<exec_create<KIND_EDIT>>(EL_edit_new),
    nullary<exec_create<KIND_EDIT_MULTI>>(EL_edit_multi_new),
    nullary<exec_create<KIND_GROUP_BOX>>(EL_group_box_new),
    nullary<exec_create<KIND_LISTBOX>>(EL_listbox_new),
    nullary<exec_create<KIND_COMBO_SIMPLE>>(EL_combo_simple_new),
    nullary<exec_create<KIND_COMBO_LIST>>(EL_combo_list_new),
    nullary<exec_create<KIND_COMBO_EDIT>>(EL_combo_edit_new),
    nullary<exec_create<KIND_LABEL, SS_LEFT>>(EL_label_left_new),
    nullary<exec_create<KIND_LABEL, SS_CENTER>>(EL_label_center_new),
    nullary<exec_create<KIND_LABEL, SS_RIGHT>>(EL_label_right_new),
    nullary<exec_create<KIND_ICON_BOX>>(EL_icon_box_new),
    nullary<exec_create<KIND_PICTURE_BOX>>(EL_picture_box_new),
    nullary<exec_create<KIND_RICHEDIT>>(EL_richedit_new),
    nullary<exec_create<KIND_RICHEDIT_NOWRAP>>(EL_richedit_nowrap_new),
    nullary<exec_create<KIND_PROGRESS>>(EL_progress_new),
    nullary<exec_create<KIND_TRACKBAR_H>>(EL_trackbar_h_new),
    nullary<exec_create<KIND_TRACKBAR_V>>(EL_trackbar_v_new),
    operand<exec_table_new>(EL_table_new, TEXT),
    nullary<exec_create<KIND_SCROLLBAR_H>>(EL_scrollbar_h_new),
    nullary<exec_create<KIND_SCROLLBAR_V>>(EL_scrollbar_v_new),

    // Selection and life.
    nullary<exec_window_id>(EL_window_id),
    operand<exec_set_window_id>(EL_window_id, NUMBER),
    operand<exec_window_close>(EL_window_close, NUMBER),
    nullary<exec_window_escape>(EL_window_escape),
    operand<exec_set_window_escape>(EL_window_escape, NUMBER),
    nullary<exec_window_focus>(EL_window_focus),
    operand<exec_set_window_focus>(EL_window_focus, NUMBER),

    // Geometry.
    GEOMETRY_ROWS(EL_window_x, Geometry::X),
    GEOMETRY_ROWS(EL_window_y, Geometry::Y),
    GEOMETRY_ROWS(EL_window_w, Geometry::W),
    GEOMETRY_ROWS(EL_window_h, Geometry::H),
    GEOMETRY_ROWS(EL_window_inner_w, Geometry::INNER_W),
    GEOMETRY_ROWS(EL_window_inner_h, Geometry::INNER_H),

    // States.
    STATE_ROWS(EL_window_visible, State::VISIBLE),
    STATE_ROWS(EL_window_disabled, State::DISABLED),
    nullary<exec_window_click>(EL_window_click),
    STATE_ROWS(EL_window_check, State::CHECKED),
    STATE_ROWS(EL_window_check3, State::INDETERMINATE),
    STATE_ROWS(EL_window_frame, State::FRAME),
    STATE_ROWS(EL_window_caption, State::CAPTION),
    STATE_ROWS(EL_window_sizeable, State::SIZEABLE),
    STATE_ROWS(EL_window_topmost, State::TOPMOST),
    nullary<exec_close_request>(EL_window_close_request),
    operand<exec_set_closable>(EL_window_close_request, TRUTH),
    STATE_ROWS(EL_window_maximized, State::MAXIMIZED),
    STATE_ROWS(EL_window_minimized, State::MINIMIZED),
    nullary<exec_full_screen>(EL_full_screen),
    custom(EL_full_screen, ValueType::COMMAND,
           compile_optional<TRUTH, exec_full_screen_set, exec_full_screen_toggle>),
    nullary<exec_playfield_with_controls>(EL_playfield_with_controls),
    operand<exec_set_playfield_with_controls>(EL_playfield_with_controls, TRUTH),
    operand<exec_mouse_over_window>(EL_mouse_over_window, NUMBER),

    // Values, texts and contents.
    nullary<exec_window_value>(EL_window_value),
    operand<exec_set_window_value>(EL_window_value, NUMBER),
    nullary<exec_window_value2>(EL_window_value2),
    operand<exec_set_window_value2>(EL_window_value2, NUMBER),
    nullary<exec_window_text>(EL_window_text),
    operand<exec_set_window_text>(EL_window_text, TEXT),
    operand<exec_list_add>(EL_window_list_add, TEXT),
    nullary<exec_list_clear>(EL_window_list_clear),
    nullary<exec_column_width>(EL_table_column_width),
    operand<exec_set_column_width>(EL_table_column_width, NUMBER),
    nullary<exec_column_align>(EL_table_column_align),
    operand<exec_set_column_align>(EL_table_column_align, NUMBER),

    // Appearance.
    nullary<exec_font_height>(EL_font_height),
    operand<exec_set_font_height>(EL_font_height, NUMBER),
    nullary<exec_font_number<&FontChoice::width_factor>>(EL_font_width),
    operand<exec_set_font_number<&FontChoice::width_factor>>(EL_font_width, NUMBER),
    nullary<exec_font_number<&FontChoice::angle>>(EL_font_angle),
    operand<exec_set_font_number<&FontChoice::angle>>(EL_font_angle, NUMBER),
    FONT_FLAG_ROWS(EL_font_bold, bold),
    FONT_FLAG_ROWS(EL_font_italic, italic),
    FONT_FLAG_ROWS(EL_font_underline, underline),
    FONT_FLAG_ROWS(EL_font_strikeout, strikeout),
    FONT_FLAG_ROWS(EL_font_serif, serif),
    FONT_FLAG_ROWS(EL_font_fixed, fixed),
    nullary<exec_color<true>>(EL_window_color_text),
    operand<exec_set_color<true>>(EL_window_color_text, NUMBER),
    nullary<exec_color<false>>(EL_window_color_back),
    operand<exec_set_color<false>>(EL_window_color_back, NUMBER),
    operand<exec_window_icon>(EL_window_icon, ValueType::ICON),
    operand<exec_window_picture>(EL_window_picture, ValueType::PICTURE),
};

#undef STATE_ROWS
#undef GEOMETRY_ROWS
#undef FONT_FLAG_ROWS

// Only the address of the table is taken, so it does not matter that the table itself is defined
// further down.
const ElementTable* const WINDOW_CONTROL_TABLES[] = {&WINDOW_CONTROL_ELEMENTS};

// Resizing is the one display event that concerns the controls; the others are ignored.
void controls_display(DisplayEvent event) {
    if (event == DisplayEvent::RESIZED) main_window_moved();
}

} // namespace

// Stands outside the unnamed namespace because the header declares it extern; the rows it is built
// from stay private to this file.
const ElementTable WINDOW_CONTROL_ELEMENTS = element_table(WINDOW_CONTROL_ROWS);

// The program's windows and controls close before the main window does.
const Subsystem CONTROLS_SUBSYSTEM = {
    .name = "window controls",
    .elements = WINDOW_CONTROL_TABLES,
    .start = controls_start,
    .message_filter = controls_filter_message,
    .window_message = controls_window_message,
    .queue_empty = sync_tables,
    .display = controls_display,
    .shutdown = controls_shutdown,
};

} // namespace kuvix

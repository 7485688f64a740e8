// The system elements: exec functions and rows. A value that is also a command (set with one operand)
// has two rows.
#include "devices/system/system_elements.h"

#include "devices/system/console.h"
#include "devices/system/dialogs.h"
#include "devices/system/mixer_chain.h"
#include "devices/system/settings.h"
#include "devices/system/system_services.h"
#include "foundation/integers.h"
#include "foundation/language_state.h"
#include "graphics/fonts.h"

namespace kuvix {

namespace {

// Exposes the console, processes, main window, dialogs, language and font settings and the mixer
// chain to programs as elements. Each function takes its operands from the ExecItem in slot order,
// passes them to a service and hands back a number, a truth value or, through out, a text.
// SYSTEM_ROWS ties these functions to element ids, usually one function to read and one to set.
// SYSTEM_ELEMENTS is built from those rows, and SYSTEM_SUBSYSTEM publishes the table together with
// the start, refresh and shutdown hooks. Little state is kept here: the settings and g_mixer live
// with their services.
TextString text_operand(const ExecItem* self) {
    TextString t;
    Operands(self).text(&t);
    return t;
}

// Console and processes.
uint8_t exec_console_on(const ExecItem*) {
    return console_is_on();
}
void exec_set_console_on(const ExecItem* self) {
    console_switch(Operands(self).truth());
}
void exec_console_write(const ExecItem* self) {
    // The second argument tells the two console writers apart: false here, true in
    // exec_console_error.
    console_put(text_operand(self), false);
}
void exec_console_error(const ExecItem* self) {
    console_put(text_operand(self), true);
}
void exec_console_read(const ExecItem*, TextString* out) {
    *out = console_get();
}
void exec_process_start(const ExecItem* self) {
    process_start(text_operand(self), false);
}
// Value form of the waiting start: the result of process_start becomes the element's number.
// exec_run_process_start_wait is the command form of the same element, which waits too but drops
// the result.
double exec_process_start_wait(const ExecItem* self) {
    return process_start(text_operand(self), true);
}
void exec_run_process_start_wait(const ExecItem* self) {
    process_start(text_operand(self), true);
}

// The main window.
void exec_window_title(const ExecItem*, TextString* out) {
    *out = window_title();
}
void exec_set_window_title(const ExecItem* self) {
    set_window_title(text_operand(self));
}
void exec_status_text(const ExecItem*, TextString* out) {
    *out = status_text();
}
void exec_set_status_text(const ExecItem* self) {
    set_status_text(text_operand(self));
}
uint8_t exec_app_active(const ExecItem*) {
    return app_active();
}
void exec_set_app_active(const ExecItem* self) {
    set_app_active(Operands(self).truth());
}

// Dialogs: the slots in their rows' order.
double exec_message_box(const ExecItem* self) {
    // One Operands object serves the whole call, because each read moves on to the next operand. A
    // new Operands(self) in the middle would begin again at the first one.
    Operands op(self);
    TextString caption, message;
    op.text(&caption);
    op.text(&message);
    // The numbers are read in separate statements on purpose: C++ does not fix the order in which
    // call arguments are evaluated, so reading them inside the call below could swap icon, buttons
    // and default button.
    int32_t icon = to_int32(op.number());
    int32_t buttons = to_int32(op.number());
    int32_t default_button = to_int32(op.number());
    return show_message_box(caption, message, icon, buttons, default_button);
}
// Command form: shows the same box through the value form, so both read the operands alike, and
// ignores the answer.
void exec_run_message_box(const ExecItem* self) {
    exec_message_box(self);
}
void exec_input_box(const ExecItem* self, TextString* out) {
    Operands op(self);
    TextString caption, lines[3], initial;
    op.text(&caption);
    // Reads the three message lines between caption and initial text, which gives the five reads
    // that INPUT_BOX_SLOTS lists.
    for (TextString& line : lines) op.text(&line);
    op.text(&initial);
    *out = show_input_box(caption, lines, initial);
}
// SAVE is fixed at compile time by the row, so the open and the save dialog share one operand
// order and differ just in the flag passed on.
template <bool SAVE> void exec_file_dialog(const ExecItem* self, TextString* out) {
    Operands op(self);
    TextString caption, names, patterns, initial;
    op.text(&caption);
    op.text(&names);
    op.text(&patterns);
    op.text(&initial);
    *out = show_file_dialog(SAVE, caption, names, patterns, initial);
}

// Language, code page, fonts, display modes.
double exec_language(const ExecItem*) {
    return language_number();
}
void exec_set_language(const ExecItem* self) {
    set_language(Operands(self).number());
}
double exec_code_page(const ExecItem*) {
    // Read straight from the shared language state, while the setter goes through set_code_page so
    // that the font character set follows.
    return language_state.code_page;
}
void exec_set_code_page(const ExecItem* self) {
    set_code_page(Operands(self).number());
}
void exec_text_font(const ExecItem*, TextString* out) {
    *out = text_font_name();
}
void exec_set_text_font(const ExecItem* self) {
    set_text_font(text_operand(self));
}
void exec_font_list(const ExecItem*, TextString* out) {
    *out = font_list();
}
void exec_videomodes(const ExecItem*, TextString* out) {
    *out = videomodes();
}
void exec_set_videomodes(const ExecItem* self) {
    set_videomodes(text_operand(self));
}

// The mixer chain: each list read as a text, set by a name.
template <TextString MixerState::*LIST> void exec_mixer_list(const ExecItem*, TextString* out) {
    // Runs on each read, so mixer_start has to accept repeated calls. It comes before the copy so
    // that the list is taken from a started mixer. LIST is a pointer to member that selects which
    // text of g_mixer is returned.
    mixer_start();
    *out = g_mixer.*LIST;
}
// SELECT is one of the mixer_select functions, chosen in the row. All of them take a name as text,
// so one wrapper is enough for devices, destinations, sources, controls and items.
template <void (*SELECT)(const TextString&)> void exec_mixer_select(const ExecItem* self) {
    SELECT(text_operand(self));
}
double exec_mixer_line_type(const ExecItem*) {
    mixer_start();
    // Without a selected line the type reads as 0, and the line record is not touched.
    return g_mixer.has_line ? g_mixer.line.component_type : 0;
}
void exec_set_mixer_line_type(const ExecItem* self) {
    mixer_select_line_type(to_bits(Operands(self).number()));
}
double exec_mixer_control_type(const ExecItem*) {
    mixer_start();
    // A negative control index means that no control is selected. The test must come before the
    // cast to size_t, which would turn -1 into a huge index.
    return g_mixer.control >= 0 ? g_mixer.controls[size_t(g_mixer.control)].type : 0;
}
void exec_set_mixer_control_type(const ExecItem* self) {
    mixer_select_control_type(to_bits(Operands(self).number()));
}
double exec_mixer_value(const ExecItem*) {
    return mixer_value();
}
void exec_set_mixer_value(const ExecItem* self) {
    mixer_set_value(Operands(self).number());
}
double exec_mixer_channels(const ExecItem*) {
    mixer_start();
    return mixer_channels();
}
void exec_set_mixer_channel(const ExecItem* self) {
    // Stores the channel number in the shared mixer state without calling the mixer. Reading the
    // same element returns mixer_channels() instead of this field.
    g_mixer.channel = to_int32(Operands(self).number());
}

constexpr ValueType NUMBER = ValueType::NUMBER;
constexpr ValueType TRUTH = ValueType::TRUTH;
constexpr ValueType TEXT = ValueType::TEXT;

// The order of the entries must match the order of the reads in exec_message_box: two texts, then
// three numbers. Both the value row and the command row use this list.
constexpr SlotSpec MESSAGE_BOX_SLOTS[] = {{EL_dialog_caption, TEXT, 0},
                                          {EL_message_box_message, TEXT, 0},
                                          {EL_message_box_icon, NUMBER, 0},
                                          {EL_message_box_buttons, NUMBER, 0},
                                          {EL_message_box_default, NUMBER, 1}};
constexpr SlotSpec INPUT_BOX_SLOTS[] = {{EL_dialog_caption, TEXT, 0},
                                        {EL_input_box_line1, TEXT, 0},
                                        {EL_input_box_line2, TEXT, 0},
                                        {EL_input_box_line3, TEXT, 0},
                                        {EL_input_box_initial, TEXT, 0}};
// Shared by the open and the save dialog, so a changed slot affects both and has to be matched in
// exec_file_dialog.
constexpr SlotSpec FILE_DIALOG_SLOTS[] = {{EL_dialog_caption, TEXT, 0},
                                          {EL_file_dialog_names, TEXT, 0},
                                          {EL_file_dialog_patterns, TEXT, 0},
                                          {EL_file_dialog_file, TEXT, 0}};

// Rows with the same id form one element: nullary rows read it, operand rows take one operand of
// the stated type, slots rows take a whole slot list. The stated type must fit what the function
// reads, for example TRUTH for Operands::truth() and TEXT for text_operand.
const ElementRow SYSTEM_ROWS[] = {
    // Console and processes.
    nullary<exec_console_on>(EL_console_on),
    operand<exec_set_console_on>(EL_console_on, TRUTH),
    operand<exec_console_write>(EL_console_write, TEXT),
    operand<exec_console_error>(EL_console_error, TEXT),
    nullary<exec_console_read>(EL_console_read),
    operand<exec_process_start>(EL_process_start, TEXT),
    operand<exec_process_start_wait>(EL_process_start_wait, TEXT),
    operand<exec_run_process_start_wait>(EL_process_start_wait, TEXT),

    // The main window.
    nullary<exec_window_title>(EL_window_title),
    operand<exec_set_window_title>(EL_window_title, TEXT),
    nullary<exec_status_text>(EL_status_text),
    operand<exec_set_status_text>(EL_status_text, TEXT),
    nullary<exec_app_active>(EL_app_active),
    operand<exec_set_app_active>(EL_app_active, TRUTH),

    // Dialogs.
    slots<exec_message_box>(EL_message_box, MESSAGE_BOX_SLOTS),
    slots<exec_run_message_box>(EL_message_box, MESSAGE_BOX_SLOTS),
    slots<exec_input_box>(EL_input_box, INPUT_BOX_SLOTS),
    slots<exec_file_dialog<false>>(EL_file_open_dialog, FILE_DIALOG_SLOTS),
    slots<exec_file_dialog<true>>(EL_file_save_dialog, FILE_DIALOG_SLOTS),

    // Language, code page, fonts, display modes.
    nullary<exec_language>(EL_language),
    operand<exec_set_language>(EL_language, NUMBER),
    nullary<exec_code_page>(EL_code_page),
    operand<exec_set_code_page>(EL_code_page, NUMBER),
    nullary<exec_text_font>(EL_text_font),
    operand<exec_set_text_font>(EL_text_font, TEXT),
    nullary<exec_font_list>(EL_font_list),
    nullary<exec_videomodes>(EL_videomodes),
    operand<exec_set_videomodes>(EL_videomodes, TEXT),

    // The mixer chain.
    nullary<exec_mixer_list<&MixerState::devices_text>>(EL_mixer_devices),
    operand<exec_mixer_select<mixer_select_device>>(EL_mixer_devices, TEXT),
    nullary<exec_mixer_list<&MixerState::destinations_text>>(EL_mixer_destinations),
    operand<exec_mixer_select<mixer_select_destination>>(EL_mixer_destinations, TEXT),
    nullary<exec_mixer_list<&MixerState::sources_text>>(EL_mixer_sources),
    operand<exec_mixer_select<mixer_select_source>>(EL_mixer_sources, TEXT),
    nullary<exec_mixer_line_type>(EL_mixer_line_type),
    operand<exec_set_mixer_line_type>(EL_mixer_line_type, NUMBER),
    nullary<exec_mixer_list<&MixerState::controls_text>>(EL_mixer_controls),
    operand<exec_mixer_select<mixer_select_control>>(EL_mixer_controls, TEXT),
    nullary<exec_mixer_control_type>(EL_mixer_control_type),
    operand<exec_set_mixer_control_type>(EL_mixer_control_type, NUMBER),
    nullary<exec_mixer_value>(EL_mixer_value),
    operand<exec_set_mixer_value>(EL_mixer_value, NUMBER),
    nullary<exec_mixer_list<&MixerState::items_text>>(EL_mixer_items),
    operand<exec_mixer_select<mixer_select_item>>(EL_mixer_items, TEXT),
    nullary<exec_mixer_channels>(EL_mixer_channels),
    operand<exec_set_mixer_channel>(EL_mixer_channels, NUMBER),
};

// Just the address is needed here, so the table itself can be defined further down; its extern
// declaration in the header makes the name known.
const ElementTable* const SYSTEM_TABLES[] = {&SYSTEM_ELEMENTS};

// Single shutdown hook for the three services that hold something until the end of the program.
void system_shutdown() {
    console_shutdown();
    mixer_shutdown();
    settings_shutdown();
}

} // namespace

// The extern declaration in the included header gives this const object external linkage. Without
// it the name would be local to this source file and other users would fail to link.
const ElementTable SYSTEM_ELEMENTS = element_table(SYSTEM_ROWS);

// The console is freed and the mixer device closed at the end of the program.
const Subsystem SYSTEM_SUBSYSTEM = {
    .name = "system",
    .elements = SYSTEM_TABLES,
    .start = settings_start,
    .refresh = apply_window_texts,
    .shutdown = system_shutdown,
};

} // namespace kuvix

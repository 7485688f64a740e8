// The keyboard, mouse and joystick elements: exec functions and rows, and the subsystem row of the
// input model. A value that is also a command (set with one operand) has two rows.
#include "devices/input/input_elements.h"

#include <array>

#include "compiler/compile.h"
#include "devices/input/input_state.h"
#include "devices/system/system_services.h"
#include "executor/main_window.h"
#include "executor/message_loop.h"
#include "foundation/integers.h"

namespace kuvix {

namespace {

// Keyboard.
uint8_t exec_key_test(const ExecItem* self) {
    // Code 0 asks whether no key at all is held, and the Pause code asks whether the program is
    // paused; key_test settles both before it looks at the held keys.
    return key_test(to_int32(Operands(self).number()));
}
// Doesn't wait: the result is 0 when the ring is empty. That is unambiguous, because key_down
// refuses to store code 0.
double exec_key_next(const ExecItem*) {
    uint8_t code = 0;
    g_input.keys.take(code);
    return code;
}
// Success is judged by what take returns and not by the character, since a 0 byte can be stored
// like any other.
void exec_char_next(const ExecItem*, TextString* out) {
    char c;
    *out = g_input.chars.take(c) ? text_from_char(c) : TextString();
}

// Waits tick by tick for an entry of the ring; false when the program is to stop first. While the
// console is on, no key can come to the window: the wait takes only what is there.
template <class T> bool wait_for(Ring<T>& ring, T& out) {
    // The ring is tried before the stop conditions, so an entry already waiting is delivered even
    // when the program is about to stop or the console is on.
    while (!ring.take(out)) {
        if (run_flags != 0 || console_is_on()) return false;
        wait_ticks(1);
    }
    return true;
}
// A wait that is cut short leaves the initial 0 in place, the same answer exec_key_next gives for
// an empty ring.
double exec_key_wait(const ExecItem*) {
    uint8_t code = 0;
    wait_for(g_input.keys, code);
    return code;
}
void exec_key_wait_command(const ExecItem*) {
    // No initial value is needed: the code is only consumed, never looked at, and a wait that was
    // cut short needs no handling here.
    uint8_t code;
    wait_for(g_input.keys, code);
}
void exec_char_wait(const ExecItem*, TextString* out) {
    char c;
    *out = wait_for(g_input.chars, c) ? text_from_char(c) : TextString();
}
void exec_char_wait_command(const ExecItem*) {
    char c;
    wait_for(g_input.chars, c);
}
// A typed key can leave a code in one ring and a character in the other, so both are emptied
// together; otherwise the character of a discarded press would still be delivered. The record of
// held keys stays as it is.
void exec_key_flush(const ExecItem*) {
    g_input.keys.clear();
    g_input.chars.clear();
}

// The lock keys.
template <LockKey KEY> uint8_t exec_lock_state(const ExecItem*) {
    // Answers from the remembered state, not from the keyboard. input_state.cpp refreshes it on
    // lock key messages and when the main window gains the focus.
    return g_main_window.lock_on[KEY];
}
template <LockKey KEY> void exec_set_lock_state(const ExecItem* self) {
    request_lock_key(KEY, Operands(self).truth() != 0);
}

// Mouse.
double exec_mouse_x(const ExecItem*) {
    // The position in icon units as last stored by mouse_set_pixels or mouse_move_to; the cursor
    // itself isn't asked here.
    return g_input.mouse_x;
}
double exec_mouse_y(const ExecItem*) {
    return g_input.mouse_y;
}
void exec_set_mouse_x(const ExecItem* self) {
    // The flag picks the axis: false moves the cursor horizontally, true vertically.
    mouse_move_to(Operands(self).number(), false);
}
void exec_set_mouse_y(const ExecItem* self) {
    mouse_move_to(Operands(self).number(), true);
}
uint8_t exec_mouse_left(const ExecItem*) {
    return g_input.left.held;
}
uint8_t exec_mouse_right(const ExecItem*) {
    return g_input.right.held;
}
// Reading a flag clears it.
uint8_t take(bool& flag) {
    // The old value has to be saved before the flag is cleared, so one press is reported to one
    // reader only.
    bool was = flag;
    flag = false;
    return was;
}
uint8_t exec_mouse_left_click(const ExecItem*) {
    // A double click sets this flag as well as the double-click flag, and reading either one
    // leaves the other standing.
    return take(g_input.left.clicked);
}
uint8_t exec_mouse_right_click(const ExecItem*) {
    return take(g_input.right.clicked);
}
uint8_t exec_mouse_left_double(const ExecItem*) {
    return take(g_input.left.double_clicked);
}
uint8_t exec_mouse_right_double(const ExecItem*) {
    return take(g_input.right.double_clicked);
}
// Slots: x, y, width, height (icon units).
uint8_t exec_mouse_in_rect(const ExecItem* self) {
    Operands op(self);
    // Each number() call takes the next operand, so these must stay in slot order. Separate
    // declarators are evaluated left to right, which the arguments of a single function call would
    // not guarantee.
    double x = op.number(), y = op.number(), w = op.number(), h = op.number();
    double mx = g_input.mouse_x, my = g_input.mouse_y;
    // The left and bottom edges belong to the rectangle, the right and top ones don't: with x = 2
    // and w = 3, position 2 is inside and 5 is outside. Adjoining rectangles therefore never both
    // match, and a width or height of 0 or less matches nothing.
    return x <= mx && mx < x + w && y <= my && my < y + h;
}

// Joysticks: the item's param is the axis (0 .. 2) or the button (3 .. 6); the optional operand the
// joystick, 0 without it.
constexpr int32_t FIRST_BUTTON = 3;
double joystick_value(int32_t n, int32_t what) {
    // This range check is what protects joystick_state, which uses the number as an array index
    // without testing it.
    if (n < 0 || n >= JOYSTICK_COUNT) return 0;
    const JoystickState& j = joystick_state(n);
    // Axes give their position, buttons 0 or 1. For what = 5 the shift is 5 - 3 = 2, so bit 2 of
    // the button mask is returned.
    return what < FIRST_BUTTON ? j.axis[what] : (j.buttons >> (what - FIRST_BUTTON)) & 1;
}
double exec_joystick_axis(const ExecItem* self) {
    return joystick_value(to_int32(Operands(self).number()), self->param);
}
double exec_joystick_axis_0(const ExecItem* self) {
    return joystick_value(0, self->param);
}
uint8_t exec_joystick_button(const ExecItem* self) {
    return joystick_value(to_int32(Operands(self).number()), self->param) != 0;
}
uint8_t exec_joystick_button_0(const ExecItem* self) {
    return joystick_value(0, self->param) != 0;
}
// Compiles one joystick element. WHAT goes into the item's param, so one exec function serves all
// axes and another all buttons.
template <int32_t WHAT> bool compile_joystick(int32_t node) {
    constexpr bool AXIS = WHAT < FIRST_BUTTON;
    ExecFn with = AXIS ? item_fn<exec_joystick_axis> : item_fn<exec_joystick_button>;
    ExecFn without = AXIS ? item_fn<exec_joystick_axis_0> : item_fn<exec_joystick_button_0>;
    // compile_operand emits the item itself when a joystick number was given; only without one is
    // the variant for joystick 0 appended, so exactly one of the two functions is used.
    if (!compile_operand(node, ValueType::NUMBER, with, WHAT)) exec_append(without, WHAT);
    return true;
}

constexpr ValueType NUMBER = ValueType::NUMBER;
constexpr ValueType TRUTH = ValueType::TRUTH;

// The order must match the order in which exec_mouse_in_rect takes its operands.
constexpr SlotSpec MOUSE_IN_RECT_SLOTS[] = {{EL_mouse_in_rect_x, NUMBER, 0},
                                            {EL_mouse_in_rect_y, NUMBER, 0},
                                            {EL_mouse_in_rect_width, NUMBER, 2000000},
                                            {EL_mouse_in_rect_height, NUMBER, 2000000}};

// EL_key_wait and EL_char_wait each have two rows without operands. These differ only in the exec
// function: one returns a value, the other is void and serves as the command.
const ElementRow INPUT_ROWS[] = {
    // Keyboard.
    operand<exec_key_test>(EL_key_test, NUMBER),
    nullary<exec_key_next>(EL_key_next),
    nullary<exec_key_wait>(EL_key_wait),
    nullary<exec_key_wait_command>(EL_key_wait),
    nullary<exec_char_next>(EL_char_next),
    nullary<exec_char_wait>(EL_char_wait),
    nullary<exec_char_wait_command>(EL_char_wait),
    nullary<exec_key_flush>(EL_key_flush),
    nullary<exec_lock_state<LOCK_NUM>>(EL_numlock_state),
    operand<exec_set_lock_state<LOCK_NUM>>(EL_numlock_state, TRUTH),
    nullary<exec_lock_state<LOCK_CAPS>>(EL_capslock_state),
    operand<exec_set_lock_state<LOCK_CAPS>>(EL_capslock_state, TRUTH),
    nullary<exec_lock_state<LOCK_SCROLL>>(EL_scrolllock_state),
    operand<exec_set_lock_state<LOCK_SCROLL>>(EL_scrolllock_state, TRUTH),
    nullary<exec_lock_state<LOCK_INSERT>>(EL_insert_state),
    operand<exec_set_lock_state<LOCK_INSERT>>(EL_insert_state, TRUTH),

    // Mouse.
    nullary<exec_mouse_x>(EL_mouse_x),
    operand<exec_set_mouse_x>(EL_mouse_x, NUMBER),
    nullary<exec_mouse_y>(EL_mouse_y),
    operand<exec_set_mouse_y>(EL_mouse_y, NUMBER),
    nullary<exec_mouse_left>(EL_mouse_left),
    nullary<exec_mouse_right>(EL_mouse_right),
    nullary<exec_mouse_left_click>(EL_mouse_left_click),
    nullary<exec_mouse_right_click>(EL_mouse_right_click),
    nullary<exec_mouse_left_double>(EL_mouse_left_double),
    nullary<exec_mouse_right_double>(EL_mouse_right_double),
    slots<exec_mouse_in_rect>(EL_mouse_in_rect, MOUSE_IN_RECT_SLOTS),

    // Joysticks.
    custom(EL_joystick_x, NUMBER, compile_joystick<0>),
    custom(EL_joystick_y, NUMBER, compile_joystick<1>),
    custom(EL_joystick_z, NUMBER, compile_joystick<2>),
    custom(EL_joystick_button1, TRUTH, compile_joystick<FIRST_BUTTON>),
    custom(EL_joystick_button2, TRUTH, compile_joystick<FIRST_BUTTON + 1>),
    custom(EL_joystick_button3, TRUTH, compile_joystick<FIRST_BUTTON + 2>),
    custom(EL_joystick_button4, TRUTH, compile_joystick<FIRST_BUTTON + 3>),
};

// The key-code constants: runs of consecutive ids with consecutive codes, then the single ones.
struct KeyRun {
    // Element first_id + k stands for code first_code + k, for k from 0 to count - 1. {EL_vk_f1,
    // 12, 112} thus covers twelve ids with the codes 112 to 123.
    int32_t first_id, count, first_code;
};
// A run longer than 1 relies on its element ids being numbered without gaps and in code order; an
// id inserted inside such a run would shift the codes of those after it. Keys whose ids or codes
// don't line up get runs of their own.
constexpr KeyRun KEY_RUNS[] = {
    {EL_vk_f1, 12, 112},       {EL_vk_a, 26, 65},          {EL_vk_num0, 10, 96},
    {EL_vk_1, 9, 49},          {EL_vk_left, 1, 37},        {EL_vk_right, 1, 39},
    {EL_vk_up, 1, 38},         {EL_vk_down, 1, 40},        {EL_vk_insert, 2, 45},
    {EL_vk_home, 1, 36},       {EL_vk_end, 1, 35},         {EL_vk_pageup, 2, 33},
    {EL_vk_print, 1, 42},      {EL_vk_scrolllock, 1, 145}, {EL_vk_pause, 1, 19},
    {EL_vk_shift, 3, 16},      {EL_vk_space, 1, 32},       {EL_vk_rwin, 1, 92},
    {EL_vk_rshift, 1, 161},    {EL_vk_rctrl, 1, 163},      {EL_vk_ralt, 1, 165},
    {EL_vk_num_point, 1, 110}, {EL_vk_num_plus, 1, 107},   {EL_vk_num_minus, 1, 109},
    {EL_vk_num_times, 1, 106}, {EL_vk_num_divide, 1, 111}, {EL_vk_num_enter, 1, 173},
    {EL_vk_numlock, 1, 144},   {EL_vk_0, 1, 48},           {EL_vk_grave, 1, 192},
    {EL_vk_minus, 1, 189},     {EL_vk_equals, 1, 187},     {EL_vk_backslash, 1, 220},
    {EL_vk_lbracket, 1, 219},  {EL_vk_rbracket, 1, 221},   {EL_vk_semicolon, 1, 186},
    {EL_vk_quote, 1, 222},     {EL_vk_comma, 1, 188},      {EL_vk_period, 1, 190},
    {EL_vk_slash, 1, 191},     {EL_vk_esc, 1, 27},         {EL_vk_tab, 1, 9},
    {EL_vk_capslock, 1, 20},   {EL_vk_win, 1, 91},         {EL_vk_backspace, 1, 8},
    {EL_vk_enter, 1, 13},      {EL_vk_menu, 1, 93},
};

// Evaluated by the compiler to size the array below, so a new run needs no count adjusted by hand.
constexpr int32_t key_constant_count() {
    int32_t n = 0;
    for (const KeyRun& r : KEY_RUNS) n += r.count;
    return n;
}

constexpr std::array<ElementRow, key_constant_count()> key_constant_rows() {
    std::array<ElementRow, key_constant_count()> rows{};
    int32_t i = 0;
    // Expands each run into single rows: {EL_vk_insert, 2, 45} becomes EL_vk_insert with 45 and
    // the next id with 46. The index ends exactly at the array's size, because the size is the sum
    // of the same counts.
    for (const KeyRun& r : KEY_RUNS)
        for (int32_t k = 0; k < r.count; ++k) rows[i++] = constant(r.first_id + k, r.first_code + k);
    return rows;
}

// Built at compile time and alive for the whole run, which the table below needs because it keeps
// only a pointer to these rows.
constexpr std::array<ElementRow, key_constant_count()> KEY_CONSTANT_ROWS = key_constant_rows();

// Only the addresses are taken here, so the tables may be defined further down; the header
// declares them.
const ElementTable* const INPUT_TABLES[] = {&INPUT_ELEMENTS, &KEY_CONSTANT_ELEMENTS};

} // namespace

// The extern declaration in the header gives these constants external linkage; without it, a const
// at namespace scope would be visible in this source file only.
const ElementTable INPUT_ELEMENTS = element_table(INPUT_ROWS);
const ElementTable KEY_CONSTANT_ELEMENTS = {KEY_CONSTANT_ROWS.data(), key_constant_count()};

// The model is fed before messages are dispatched, refreshed by each tick and, when no mouse message
// came, by the pump's empty queue; nothing to let go at the end.
const Subsystem INPUT_SUBSYSTEM = {
    .name = "input",
    .elements = INPUT_TABLES,
    .tick_phase = TickPhase::INPUT,
    .tick = input_tick,
    .message_filter = input_filter,
    .window_message = input_window_message,
    .queue_empty = input_queue_empty,
};

} // namespace kuvix

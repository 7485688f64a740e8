// Text functions: building, cutting, case, measuring, conversions and the program's invocation.
// Extraction functions take their text from slot 292, then their numbers, in that order.
#include "foundation/integers.h"
#include "foundation/number_text.h"
#include "library/tables.h"
#include "library/text_parts.h"
#include "platform/system.h"

namespace kuvix {

namespace {

void exec_new_line(TextString* out) {
    *out = text_from_chars("\r\n", 2);
}
void exec_empty(TextString* out) {
    *out = TextString();
}
void exec_text_identity(TextString* out) {
    run_text(out);
}

// The first operand lands in the result itself, the others are appended to it.
void exec_text_add_list(TextString* out) {
    int32_t n = self().param;
    run_text(out);
    TextString next;
    do {
        run_text(&next);
        out->append(next);
    } while (--n > 0);
}

void exec_char_text(TextString* out) {
    *out = text_from_char(static_cast<char>(to_int32(run_number()) & 0xFF));
}
void exec_text_format(TextString* out) {
    *out = number_to_text(run_number());
}
void exec_two_digits(TextString* out) {
    int32_t v = to_int32(run_number());
    TextString t;
    t.append_two_digits(v < 0 ? 0 : (v > 99 ? 99 : v));
    *out = t;
}
void exec_hex_text(TextString* out) {
    *out = hex_text(to_bits(run_number()));
}

void exec_text_left(TextString* out) {
    TextString t;
    run_text(&t);
    *out = t.left(to_int32(run_number()));
}

// The text without its first count characters.
void exec_text_right(TextString* out) {
    TextString t;
    run_text(&t);
    int32_t count = to_int32(run_number());
    *out = count <= 0 ? t : t.middle(count, t.length());
}

void exec_text_middle(TextString* out) {
    TextString t;
    run_text(&t);
    int32_t start = to_int32(run_number());
    int32_t length = to_int32(run_number());
    *out = t.middle(start, length);
}

void exec_text_line(TextString* out) {
    TextString t;
    run_text(&t);
    *out = t.line(to_int32(run_number()));
}

void exec_text_block(TextString* out) {
    TextString t;
    run_text(&t);
    int32_t line1 = to_int32(run_number());
    int32_t column1 = to_int32(run_number());
    int32_t line2 = to_int32(run_number());
    int32_t column2 = to_int32(run_number());
    *out = text_block(t, line1, column1, line2, column2);
}

void exec_text_lower(TextString* out) {
    run_text(out);
    out->to_lower();
}
void exec_text_upper(TextString* out) {
    run_text(out);
    out->to_upper();
}

double exec_text_length() {
    TextString t;
    run_text(&t);
    return t.length();
}
double exec_text_value() {
    TextString t;
    run_text(&t);
    return text_to_number(t.chars());
}
// Slots in order: text, sought text.
double exec_text_position() {
    TextString t, sought;
    run_text(&t);
    run_text(&sought);
    return t.find(sought);
}
double exec_char_code() {
    TextString t;
    run_text(&t);
    return static_cast<unsigned char>(t.at(0));
}
double exec_text_lines() {
    TextString t;
    run_text(&t);
    return t.line_count();
}

void exec_command_param(TextString* out) {
    *out = command_word(platform_command_line(), to_int32(run_number()));
}
void exec_program_file(TextString* out) {
    *out = text_from_chars(platform_module_path());
}

constexpr ValueType N = ValueType::NUMBER;
constexpr ValueType T = ValueType::TEXT;

constexpr SlotSpec LEFT_SLOTS[] = {{EL_text_source, T, 0}, {EL_text_left_count, N, 1}};
constexpr SlotSpec RIGHT_SLOTS[] = {{EL_text_source, T, 0}, {EL_text_right_count, N, 0}};
constexpr SlotSpec MIDDLE_SLOTS[] = {
    {EL_text_source, T, 0}, {EL_text_middle_start, N, 0}, {EL_text_middle_length, N, 1}};
constexpr SlotSpec LINE_SLOTS[] = {{EL_text_source, T, 0}, {EL_text_line_number, N, 0}};
constexpr SlotSpec BLOCK_SLOTS[] = {{EL_text_source, T, 0},
                                    {EL_text_block_line1, N, 0},
                                    {EL_text_block_column1, N, 0},
                                    {EL_text_block_line2, N, -1},
                                    {EL_text_block_column2, N, -1}};
constexpr SlotSpec POSITION_SLOTS[] = {{EL_text_source, T, 0}, {EL_text_sought, T, 0}};

const ElementRow TEXT_ROWS[] = {
    nullary(EL_new_line, exec_new_line),
    nullary(EL_empty_text, exec_empty),
    nullary(EL_empty_text2, exec_empty),
    list(EL_text_add, exec_text_add_list, exec_text_identity, T),
    operand(EL_char_text, exec_char_text, N),
    operand(EL_text_format, exec_text_format, N),
    operand(EL_two_digits, exec_two_digits, N),
    operand(EL_hex_text, exec_hex_text, N),
    slots(EL_text_left, exec_text_left, LEFT_SLOTS),
    slots(EL_text_right, exec_text_right, RIGHT_SLOTS),
    slots(EL_text_middle, exec_text_middle, MIDDLE_SLOTS),
    slots(EL_text_line, exec_text_line, LINE_SLOTS),
    slots(EL_text_block, exec_text_block, BLOCK_SLOTS),
    operand(EL_text_lower, exec_text_lower, T),
    operand(EL_text_upper, exec_text_upper, T),
    operand(EL_text_length, exec_text_length, T),
    operand(EL_text_value, exec_text_value, T),
    slots(EL_text_position, exec_text_position, POSITION_SLOTS),
    operand(EL_char_code, exec_char_code, T),
    operand(EL_text_lines, exec_text_lines, T),
    operand(EL_command_param, exec_command_param, N),
    nullary(EL_program_file, exec_program_file),
};

} // namespace

const ElementTable TEXT_ELEMENTS = element_table(TEXT_ROWS);

} // namespace kuvix

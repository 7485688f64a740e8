// Text functions: building, cutting, case, measuring, conversions and the program's invocation.
// Extraction functions take their text from slot 292, then their numbers, in that order.
#include "foundation/integers.h"
#include "foundation/number_text.h"
#include "library/tables.h"
#include "library/text_parts.h"
#include "platform/system.h"

namespace kuvix {

namespace {

KUVIX_EXEC void exec_new_line(const ExecItem*, TextString* out) {
    *out = text_from_chars("\r\n", 2);
}
KUVIX_EXEC void exec_empty(const ExecItem*, TextString* out) {
    *out = TextString();
}
KUVIX_EXEC void exec_text_identity(const ExecItem* self, TextString* out) {
    Operands op(self);
    op.text(out);
}

// The first operand lands in the result itself, the others are appended to it.
KUVIX_EXEC void exec_text_add_list(const ExecItem* self, TextString* out) {
    Operands op(self);
    int32_t n = self->param;
    op.text(out);
    TextString next;
    do {
        op.text(&next);
        out->append(next);
    } while (--n > 0);
}

KUVIX_EXEC void exec_char_text(const ExecItem* self, TextString* out) {
    Operands op(self);
    *out = text_from_char(static_cast<char>(to_int32(op.number()) & 0xFF));
}
KUVIX_EXEC void exec_text_format(const ExecItem* self, TextString* out) {
    Operands op(self);
    *out = number_to_text(op.number());
}
KUVIX_EXEC void exec_two_digits(const ExecItem* self, TextString* out) {
    Operands op(self);
    int32_t v = to_int32(op.number());
    TextString t;
    t.append_two_digits(v < 0 ? 0 : (v > 99 ? 99 : v));
    *out = t;
}
KUVIX_EXEC void exec_hex_text(const ExecItem* self, TextString* out) {
    Operands op(self);
    *out = hex_text(to_bits(op.number()));
}

KUVIX_EXEC void exec_text_left(const ExecItem* self, TextString* out) {
    Operands op(self);
    TextString t;
    op.text(&t);
    *out = t.left(to_int32(op.number()));
}

// The text without its first count characters.
KUVIX_EXEC void exec_text_right(const ExecItem* self, TextString* out) {
    Operands op(self);
    TextString t;
    op.text(&t);
    int32_t count = to_int32(op.number());
    *out = count <= 0 ? t : t.middle(count, t.length());
}

KUVIX_EXEC void exec_text_middle(const ExecItem* self, TextString* out) {
    Operands op(self);
    TextString t;
    op.text(&t);
    int32_t start = to_int32(op.number());
    int32_t length = to_int32(op.number());
    *out = t.middle(start, length);
}

KUVIX_EXEC void exec_text_line(const ExecItem* self, TextString* out) {
    Operands op(self);
    TextString t;
    op.text(&t);
    *out = t.line(to_int32(op.number()));
}

KUVIX_EXEC void exec_text_block(const ExecItem* self, TextString* out) {
    Operands op(self);
    TextString t;
    op.text(&t);
    int32_t line1 = to_int32(op.number());
    int32_t column1 = to_int32(op.number());
    int32_t line2 = to_int32(op.number());
    int32_t column2 = to_int32(op.number());
    *out = text_block(t, line1, column1, line2, column2);
}

KUVIX_EXEC void exec_text_lower(const ExecItem* self, TextString* out) {
    Operands op(self);
    op.text(out);
    out->to_lower();
}
KUVIX_EXEC void exec_text_upper(const ExecItem* self, TextString* out) {
    Operands op(self);
    op.text(out);
    out->to_upper();
}

KUVIX_EXEC double exec_text_length(const ExecItem* self) {
    Operands op(self);
    TextString t;
    op.text(&t);
    return t.length();
}
KUVIX_EXEC double exec_text_value(const ExecItem* self) {
    Operands op(self);
    TextString t;
    op.text(&t);
    return text_to_number(t.chars());
}
// Slots in order: text, sought text.
KUVIX_EXEC double exec_text_position(const ExecItem* self) {
    Operands op(self);
    TextString t, sought;
    op.text(&t);
    op.text(&sought);
    return t.find(sought);
}
KUVIX_EXEC double exec_char_code(const ExecItem* self) {
    Operands op(self);
    TextString t;
    op.text(&t);
    return static_cast<unsigned char>(t.at(0));
}
KUVIX_EXEC double exec_text_lines(const ExecItem* self) {
    Operands op(self);
    TextString t;
    op.text(&t);
    return t.line_count();
}

KUVIX_EXEC void exec_command_param(const ExecItem* self, TextString* out) {
    Operands op(self);
    *out = command_word(platform_command_line(), to_int32(op.number()));
}
KUVIX_EXEC void exec_program_file(const ExecItem*, TextString* out) {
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

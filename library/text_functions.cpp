// Text functions: building, cutting, case, measuring, conversions and the program's invocation.
// Extraction functions take their text from slot 292, then their numbers, in that order.
#include "foundation/integers.h"
#include "foundation/number_text.h"
#include "library/tables.h"
#include "library/text_parts.h"
#include "platform/system.h"

namespace kuvix {

namespace {

void exec_new_line(const ExecItem*, TextString* out) {
    *out = text_from_chars("\r\n", 2);
}
void exec_empty(const ExecItem*, TextString* out) {
    *out = TextString();
}
// Reads exactly one operand, whereas exec_text_add_list below reads at least two; the EL_text_add
// row names both.
void exec_text_identity(const ExecItem* self, TextString* out) {
    Operands op(self);
    op.text(out);
}

// The first operand lands in the result itself, the others are appended to it.
void exec_text_add_list(const ExecItem* self, TextString* out) {
    Operands op(self);
    // Here param is the number of operands after the first: with 2, the loop appends two texts and
    // three operands are read in all. The test comes after the read, so param must be at least 1.
    int32_t n = self->param;
    op.text(out);
    TextString next;
    do {
        op.text(&next);
        out->append(next);
    } while (--n > 0);
}

// Only the low eight bits of the number count: 321 gives code 65, and -1 gives 255.
void exec_char_text(const ExecItem* self, TextString* out) {
    Operands op(self);
    *out = text_from_char(static_cast<char>(to_int32(op.number()) & 0xFF));
}
void exec_text_format(const ExecItem* self, TextString* out) {
    Operands op(self);
    *out = number_to_text(op.number());
}
void exec_two_digits(const ExecItem* self, TextString* out) {
    Operands op(self);
    int32_t v = to_int32(op.number());
    TextString t;
    // Values outside two digits are clamped, not cut: -5 becomes 0 and 120 becomes 99.
    t.append_two_digits(v < 0 ? 0 : (v > 99 ? 99 : v));
    *out = t;
}
void exec_hex_text(const ExecItem* self, TextString* out) {
    Operands op(self);
    *out = hex_text(to_bits(op.number()));
}

void exec_text_left(const ExecItem* self, TextString* out) {
    Operands op(self);
    // The text goes to a local first because operands are read in slot order and the count comes
    // after it. The other cutting functions below work the same way.
    TextString t;
    op.text(&t);
    *out = t.left(to_int32(op.number()));
}

// The text without its first count characters.
void exec_text_right(const ExecItem* self, TextString* out) {
    Operands op(self);
    TextString t;
    op.text(&t);
    // A count of zero or less keeps the whole text. Otherwise the length passed to middle is more
    // than what follows count, and middle is relied on to stop at the end: "abcdef" with 2 gives
    // "cdef".
    int32_t count = to_int32(op.number());
    *out = count <= 0 ? t : t.middle(count, t.length());
}

void exec_text_middle(const ExecItem* self, TextString* out) {
    Operands op(self);
    TextString t;
    op.text(&t);
    // Start is counted from 0, as exec_text_right shows by starting at count to drop count
    // characters. Start and length are read in separate statements so that their order is certain.
    int32_t start = to_int32(op.number());
    int32_t length = to_int32(op.number());
    *out = t.middle(start, length);
}

void exec_text_line(const ExecItem* self, TextString* out) {
    Operands op(self);
    TextString t;
    op.text(&t);
    *out = t.line(to_int32(op.number()));
}

void exec_text_block(const ExecItem* self, TextString* out) {
    Operands op(self);
    TextString t;
    op.text(&t);
    // The four numbers are read one by one in BLOCK_SLOTS order; reading them inside the call
    // would leave the order to the compiler. Negative values are passed on, since text_block gives
    // them a meaning.
    int32_t line1 = to_int32(op.number());
    int32_t column1 = to_int32(op.number());
    int32_t line2 = to_int32(op.number());
    int32_t column2 = to_int32(op.number());
    *out = text_block(t, line1, column1, line2, column2);
}

// The operand is written straight into the result and changed there, so no second text is needed.
void exec_text_lower(const ExecItem* self, TextString* out) {
    Operands op(self);
    op.text(out);
    out->to_lower();
}
void exec_text_upper(const ExecItem* self, TextString* out) {
    Operands op(self);
    op.text(out);
    out->to_upper();
}

double exec_text_length(const ExecItem* self) {
    Operands op(self);
    TextString t;
    op.text(&t);
    return t.length();
}
double exec_text_value(const ExecItem* self) {
    Operands op(self);
    TextString t;
    op.text(&t);
    return text_to_number(t.chars());
}
// Slots in order: text, sought text.
double exec_text_position(const ExecItem* self) {
    Operands op(self);
    TextString t, sought;
    op.text(&t);
    op.text(&sought);
    return t.find(sought);
}
double exec_char_code(const ExecItem* self) {
    Operands op(self);
    TextString t;
    op.text(&t);
    // Going through unsigned char keeps codes above 127 positive: byte 0xE9 gives 233 instead of
    // -23 where char is signed.
    return static_cast<unsigned char>(t.at(0));
}
double exec_text_lines(const ExecItem* self) {
    Operands op(self);
    TextString t;
    op.text(&t);
    return t.line_count();
}

// Words are numbered from 0, so 0 is the first word of the line as the platform gives it. A
// negative number or one past the last word gives an empty text.
void exec_command_param(const ExecItem* self, TextString* out) {
    Operands op(self);
    *out = command_word(platform::command_line(), to_int32(op.number()));
}
void exec_program_file(const ExecItem*, TextString* out) {
    *out = text_from_chars(platform::module_path());
}

constexpr ValueType N = ValueType::NUMBER;
// T stands for text here and for truth in logic.cpp; the unnamed namespaces keep the two apart.
constexpr ValueType T = ValueType::TEXT;

// In this and the following slot lists the order is the order in which the functions above read
// their operands, so a list and its function must change together.
constexpr SlotSpec LEFT_SLOTS[] = {{EL_text_source, T, 0}, {EL_text_left_count, N, 1}};
constexpr SlotSpec RIGHT_SLOTS[] = {{EL_text_source, T, 0}, {EL_text_right_count, N, 0}};
constexpr SlotSpec MIDDLE_SLOTS[] = {
    {EL_text_source, T, 0}, {EL_text_middle_start, N, 0}, {EL_text_middle_length, N, 1}};
constexpr SlotSpec LINE_SLOTS[] = {{EL_text_source, T, 0}, {EL_text_line_number, N, 0}};
// The end position carries -1 twice, which text_block takes as the end of the text; a single
// negative value there would only make that one coordinate infinite.
constexpr SlotSpec BLOCK_SLOTS[] = {{EL_text_source, T, 0},
                                    {EL_text_block_line1, N, 0},
                                    {EL_text_block_column1, N, 0},
                                    {EL_text_block_line2, N, -1},
                                    {EL_text_block_column2, N, -1}};
constexpr SlotSpec POSITION_SLOTS[] = {{EL_text_source, T, 0}, {EL_text_sought, T, 0}};

// Both empty-text elements share one function. The kind of each row has to agree with how its
// function reads operands: none, one, a fixed set of slots, or a list counted by param.
const ElementRow TEXT_ROWS[] = {
    nullary<exec_new_line>(EL_new_line),
    nullary<exec_empty>(EL_empty_text),
    nullary<exec_empty>(EL_empty_text2),
    list<exec_text_add_list, exec_text_identity>(EL_text_add, T),
    operand<exec_char_text>(EL_char_text, N),
    operand<exec_text_format>(EL_text_format, N),
    operand<exec_two_digits>(EL_two_digits, N),
    operand<exec_hex_text>(EL_hex_text, N),
    slots<exec_text_left>(EL_text_left, LEFT_SLOTS),
    slots<exec_text_right>(EL_text_right, RIGHT_SLOTS),
    slots<exec_text_middle>(EL_text_middle, MIDDLE_SLOTS),
    slots<exec_text_line>(EL_text_line, LINE_SLOTS),
    slots<exec_text_block>(EL_text_block, BLOCK_SLOTS),
    operand<exec_text_lower>(EL_text_lower, T),
    operand<exec_text_upper>(EL_text_upper, T),
    operand<exec_text_length>(EL_text_length, T),
    operand<exec_text_value>(EL_text_value, T),
    slots<exec_text_position>(EL_text_position, POSITION_SLOTS),
    operand<exec_char_code>(EL_char_code, T),
    operand<exec_text_lines>(EL_text_lines, T),
    operand<exec_command_param>(EL_command_param, N),
    nullary<exec_program_file>(EL_program_file),
};

} // namespace

const ElementTable TEXT_ELEMENTS = element_table(TEXT_ROWS);

} // namespace kuvix

// The value elements of the channels: names, positions, sizes, the flags and every number, truth and
// text reader and writer.
#include "devices/files/file_values.h"

#include <bit>
#include <cstring>

#include "devices/files/file_channels.h"
#include "devices/files/file_elements.h"
#include "devices/files/file_exec.h"
#include "exec/exec.h"
#include "foundation/integers.h"
#include "foundation/memory.h"

namespace kuvix {

// Doubles are copied as they lie in memory: the file order is little-endian, as on every target.
static_assert(std::endian::native == std::endian::little);

namespace {

// Characters collected by the text readers: on the stack while short.
template <class Char> struct Collected {
    // The first 256 characters need no allocation. Because chars points into the object itself, a
    // Collected must not be copied: the copy would point at the original's array and its
    // destructor would try to free it.
    Char local[256];
    Char* chars = local;
    int32_t count = 0;
    int32_t capacity = 256;

    ~Collected() {
        if (chars != local) memory_free(chars);
    }
    void add(Char c) {
        if (count == capacity) grow();
        chars[count++] = c;
    }
    // Twice the room, up to a text's limit: a longer text takes the out-of-memory path.
    void grow() {
        // The doubling is done in 64 bits because it could overflow an int32_t near the limit.
        // Capacities run 256, 512, 1024 and so on, up to the cap.
        int64_t bigger = int64_t(capacity) * 2;
        if (bigger > TEXT_LENGTH_LIMIT) bigger = TEXT_LENGTH_LIMIT;
        // Once the capacity has reached the limit, the capped size is no larger than count, and
        // that is how a text that is too long is noticed.
        if (bigger <= count) out_of_memory();
        auto* more = static_cast<Char*>(memory_alloc(memory_array_size(bigger, sizeof(Char))));
        std::memcpy(more, chars, static_cast<size_t>(count) * sizeof(Char));
        // The stack array is left alone here and in the destructor; just blocks from memory_alloc
        // are freed.
        if (chars != local) memory_free(chars);
        chars = more;
        capacity = static_cast<int32_t>(bigger);
    }
    // Trailing spaces removed.
    void trim_spaces() {
        while (count > 0 && chars[count - 1] == ' ') --count;
    }
    // The element type picks the conversion: char goes through text_from_chars, char16_t through
    // text_from_wide. The length is passed along, so the characters need no terminating 0.
    TextString text() const;
};

template <> TextString Collected<char>::text() const {
    return text_from_chars(chars, count);
}
template <> TextString Collected<char16_t>::text() const {
    return text_from_wide(chars, count);
}

// The low byte comes first: the bytes AC 20 give 0x20AC. Building the unit from bytes keeps this
// order explicit.
inline char16_t read_unit() {
    uint8_t b[2];
    file_read_bytes(b, 2);
    return static_cast<char16_t>(b[0] | (b[1] << 8));
}

template <class Char> Char read_char() {
    if constexpr (sizeof(Char) == 1)
        return static_cast<char>(file_read_byte());
    else
        return read_unit();
}

// Reads up to a 0 and drops it. Past the end of the file missing characters are 0 too, so an
// unterminated last text is still returned, with the error flag set.
template <class Char> TextString read_zero() {
    // The check must come before the loop: with no open file nothing is read, so the loop could
    // not count on ever meeting a 0.
    if (!files_open_read()) return TextString();
    Collected<Char> text;
    for (;;) {
        Char c = read_char<Char>();
        if (c == 0) break;
        text.add(c);
    }
    return text.text();
}

// After CR or LF the next character is read; when it is not the partner it is given back. Looking
// ahead at the end of the file is no failure: the line itself was read whole.
template <class Char> void skip_partner(Char partner) {
    // Saved because the look ahead may run past the end and set the flag.
    bool error = g_files.error;
    Char c = read_char<Char>();
    if (c == partner) return;
    // The position advances even past the end of the file, so stepping back by one character is
    // right there as well. In "a\rb" the look ahead moves from 2 to 3 and this returns it to 2.
    g_read_channel.position -= static_cast<int64_t>(sizeof(Char));
    g_files.error = error;
}

// A line ends at a 0, CR, LF, CR LF or LF CR, and the ending is not part of the result. Two LF in
// a row are two endings with an empty line between them, since LF is not its own partner.
template <class Char> TextString read_line() {
    if (!files_open_read()) return TextString();
    Collected<Char> text;
    for (;;) {
        Char c = read_char<Char>();
        if (c == 0) break;
        if (c == '\r') {
            skip_partner<Char>('\n');
            break;
        }
        if (c == '\n') {
            skip_partner<Char>('\r');
            break;
        }
        text.add(c);
    }
    return text.text();
}

// Consumes exactly the fixed number of characters, so records stay aligned whatever they contain.
// Zeros inside turn into spaces, and spaces at the end are dropped: the six characters "ab", 0,
// "c", 0, 0 give "ab c".
template <class Char> TextString read_fixed() {
    if (!files_open_read()) return TextString();
    Collected<Char> text;
    int32_t n = g_files.text_length_fixed;
    for (int32_t i = 0; i < n; ++i) {
        // The flag is cleared for one read to learn whether this very character ran past the end;
        // the earlier state is then merged back, so an old error is not lost.
        bool error = g_files.error;
        g_files.error = false;
        Char c = read_char<Char>();
        bool ended = g_files.error;
        g_files.error = error || ended;
        // The character is tested before the end: a file that stops in the middle of a UTF-16 unit
        // gives a unit with a zero high byte, and if that unit is not 0 it is kept.
        if (c == 0) {
            // Past the end every character is 0, a trailing space: step over the rest at once.
            if (ended) {
                // The failed read has already moved over character i, so n - i - 1 remain. With n
                // = 10 and 3 characters in the file, i is 3 and 6 more are skipped, 10 in all.
                g_read_channel.position +=
                    static_cast<int64_t>(n - i - 1) * static_cast<int64_t>(sizeof(Char));
                break;
            }
            c = ' ';
        }
        text.add(c);
    }
    text.trim_spaces();
    return text.text();
}

// UTF-16 units as little-endian bytes.
void write_units(const char16_t* units, int32_t count) {
    // Room for 256 units of two bytes; longer texts go out in several blocks.
    uint8_t bytes[512];
    while (count > 0) {
        int32_t n = count < 256 ? count : 256;
        for (int32_t i = 0; i < n; ++i) {
            bytes[2 * i] = static_cast<uint8_t>(units[i]);
            bytes[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
        }
        file_write_bytes(bytes, 2 * n);
        units += n;
        count -= n;
    }
}

// The text in UTF-16; with a limit (>= 0) its first limit units, padded with spaces to that length.
void write_wide(const TextString& text, int32_t limit) {
    // The length is measured first to decide between the stack array and an allocation.
    int32_t length = text.wide_length();
    char16_t local[256];
    char16_t* wide =
        length <= 256 ? local : static_cast<char16_t*>(memory_alloc(memory_array_size(length, 2)));
    length = text.to_wide(wide, length);
    // A negative result from the conversion is treated as an empty text, so a fixed field still
    // gets its full padding.
    if (length < 0) length = 0;
    if (limit >= 0 && length > limit) length = limit;
    write_units(wide, length);
    if (wide != local) memory_free(wide);
    static const char16_t spaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // Without a limit, pad starts below 0 and nothing is added. With limit 40 and length 4 the
    // blocks are 16, 16 and 4 units.
    for (int32_t pad = limit - length; pad > 0; pad -= 16) write_units(spaces, pad < 16 ? pad : 16);
}

// Writes in blocks of up to 64; a count of 0 writes nothing, which is the case of a text that
// fills its field.
void write_spaces(int32_t count) {
    static const char spaces[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    while (count > 0) {
        int32_t n = count < 64 ? count : 64;
        file_write_bytes(spaces, n);
        count -= n;
    }
}

// Reads N bytes, lowest first, and extends the sign. For N = 2 the bytes FE FF give 0xFFFE;
// shifting left by 16 puts their top bit in the sign position, and the arithmetic shift back gives
// -2.
template <int N> int32_t read_signed() {
    uint8_t b[4] = {};
    file_read_bytes(b, N);
    uint32_t v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    constexpr int shift = 32 - 8 * N;
    return static_cast<int32_t>(v << shift) >> shift;
}

// The bytes beyond N stay 0 from the initializer, so the result needs no mask. The top byte is
// cast before its shift because shifting it as an int could reach the sign bit.
template <int N> uint32_t read_unsigned() {
    uint8_t b[4] = {};
    file_read_bytes(b, N);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Stores the lowest N bytes and drops the rest, so callers bring the value into range first. A
// negative number arrives as two's complement: -2 with N = 2 is written as FE FF, which
// read_signed turns back into -2.
template <int N> void write_le(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    file_write_bytes(b, N);
}

TextString operand_text(const ExecItem* self) {
    TextString text;
    Operands(self).text(&text);
    return text;
}

} // namespace

// Both limits are compared before the conversion, so the cast sees nothing outside the range. With
// 0 and 255 as limits, -5 gives 0 and 300 gives 255. The negated comparison is what catches NaN,
// since every ordered comparison with it is false.
int32_t file_clamp(double value, int32_t low, int32_t high) {
    if (!(value >= low)) return low; // NaN too
    if (value >= high) return high;
    return static_cast<int32_t>(round_even(value));
}

// The bounds lie half a unit outside the 32-bit range, leaving room for values that round into it.
// NaN fails the test as well. On false, out is not written, so callers must check the result
// before using it.
bool file_integer_operand(double value, int32_t& out) {
    if (!(value > -2147483648.5 && value < 2147483647.5)) {
        g_files.error = true;
        return false;
    }
    out = to_int32(value);
    return true;
}

// Adds a half and cuts off the fraction, then keeps the low 32 bits: 2.7 gives 3, and 4294967297
// wraps to 1. Negative values and NaN give 0. The upper bound is 2 to the power 64, beyond which
// the cast to uint64_t would be undefined.
uint32_t file_uint32_bits(double value) {
    double v = value + 0.5; // truncated below
    if (!(v >= 1.0) || v >= 18446744073709551616.0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(v));
}

// The text flag is looked at once per call, so a single text is read wholly in one encoding.
TextString file_read_text_zero() {
    return g_files.unicode_text ? read_zero<char16_t>() : read_zero<char>();
}
TextString file_read_text_line() {
    return g_files.unicode_text ? read_line<char16_t>() : read_line<char>();
}
TextString file_read_text_fixed() {
    return g_files.unicode_text ? read_fixed<char16_t>() : read_fixed<char>();
}

// The terminator is what read_zero stops at. A 0 inside the text would end it early when read
// back.
void file_write_text_zero(const TextString& text) {
    if (!g_files.unicode_text) return file_write_bytes(text.chars(), text.length() + 1); // and its 0
    write_wide(text, -1);
    // The empty literal still holds one unit, its own terminating 0, and that is the unit written.
    write_units(u"", 1);
}

void file_write_text_line(const TextString& text) {
    if (!g_files.unicode_text) {
        file_write_bytes(text.chars(), text.length());
        return file_write_bytes("\r\n", 2);
    }
    write_wide(text, -1);
    // In UTF-16 the line ending takes four bytes: 0D 00 0A 00.
    write_units(u"\r\n", 2);
}

// The length counts bytes in the narrow form and UTF-16 units in the wide one, so a field of 10
// takes 10 or 20 bytes. "abc" in a field of 5 gets two spaces, which read_fixed trims again;
// spaces that ended the original text are lost with them.
void file_write_text_fixed(const TextString& text) {
    int32_t n = g_files.text_length_fixed;
    if (g_files.unicode_text) return write_wide(text, n);
    int32_t length = text.length() < n ? text.length() : n;
    file_write_bytes(text.chars(), length);
    write_spaces(n - length);
}

// Names, positions, size and the flags.

void exec_read_file_name(const ExecItem*, TextString* out) {
    *out = g_read_channel.name;
}
void exec_set_read_file_name(const ExecItem* self) {
    files_set_read_name(operand_text(self));
}
void exec_write_file_name(const ExecItem*, TextString* out) {
    *out = g_write_channel.name;
}
void exec_set_write_file_name(const ExecItem* self) {
    files_set_write_name(operand_text(self));
}

// A double holds whole numbers exactly up to 2 to the power 53, so positions up to there are
// reported without rounding.
double exec_read_position(const ExecItem*) {
    return static_cast<double>(g_read_channel.position);
}
void exec_set_read_position(const ExecItem* self) {
    Operands op(self);
    int32_t p;
    // Just the number changes here. The buffers are left alone, and the next read or write works
    // out whether the new position falls inside them.
    if (file_integer_operand(op.number(), p)) g_read_channel.position = p < 0 ? 0 : p;
}
double exec_write_position(const ExecItem*) {
    return static_cast<double>(g_write_channel.position);
}
void exec_set_write_position(const ExecItem* self) {
    Operands op(self);
    int32_t p;
    if (file_integer_operand(op.number(), p)) g_write_channel.position = p < 0 ? 0 : p;
}

double exec_file_size(const ExecItem*) {
    return static_cast<double>(file_read_size());
}
void exec_set_file_size(const ExecItem* self) {
    Operands op(self);
    int32_t size;
    // When the operand does not fit, the file keeps its size and the error flag is set.
    if (file_integer_operand(op.number(), size)) file_set_write_size(size);
}

uint8_t exec_file_error(const ExecItem*) {
    return g_files.error;
}
// The readers and writers here leave an earlier error standing after a later success, so a program
// clears the flag through this before the step it wants to check.
void exec_set_file_error(const ExecItem* self) {
    Operands op(self);
    g_files.error = op.truth();
}
uint8_t exec_unicode_text(const ExecItem*) {
    return g_files.unicode_text;
}
void exec_set_unicode_text(const ExecItem* self) {
    Operands op(self);
    g_files.unicode_text = op.truth();
}
double exec_text_length_fixed(const ExecItem*) {
    return g_files.text_length_fixed;
}
void exec_set_text_length_fixed(const ExecItem* self) {
    Operands op(self);
    int32_t n = to_int32(op.number());
    // At least 1, so a fixed read or write covers at least one character.
    g_files.text_length_fixed = n < 1 ? 1 : n;
}

// Numbers and truth values.

double exec_read_int8(const ExecItem*) {
    // The cast reads the byte as signed: FF gives -1, where exec_read_uint8 gives 255.
    return static_cast<int8_t>(file_read_byte());
}
double exec_read_uint8(const ExecItem*) {
    return file_read_byte();
}
double exec_read_int16(const ExecItem*) {
    return read_signed<2>();
}
double exec_read_uint16(const ExecItem*) {
    return read_unsigned<2>();
}
double exec_read_int24(const ExecItem*) {
    return read_signed<3>();
}
double exec_read_uint24(const ExecItem*) {
    return read_unsigned<3>();
}
double exec_read_int32(const ExecItem*) {
    return read_signed<4>();
}
double exec_read_uint32(const ExecItem*) {
    return read_unsigned<4>();
}
// The four bytes are taken as a bit pattern and copied into the float; converting the integer
// would give its numeric value instead.
double exec_read_float(const ExecItem*) {
    uint32_t bits = read_unsigned<4>();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// Read straight into the double's memory, which relies on the little-endian check at the top.
double exec_read_double(const ExecItem*) {
    double d;
    file_read_bytes(&d, 8);
    return d;
}
// Any byte other than 0 counts as true, though exec_write_bool stores just 1 or 0.
uint8_t exec_read_bool(const ExecItem*) {
    return file_read_byte() != 0;
}

void exec_write_int8(const ExecItem* self) {
    Operands op(self);
    // The clamp allows negative numbers and the cast keeps their bit pattern, so -1 is stored as
    // FF.
    file_write_byte(static_cast<uint8_t>(file_clamp(op.number(), -128, 127)));
}
void exec_write_uint8(const ExecItem* self) {
    Operands op(self);
    file_write_byte(static_cast<uint8_t>(file_clamp(op.number(), 0, 255)));
}
void exec_write_int16(const ExecItem* self) {
    Operands op(self);
    write_le<2>(static_cast<uint32_t>(file_clamp(op.number(), -32768, 32767)));
}
void exec_write_uint16(const ExecItem* self) {
    Operands op(self);
    write_le<2>(static_cast<uint32_t>(file_clamp(op.number(), 0, 65535)));
}
void exec_write_int24(const ExecItem* self) {
    Operands op(self);
    // write_le drops the top byte, which for a clamped value merely repeats the sign: -1 becomes
    // FF FF FF and read_signed restores it.
    write_le<3>(static_cast<uint32_t>(file_clamp(op.number(), -8388608, 8388607)));
}
void exec_write_uint24(const ExecItem* self) {
    Operands op(self);
    write_le<3>(static_cast<uint32_t>(file_clamp(op.number(), 0, 16777215)));
}
// Unlike the narrower writers this one does not clamp; values out of range are left to to_int32.
void exec_write_int32(const ExecItem* self) {
    Operands op(self);
    write_le<4>(static_cast<uint32_t>(to_int32(op.number())));
}
void exec_write_uint32(const ExecItem* self) {
    Operands op(self);
    write_le<4>(file_uint32_bits(op.number()));
}
// Narrowing to float loses precision: 0.1 read back is the nearest float, not the same double.
void exec_write_float(const ExecItem* self) {
    Operands op(self);
    float f = static_cast<float>(op.number());
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    write_le<4>(bits);
}
void exec_write_double(const ExecItem* self) {
    Operands op(self);
    double d = op.number();
    file_write_bytes(&d, 8);
}
void exec_write_bool(const ExecItem* self) {
    Operands op(self);
    file_write_byte(op.truth() ? 1 : 0);
}

// Texts.

void exec_read_text_zero(const ExecItem*, TextString* out) {
    *out = file_read_text_zero();
}
void exec_read_text_line(const ExecItem*, TextString* out) {
    *out = file_read_text_line();
}
void exec_read_text_fixed(const ExecItem*, TextString* out) {
    *out = file_read_text_fixed();
}
void exec_write_text_zero(const ExecItem* self) {
    file_write_text_zero(operand_text(self));
}
void exec_write_text_line(const ExecItem* self) {
    file_write_text_line(operand_text(self));
}
void exec_write_text_fixed(const ExecItem* self) {
    file_write_text_fixed(operand_text(self));
}

namespace {

// The rows of channels, positions, numbers, truth values and texts of the data files.
const ElementRow FILE_VALUE_ROWS[] = {
    nullary<exec_read_file_name>(EL_read_file_name),
    operand<exec_set_read_file_name>(EL_read_file_name, ValueType::TEXT),
    nullary<exec_write_file_name>(EL_write_file_name),
    operand<exec_set_write_file_name>(EL_write_file_name, ValueType::TEXT),
    nullary<exec_read_position>(EL_read_position),
    operand<exec_set_read_position>(EL_read_position, ValueType::NUMBER),
    nullary<exec_write_position>(EL_write_position),
    operand<exec_set_write_position>(EL_write_position, ValueType::NUMBER),
    nullary<exec_file_size>(EL_file_size),
    operand<exec_set_file_size>(EL_file_size, ValueType::NUMBER),
    nullary<exec_file_error>(EL_file_error),
    operand<exec_set_file_error>(EL_file_error, ValueType::TRUTH),
    nullary<exec_unicode_text>(EL_unicode_text),
    operand<exec_set_unicode_text>(EL_unicode_text, ValueType::TRUTH),
    nullary<exec_text_length_fixed>(EL_text_length_fixed),
    operand<exec_set_text_length_fixed>(EL_text_length_fixed, ValueType::NUMBER),
    nullary<exec_read_int8>(EL_file_int8),
    operand<exec_write_int8>(EL_file_int8, ValueType::NUMBER),
    nullary<exec_read_uint8>(EL_file_uint8),
    operand<exec_write_uint8>(EL_file_uint8, ValueType::NUMBER),
    nullary<exec_read_int16>(EL_file_int16),
    operand<exec_write_int16>(EL_file_int16, ValueType::NUMBER),
    nullary<exec_read_uint16>(EL_file_uint16),
    operand<exec_write_uint16>(EL_file_uint16, ValueType::NUMBER),
    nullary<exec_read_int24>(EL_file_int24),
    operand<exec_write_int24>(EL_file_int24, ValueType::NUMBER),
    nullary<exec_read_uint24>(EL_file_uint24),
    operand<exec_write_uint24>(EL_file_uint24, ValueType::NUMBER),
    nullary<exec_read_int32>(EL_file_int32),
    operand<exec_write_int32>(EL_file_int32, ValueType::NUMBER),
    nullary<exec_read_uint32>(EL_file_uint32),
    operand<exec_write_uint32>(EL_file_uint32, ValueType::NUMBER),
    nullary<exec_read_float>(EL_file_float),
    operand<exec_write_float>(EL_file_float, ValueType::NUMBER),
    nullary<exec_read_double>(EL_file_double),
    operand<exec_write_double>(EL_file_double, ValueType::NUMBER),
    nullary<exec_read_bool>(EL_file_bool),
    operand<exec_write_bool>(EL_file_bool, ValueType::TRUTH),
    nullary<exec_read_text_zero>(EL_file_text_zero),
    operand<exec_write_text_zero>(EL_file_text_zero, ValueType::TEXT),
    nullary<exec_read_text_line>(EL_file_text_line),
    operand<exec_write_text_line>(EL_file_text_line, ValueType::TEXT),
    nullary<exec_read_text_fixed>(EL_file_text_fixed),
    operand<exec_write_text_fixed>(EL_file_text_fixed, ValueType::TEXT),
};

} // namespace

// The rows pair a reader without operand and a writer with one under the same element id. The
// operand type given in a row must match what its exec function fetches.
const ElementTable FILE_VALUE_ELEMENTS = element_table(FILE_VALUE_ROWS);

} // namespace kuvix

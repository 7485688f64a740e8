// Numbers, truth values and texts on the channels, run through their exec functions.
#include <cmath>
#include <cstring>
#include <vector>

#include "devices/files/file_exec.h"
#include "devices/files/file_values.h"
#include "exec/exec.h"
#include "files_fixture.h"

namespace kuvix::test {
namespace {

// An item without operands, for the exec functions that take none.
const ExecItem BARE = {{}, 0, -1, 1};

// Runs a command exec function with one operand item.
void run_with_operand(CommandFn fn, ExecFn operand, double number = 0) {
    // The last field is 2 for the command together with its operand and 1 for the operand alone,
    // so the operand has to follow the command directly in the array.
    ExecItem items[2] = {{fn, 0, -1, 2}, {operand, 0, -1, 1}};
    // The number is stored in the operand item itself. Operand functions that take their value
    // from a variable ignore it, which is why it may default to 0.
    set_item_number(items[1], number);
    run_command(items);
}
void run_with_number(CommandFn fn, double value) {
    run_with_operand(fn, exec_number_constant, value);
}

// Operand functions receive only their item, so the truth value reaches exec_truth_constant
// through this variable. It must be set before the command runs.
uint8_t truth_value;
KUVIX_EXEC uint8_t exec_truth_constant(const ExecItem*) {
    return truth_value;
}
void run_with_truth(CommandFn fn, bool value) {
    truth_value = value;
    run_with_operand(fn, exec_truth_constant);
}

// Plays the same part for texts: run_with_text fills it, and exec_text_constant copies it out
// while the command evaluates its operand.
TextString text_value;
KUVIX_EXEC void exec_text_constant(const ExecItem*, TextString* out) {
    *out = text_value;
}
void run_with_text(CommandFn fn, const std::string& value) {
    text_value = txt(value);
    run_with_operand(fn, exec_text_constant);
}

// Takes ints so that values from 0x80 to 0xFF need no cast in the tables. Zero bytes are kept,
// where a plain string literal would end at the first one.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

using Values = FilesTest;

// One row of the round trip: value goes through write, the file must then hold exactly the bytes
// in stored, and read must return read_back. kind only labels a failure.
struct NumberCase {
    const char* kind;
    CommandFn write;
    NumberFn read;
    double value;
    std::string stored;
    double read_back;
};

TEST_F(Values, NumbersAreStoredLittleEndianClampedAndReadBack) {
    const double two32 = 4294967296.0;
    // Up to 24 bits a value is limited to the type's range and a half goes to the even neighbour:
    // 40000 becomes 32767 as int16, and 2.5 becomes 2. The 32-bit rows follow other rules. int32
    // stores 0x80000000 for 3e9, while uint32 keeps the value modulo 2^32, so 2^32 + 7.4 gives 7,
    // and rounds 2.5 up to 3. Low bytes come first: -300 is 0xFED4, stored as D4 FE.
    const NumberCase cases[] = {
        {"int8 -129", exec_write_int8, exec_read_int8, -129, bytes({0x80}), -128},
        {"int8 1e10", exec_write_int8, exec_read_int8, 1e10, bytes({0x7F}), 127},
        {"int8 -2.5", exec_write_int8, exec_read_int8, -2.5, bytes({0xFE}), -2},
        {"uint8 255.4", exec_write_uint8, exec_read_uint8, 255.4, bytes({0xFF}), 255},
        {"uint8 -3", exec_write_uint8, exec_read_uint8, -3, bytes({0}), 0},
        {"uint8 NaN", exec_write_uint8, exec_read_uint8, NAN, bytes({0}), 0},
        {"uint8 2.5", exec_write_uint8, exec_read_uint8, 2.5, bytes({2}), 2},
        {"int16 40000", exec_write_int16, exec_read_int16, 40000, bytes({0xFF, 0x7F}), 32767},
        {"int16 -300", exec_write_int16, exec_read_int16, -300, bytes({0xD4, 0xFE}), -300},
        {"uint16 -5", exec_write_uint16, exec_read_uint16, -5, bytes({0, 0}), 0},
        {"uint16 65535", exec_write_uint16, exec_read_uint16, 65535, bytes({0xFF, 0xFF}), 65535},
        {"int24 -1", exec_write_int24, exec_read_int24, -1, bytes({0xFF, 0xFF, 0xFF}), -1},
        {"int24 9e6", exec_write_int24, exec_read_int24, 9e6, bytes({0xFF, 0xFF, 0x7F}), 8388607},
        {"uint24 0x123456", exec_write_uint24, exec_read_uint24, 0x123456, bytes({0x56, 0x34, 0x12}),
         0x123456},
        {"uint24 2e7", exec_write_uint24, exec_read_uint24, 2e7, bytes({0xFF, 0xFF, 0xFF}), 16777215},
        {"int32 -2", exec_write_int32, exec_read_int32, -2, bytes({0xFE, 0xFF, 0xFF, 0xFF}), -2},
        {"int32 3e9", exec_write_int32, exec_read_int32, 3e9, bytes({0, 0, 0, 0x80}), -2147483648.0},
        {"int32 0.5", exec_write_int32, exec_read_int32, 0.5, bytes({0, 0, 0, 0}), 0},
        {"uint32 -0.7", exec_write_uint32, exec_read_uint32, -0.7, bytes({0, 0, 0, 0}), 0},
        {"uint32 2^32", exec_write_uint32, exec_read_uint32, two32, bytes({0, 0, 0, 0}), 0},
        {"uint32 2^32-1", exec_write_uint32, exec_read_uint32, two32 - 1, bytes({0xFF, 0xFF, 0xFF, 0xFF}),
         two32 - 1},
        {"uint32 2^32+7.4", exec_write_uint32, exec_read_uint32, two32 + 7.4, bytes({7, 0, 0, 0}), 7},
        {"uint32 2.5", exec_write_uint32, exec_read_uint32, 2.5, bytes({3, 0, 0, 0}), 3},
        {"float 1.5", exec_write_float, exec_read_float, 1.5, bytes({0, 0, 0xC0, 0x3F}), 1.5},
        {"float 0.1", exec_write_float, exec_read_float, 0.1, bytes({0xCD, 0xCC, 0xCC, 0x3D}),
         static_cast<double>(0.1f)},
        {"double -2", exec_write_double, exec_read_double, -2, bytes({0, 0, 0, 0, 0, 0, 0, 0xC0}), -2},
    };
    for (const NumberCase& c : cases) {
        // Each row starts from a fresh state, so a position, file or error flag left by one row
        // cannot affect the next.
        files_reset();
        write_to("n");
        run_with_number(c.write, c.value);
        // The write position must advance by the width of the type, for example 3 for the 24-bit
        // kinds, whatever the value was.
        EXPECT_EQ(g_write_channel.position, static_cast<int64_t>(c.stored.size())) << c.kind;
        files_close_channels();
        EXPECT_EQ(get("n"), c.stored) << c.kind;
        read_from("n");
        // An exact comparison works for the float row too, because its expected value is 0.1f
        // widened to double, not 0.1.
        EXPECT_EQ(c.read(&BARE), c.read_back) << c.kind;
        EXPECT_EQ(g_read_channel.position, static_cast<int64_t>(c.stored.size())) << c.kind;
        EXPECT_FALSE(g_files.error) << c.kind;
    }
}

// Every read starts at byte 0 again, hence the position being set back between them. The first
// byte FE is -2 signed and 254 unsigned; two bytes give 0xFFFE = 65534 and three give 0xFFFFFE =
// 16777214. The unsigned 32-bit result lies above the int32 range, and a truth value is 1 for a
// nonzero byte.
TEST_F(Values, SignedAndUnsignedReadsOfTheSameBytes) {
    put("b", bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    read_from("b");
    EXPECT_EQ(exec_read_int8(&BARE), -2);
    g_read_channel.position = 0;
    EXPECT_EQ(exec_read_uint8(&BARE), 254);
    g_read_channel.position = 0;
    EXPECT_EQ(exec_read_int16(&BARE), -2);
    g_read_channel.position = 0;
    EXPECT_EQ(exec_read_uint16(&BARE), 65534);
    g_read_channel.position = 0;
    EXPECT_EQ(exec_read_uint24(&BARE), 16777214);
    g_read_channel.position = 0;
    EXPECT_EQ(exec_read_uint32(&BARE), 4294967294.0);
    g_read_channel.position = 0;
    EXPECT_EQ(exec_read_bool(&BARE), 1);
}

// Writing produces exactly 1 or 0, but reading accepts other bytes: 7 counts as true and still
// comes back as 1.
TEST_F(Values, TruthValuesAreOneByte) {
    write_to("t");
    run_with_truth(exec_write_bool, true);
    run_with_truth(exec_write_bool, false);
    files_close_channels();
    EXPECT_EQ(get("t"), bytes({1, 0}));
    put("t", bytes({7, 0}));
    read_from("t");
    EXPECT_EQ(exec_read_bool(&BARE), 1);
    EXPECT_EQ(exec_read_bool(&BARE), 0);
}

TEST_F(Values, PositionsAndTheFixedLengthAreClamped) {
    run_with_number(exec_set_read_position, -4);
    EXPECT_EQ(exec_read_position(&BARE), 0);
    // The half goes to the even neighbour, so 2.5 gives 2. The loop below relies on this 2 as the
    // position that must survive.
    run_with_number(exec_set_write_position, 2.5);
    EXPECT_EQ(exec_write_position(&BARE), 2);
    // Outside what the integer rule represents: refused with the error flag, the position kept.
    for (double outside : {3e9, -2147483649.0, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        // Cleared in every round, so each value has to raise the flag by itself instead of
        // inheriting it from the one before.
        g_files.error = false;
        run_with_number(exec_set_write_position, outside);
        EXPECT_EQ(exec_write_position(&BARE), 2) << outside;
        EXPECT_TRUE(g_files.error) << outside;
    }
    g_files.error = false;
    run_with_number(exec_set_write_position, -2147483648.0); // inside: a negative position counts as 0
    EXPECT_EQ(exec_write_position(&BARE), 0);
    EXPECT_FALSE(g_files.error);
    // The fixed length has a minimum of 1, so 0 is raised to 1.
    run_with_number(exec_set_text_length_fixed, 0);
    EXPECT_EQ(exec_text_length_fixed(&BARE), 1);
    run_with_number(exec_set_text_length_fixed, 7.4);
    EXPECT_EQ(exec_text_length_fixed(&BARE), 7);
}

// A pair of different end characters counts as one ending, while the same character twice is two
// endings. The doubled ending after "one" must therefore yield exactly one empty line in all four
// styles.
TEST_F(Values, FourLineEndingsReadTheSameLines) {
    for (const char* end : {"\r\n", "\n", "\r", "\n\r"}) {
        files_reset();
        std::string e(end);
        put("lines", "one" + e + e + "three" + e);
        read_from("lines");
        EXPECT_EQ(str(file_read_text_line()), "one") << e.size();
        EXPECT_EQ(str(file_read_text_line()), "") << e.size();
        EXPECT_EQ(str(file_read_text_line()), "three") << e.size();
        // The last line is read whole: looking for a partner past the end is no error.
        EXPECT_FALSE(g_files.error) << e.size();
        // 8 letters (3 + 5) plus three endings: 11 for the one-character styles and 14 for the
        // pairs.
        EXPECT_EQ(g_read_channel.position, static_cast<int64_t>(8 + 3 * e.size()));
        // Only a read that starts at the end of the file fails: it returns an empty text and sets
        // the error flag.
        EXPECT_EQ(str(file_read_text_line()), "");
        EXPECT_TRUE(g_files.error);
    }
}

TEST_F(Values, ALineEndsAtACharacterZeroAndAtTheEnd) {
    // The explicit length 5 keeps the zero and the letters behind it in the string.
    put("z", std::string("ab\0cd", 5));
    read_from("z");
    EXPECT_EQ(str(file_read_text_line()), "ab");
    EXPECT_EQ(str(file_read_text_line()), "cd");
    EXPECT_TRUE(g_files.error);
    // The file has 5 bytes. The search for an ending after "cd" steps once past the last of them,
    // which sets the error flag and leaves the position at 6.
    EXPECT_EQ(g_read_channel.position, 6);
}

TEST_F(Values, ZeroTerminatedTexts) {
    write_to("z");
    run_with_text(exec_write_text_zero, "abc");
    run_with_text(exec_write_text_zero, "");
    run_with_text(exec_write_text_line, "line");
    files_close_channels();
    // Each zero-terminated text adds one zero, so the empty text is a single byte, and a line is
    // closed with "\r\n": 4 + 1 + 6 = 11 bytes.
    EXPECT_EQ(get("z"), std::string("abc\0\0line\r\n", 11));
    read_from("z");
    EXPECT_EQ(str(file_read_text_zero()), "abc");
    EXPECT_EQ(str(file_read_text_zero()), "");
    EXPECT_EQ(str(file_read_text_zero()), "line\r\n"); // runs to the end
    EXPECT_TRUE(g_files.error);
}

// Writing cuts a long text and fills a short one with spaces. Reading turns zeros into spaces and
// drops the trailing spaces, but keeps those inside the text.
TEST_F(Values, FixedLengthTexts) {
    write_to("f");
    run_with_text(exec_write_text_fixed, "abcdefghijklm"); // 13 letters: the first 10
    run_with_text(exec_write_text_fixed, "abc");
    g_files.text_length_fixed = 4;
    run_with_text(exec_write_text_fixed, "");
    files_close_channels();
    // "abc" is filled with 7 spaces up to length 10, and the empty text becomes 4 spaces under the
    // new length, so 11 spaces follow "abc".
    EXPECT_EQ(get("f"), "abcdefghijabc           ");
    put("g", std::string("a\0c   x   ", 10) + "abc       ");
    g_files.text_length_fixed = 10;
    read_from("g");
    EXPECT_EQ(str(file_read_text_fixed()), "a c   x");
    EXPECT_EQ(str(file_read_text_fixed()), "abc");
    EXPECT_FALSE(g_files.error);
    g_read_channel.position = 15; // five spaces, then the end
    EXPECT_EQ(str(file_read_text_fixed()), "");
    EXPECT_TRUE(g_files.error);
    // The position moves by the full length even when the file ends early: 15 + 10 = 25.
    EXPECT_EQ(g_read_channel.position, 25);
}

// The huge length shows that the result holds only what the file contains, while the position
// still moves by everything that was asked for.
TEST_F(Values, AFixedReadPastTheEndAdvancesByTheWholeLength) {
    put("f", "ab");
    g_files.text_length_fixed = 1000000;
    read_from("f");
    EXPECT_EQ(str(file_read_text_fixed()), "ab");
    EXPECT_TRUE(g_files.error);
    EXPECT_EQ(g_read_channel.position, 1000000);
    // From here the fixed length counts 16-bit units, so a length of 3 moves the position by 6
    // bytes although the file has only 2.
    g_files.unicode_text = true;
    g_read_channel.position = 0;
    g_files.text_length_fixed = 3;
    EXPECT_EQ(str(file_read_text_fixed()), "?"); // 'a' 'b' make one unit, U+6261, with no 8-bit form
    EXPECT_EQ(g_read_channel.position, 6);
}

TEST_F(Values, UnicodeTextsAreSixteenBitUnitsBothWays) {
    g_files.unicode_text = true;
    write_to("u");
    run_with_text(exec_write_text_zero, "A\xE9"); // é in code page 1252
    run_with_text(exec_write_text_line, "\x80");  // the euro sign
    g_files.text_length_fixed = 3;
    run_with_text(exec_write_text_fixed, "abcd");
    run_with_text(exec_write_text_fixed, "x");
    files_close_channels();
    // Terminators, line ends and filling spaces are two bytes wide as well. The euro sign, one
    // byte 0x80 in the program's text, becomes U+20AC and is stored as AC 20.
    EXPECT_EQ(get("u"), bytes({'A', 0, 0xE9, 0, 0,   0, 0xAC, 0x20, '\r', 0, '\n', 0,
                               'a', 0, 'b',  0, 'c', 0, 'x',  0,    ' ',  0, ' ',  0}));
    read_from("u");
    EXPECT_EQ(str(file_read_text_zero()), "A\xE9");
    EXPECT_EQ(str(file_read_text_line()), "\x80");
    EXPECT_EQ(str(file_read_text_fixed()), "abc");
    EXPECT_EQ(str(file_read_text_fixed()), "x");
    EXPECT_FALSE(g_files.error);
}

// After an end character the reader looks at the next unit for a partner. Behind the first '\r' it
// finds 'b' and must go back two bytes, to position 4; going back one would split every later
// unit. The '\n' '\r' after 'b' is a pair and is taken whole.
TEST_F(Values, UnicodeLinesStepBackOneUnit) {
    g_files.unicode_text = true;
    put("u", bytes({'a', 0, '\r', 0, 'b', 0, '\n', 0, '\r', 0, 'c', 0, '\n', 0}));
    read_from("u");
    EXPECT_EQ(str(file_read_text_line()), "a");
    EXPECT_EQ(g_read_channel.position, 4);
    EXPECT_EQ(str(file_read_text_line()), "b");
    EXPECT_EQ(str(file_read_text_line()), "c");
    EXPECT_FALSE(g_files.error);
    EXPECT_EQ(g_read_channel.position, 14);
}

TEST_F(Values, FileSizeAndErrorFlagElements) {
    put("s", "12345");
    read_from("s");
    EXPECT_EQ(exec_file_size(&BARE), 5);
    EXPECT_EQ(exec_file_error(&BARE), 0);
    // With a default-constructed name set for reading, the size reads as 0 and the error flag is
    // up until the program clears it.
    files_set_read_name(TextString());
    EXPECT_EQ(exec_file_size(&BARE), 0);
    EXPECT_EQ(exec_file_error(&BARE), 1);
    run_with_truth(exec_set_file_error, false);
    EXPECT_EQ(exec_file_error(&BARE), 0);
    write_to("s");
    // Setting the size to 2 cuts the file to its first two bytes. The expected "12" also requires
    // that selecting the file for writing leaves its contents in place.
    run_with_number(exec_set_file_size, 2);
    files_close_channels();
    EXPECT_EQ(get("s"), "12");
}

} // namespace
} // namespace kuvix::test

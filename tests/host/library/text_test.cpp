// Text elements compiled from small forests: slots with their defaults, clamping, lines and blocks,
// conversions and the words of a command line.
#include "forest.h"
#include "library/text_parts.h"

namespace kuvix::test {
namespace {

using Texts = Forest;

// Puts a text into the source slot that the text elements below have in common.
Node src(const std::string& s) {
    return slot(EL_text_source, text(s));
}

// Left takes a count, 1 by default, but the number for right is a zero-based start, 0 by default:
// 2 gives "cdef", not "ef". Middle has a default length of 1. Numbers are rounded, ties to even,
// and clamped to the text. A negative start becomes 0 without shortening the length, so start -2
// with length 3 gives "abc".
TEST_F(Texts, PartsWithTheirSlotDefaults) {
    struct Case {
        Node tree;
        std::string expected;
    } cases[] = {
        {el(EL_text_left, {src("abcdef"), slot(EL_text_left_count, num(2))}), "ab"},
        {el(EL_text_left, {src("abcdef")}), "a"},
        {el(EL_text_left, {src("abcdef"), slot(EL_text_left_count, num(-1))}), ""},
        {el(EL_text_left, {src("abcdef"), slot(EL_text_left_count, num(99))}), "abcdef"},
        {el(EL_text_left, {src("abcdef"), slot(EL_text_left_count, num(2.5))}), "ab"},
        {el(EL_text_right, {src("abcdef"), slot(EL_text_right_count, num(2))}), "cdef"},
        {el(EL_text_right, {src("abcdef")}), "abcdef"},
        {el(EL_text_right, {src("abcdef"), slot(EL_text_right_count, num(-3))}), "abcdef"},
        {el(EL_text_right, {src("abcdef"), slot(EL_text_right_count, num(6))}), ""},
        {el(EL_text_middle,
            {src("abcdef"), slot(EL_text_middle_start, num(4)), slot(EL_text_middle_length, num(10))}),
         "ef"},
        {el(EL_text_middle, {src("abcdef"), slot(EL_text_middle_start, num(10))}), ""},
        {el(EL_text_middle, {src("abcdef"), slot(EL_text_middle_start, num(2))}), "c"},
        {el(EL_text_middle,
            {src("abcdef"), slot(EL_text_middle_start, num(-2)), slot(EL_text_middle_length, num(3))}),
         "abc"},
        {el(EL_text_middle, {src("abcdef"), slot(EL_text_middle_length, num(-3))}), ""},
        // The slots are found by id in any order; a missing text slot is the empty text.
        {el(EL_text_left, {slot(EL_text_left_count, num(3)), src("xyzw")}), "xyz"},
        {el(EL_text_left, {slot(EL_text_left_count, num(3))}), ""},
    };
    // The trees have no printable form, so a failure is reported by the index of its case.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(text_of(cases[i].tree), cases[i].expected) << "case " << i;
}

// Lines count from 0, and a negative number means the first one. A carriage return or line feed
// alone does not end a line, so "a\rb\nc" is a single line.
TEST_F(Texts, LinesEndWithCrLf) {
    struct Case {
        std::string text;
        int32_t line;
        std::string expected;
    } cases[] = {
        {"ab\r\ncd", 1, "cd"}, {"ab\r\ncd", 2, ""},       {"ab\r\ncd", -3, "ab"}, {"ab\r\ncd", 0, "ab"},
        {"ab\r\n", 1, ""},     {"a\rb\nc", 0, "a\rb\nc"}, {"\r\n\r\nx", 2, "x"},  {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_of(el(EL_text_line, {src(c.text), slot(EL_text_line_number, num(c.line))})),
                  c.expected)
            << c.line;
    // A final CR LF ends its line without opening another for the count: "a\r\n" has one line,
    // "a\r\nb" has two. The reversed pair in "a\n\rb" is no line end.
    struct Count {
        std::string text;
        double lines;
    } counts[] = {{"", 0},     {"a", 1},        {"a\r\n", 1}, {"a\r\nb", 2},
                  {"\r\n", 1}, {"\r\n\r\n", 2}, {"a\n\rb", 1}};
    for (const Count& c : counts) EXPECT_EQ(number(el(EL_text_lines, {text(c.text)})), c.lines) << c.text;
}

TEST_F(Texts, Blocks) {
    const std::string t = "abc\r\ndefg\r\nhi";
    struct Case {
        // Column 99 is clamped to the end of its line, before the CR LF. As an end, column -1
        // means the end of the line and line -1 the end of the text: {1, 2, 1, -1} gives "fg" and
        // {2, 1, -1, 0} gives "i".
        std::vector<double> at; // line1, column1, line2, column2; fewer: the rest by default
        std::string expected;
    } cases[] = {
        {{0, 1, 1, 2}, "bc\r\nde"}, {{1, 2, 0, 1}, "bc\r\nde"},
        {{1, 1}, "efg\r\nhi"},      {{}, t},
        {{1, 1, 1, 1}, ""},         {{0, 1, 0, 99}, "bc"},
        {{0, 99, 1, 0}, "\r\n"},    {{1, 2, 1, -1}, "fg"},
        {{0, 0, 5, 0}, t},          {{7, 0}, ""},
        {{2, 1, -1, 0}, "i"},
    };
    // In the same order as the numbers in Case::at, because the loop pairs the two by index.
    const int32_t ids[] = {EL_text_block_line1, EL_text_block_column1, EL_text_block_line2,
                           EL_text_block_column2};
    for (const Case& c : cases) {
        std::vector<Node> children = {src(t)};
        // Slots are added for the given numbers alone, which leaves the others to the element's
        // defaults. With just {1, 1} the block runs to the end of the text.
        for (size_t k = 0; k < c.at.size(); ++k) children.push_back(slot(ids[k], num(c.at[k])));
        EXPECT_EQ(text_of(el(EL_text_block, children)), c.expected) << c.at.size();
    }
}

// A character code is cut to its low eight bits, so 321, which is 256 + 65, gives "A". Two-digit
// output clamps to 0 through 99: 123 gives "99" and -5 gives "00". Hex output has eight digits and
// takes the number as 32 bits, so -1 and values above the int32_t range both work.
TEST_F(Texts, BuildingAndConversions) {
    struct Case {
        Node tree;
        std::string expected;
    } cases[] = {
        {el(EL_text_add, {text("ab"), el(EL_empty_text), text("c")}), "abc"},
        {el(EL_text_add, {text("ab")}), "ab"},
        {el(EL_text_add, {text("x"), el(EL_new_line), el(EL_empty_text2), text("y")}), "x\r\ny"},
        {el(EL_char_text, {num(65)}), "A"},
        {el(EL_char_text, {num(321)}), "A"},
        {el(EL_char_text, {num(0)}), ""},
        {el(EL_char_text, {num(256)}), ""},
        {el(EL_two_digits, {num(7)}), "07"},
        {el(EL_two_digits, {num(123)}), "99"},
        {el(EL_two_digits, {num(-5)}), "00"},
        {el(EL_two_digits, {num(42.5)}), "42"},
        {el(EL_hex_text, {num(255)}), "000000FF"},
        {el(EL_hex_text, {num(-1)}), "FFFFFFFF"},
        {el(EL_hex_text, {num(3735928559.0)}), "DEADBEEF"},
        {el(EL_text_format, {num(2.5)}), "2.5"},
        {el(EL_text_upper, {text("abc Xy")}), "ABC XY"},
        {el(EL_text_lower, {text("ABC xY")}), "abc xy"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(text_of(cases[i].tree), cases[i].expected) << "case " << i;
}

TEST_F(Texts, CaseConversionLeavesItsOperandAlone) {
    // The operand is a shared constant: the upper-case copy must not change it.
    Node constant = text("abc");
    // The copies of the node carry the same text index, so both operands read one pool entry. The
    // upper-case operand comes first; had it changed the entry in place, the result would be
    // "ABCABC".
    EXPECT_EQ(text_of(el(EL_text_add, {el(EL_text_upper, {constant}), constant})), "ABCabc");
}

// Reading a number skips the leading space and stops at the first character that does not belong,
// so " -12.5xyz" gives -12.5. The byte E9 has to come out as 233; read as a signed char it would
// be -23. Positions count from 0, -1 means not found, and the search minds case.
TEST_F(Texts, Measuring) {
    struct Case {
        Node tree;
        double expected;
    } cases[] = {
        {el(EL_text_length, {text("abcd")}), 4},
        {el(EL_text_length, {el(EL_new_line)}), 2},
        {el(EL_text_value, {text(" -12.5xyz")}), -12.5},
        {el(EL_text_value, {text("abc")}), 0},
        {el(EL_char_code, {text("\xE9t")}), 233},
        {el(EL_char_code, {el(EL_empty_text)}), 0},
        {el(EL_text_position, {slot(EL_text_sought, text("cd")), src("abcdef")}), 2},
        {el(EL_text_position, {slot(EL_text_sought, text("x")), src("abcdef")}), -1},
        {el(EL_text_position, {src("abcdef")}), 0},
        {el(EL_text_position, {slot(EL_text_sought, text("C")), src("abcdef")}), -1},
        {el(EL_text_position, {slot(EL_text_sought, text("abcdefg")), src("abcdef")}), -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(number(cases[i].tree), cases[i].expected) << "case " << i;
}

// Calls command_word directly, so it needs neither the fixture nor compiled items. Words count
// from 0 and are split at blanks outside quotes; the quotes themselves are removed, while a
// doubled quote leaves one behind, which turns c""d into c"d.
TEST(CommandWords, QuotesAndSeparators) {
    const char* line = "prog.exe  \"a b\"  c\"\"d";
    struct Case {
        int32_t n;
        std::string expected;
    } cases[] = {{0, "prog.exe"}, {1, "a b"}, {2, "c\"d"}, {3, ""}, {-1, ""}};
    for (const Case& c : cases) {
        // The word is kept in a local so that its characters are still there when they are copied
        // with their length.
        TextString w = command_word(line, c.n);
        EXPECT_EQ(std::string(w.chars(), w.length()), c.expected) << c.n;
    }
    // Quotes may open and close inside a word: a"b c"d is the single word "ab cd", and the blank
    // after it starts word 1. Backslashes are ordinary characters, so a quoted path keeps them.
    // Leading blanks and tabs do not make an empty first word.
    struct More {
        const char* line;
        int32_t n;
        std::string expected;
    } more[] = {
        {"  \t lead", 0, "lead"},
        {"\"C:\\Program Files\\x.exe\" -v", 0, "C:\\Program Files\\x.exe"},
        {"\"C:\\Program Files\\x.exe\" -v", 1, "-v"},
        {"a\"b c\"d e", 0, "ab cd"},
        {"a\"b c\"d e", 1, "e"},
        {"x \"\"\"\"", 1, "\"\""}, // two pairs leave two
        {"", 0, ""},
        {"one\"two three", 1, ""}, // an open quote runs to the end
    };
    for (const More& c : more) {
        TextString w = command_word(c.line, c.n);
        EXPECT_EQ(std::string(w.chars(), w.length()), c.expected) << c.line << " " << c.n;
    }
}

} // namespace
} // namespace kuvix::test

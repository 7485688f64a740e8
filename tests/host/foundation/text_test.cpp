#include "foundation/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/language_state.h"
#include "foundation/text_helpers.h"

using namespace kuvix;

namespace {

std::string str(const TextString& t) {
    return std::string(t.chars(), static_cast<size_t>(t.length()));
}

TEST(TextConstruction, FromCharsAndChar) {
    EXPECT_EQ(str(text_from_chars("abc")), "abc");
    EXPECT_EQ(str(text_from_chars("abcdef", 3)), "abc");
    EXPECT_EQ(str(text_from_chars("abc", -1)), "abc");
    EXPECT_TRUE(text_from_chars(nullptr, 5).empty());
    EXPECT_EQ(text_from_chars("", 0).record(), text_empty().record());
    EXPECT_EQ(str(text_from_char('x')), "x");
    EXPECT_EQ(text_from_char(0).record(), text_empty().record());
    TextString embedded = text_from_chars("a\0b", 3);
    EXPECT_EQ(embedded.length(), 3);
    EXPECT_EQ(embedded.at(2), 'b');
    EXPECT_EQ(embedded.chars()[3], 0);
    EXPECT_EQ(text_from_chars("new").text_number(), -1);
}

TEST(TextConstruction, RecordLayout) {
    TextString t = text_from_chars("hello");
    const auto* words = reinterpret_cast<const int32_t*>(t.record());
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 5);
    EXPECT_EQ(words[2], -1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(words + 3)), "hello");
    // length + 13 bytes: 5 + 13 = 18 fits the 32-byte class.
    EXPECT_EQ(memory_block_size(t.record()), 32u);
}

TEST(TextConstruction, WideRoundTripWithTheCodePage) {
    const char16_t wide[] = {u'A', 0x00e9, 0x20ac, u'z', 0};
    TextString t = text_from_wide(wide);
    ASSERT_EQ(t.length(), 4);
    EXPECT_EQ(static_cast<unsigned char>(t.at(1)), 0xe9);
    EXPECT_EQ(static_cast<unsigned char>(t.at(2)), 0x80); // euro sign in 1252
    char16_t back[8] = {};
    ASSERT_EQ(t.wide_length(), 4);
    EXPECT_EQ(t.to_wide(back, 8), 4);
    EXPECT_EQ(std::u16string(back, 4), std::u16string(wide, 4));
    EXPECT_TRUE(text_from_wide(nullptr).empty());
}

TEST(TextSharing, CopiesShareOneRecord) {
    TextString a = text_from_chars("shared");
    TextString b = a;
    EXPECT_EQ(a.record(), b.record());
    EXPECT_EQ(a.reference_count(), 2);
    {
        TextString c(b);
        EXPECT_EQ(a.reference_count(), 3);
    }
    EXPECT_EQ(a.reference_count(), 2);
}

TEST(TextSharing, SelfAssignmentKeepsTheText) {
    TextString a = text_from_chars("alone");
    const TextString& same = a;
    a = same;
    EXPECT_EQ(a.reference_count(), 1);
    EXPECT_EQ(str(a), "alone");
    text_assign(a, a);
    EXPECT_EQ(str(a), "alone");
    a = std::move(a);
    EXPECT_EQ(str(a), "alone");
}

TEST(TextSharing, AssignmentDropsTheOldRecord) {
    TextString a = text_from_chars("one");
    TextString b = text_from_chars("two");
    TextString keep_b = b;
    text_assign(a, b);
    EXPECT_EQ(str(a), "two");
    EXPECT_EQ(b.reference_count(), 3);
    text_release(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.reference_count(), 2);
}

TEST(TextSharing, AppendingChangesOnlyTheAppendingHolder) {
    TextString a = text_from_chars("base");
    TextString b = a;
    b.append('!');
    EXPECT_EQ(str(a), "base");
    EXPECT_EQ(str(b), "base!");
    EXPECT_EQ(a.reference_count(), 1);
    EXPECT_EQ(b.reference_count(), 1);
    TextString c = a;
    c.to_upper();
    EXPECT_EQ(str(a), "base");
    EXPECT_EQ(str(c), "BASE");
}

TEST(TextSharing, EmptyTextIsSharedAndNeverChanged) {
    TextString a;
    TextString b = text_empty();
    EXPECT_EQ(a.record(), b.record());
    a.append("x");
    EXPECT_EQ(str(a), "x");
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(text_empty().chars()[0], 0);
}

TEST(TextNumbers, KeptByCopyingLostOnChange) {
    TextString loaded = text_numbered("Hello", 5, 7);
    EXPECT_EQ(loaded.text_number(), 7);
    TextString copy = loaded;
    EXPECT_EQ(copy.text_number(), 7);
    copy.append('!');
    EXPECT_EQ(copy.text_number(), -1);
    EXPECT_EQ(loaded.text_number(), 7);
    // Changing a unique text also drops its number.
    loaded.erase(0, 1);
    EXPECT_EQ(loaded.text_number(), -1);
    TextString other = text_numbered("abc", 3, 2);
    other.to_lower();
    EXPECT_EQ(other.text_number(), -1);
    // Derived texts are new texts.
    TextString source = text_numbered("abc", 3, 4);
    EXPECT_EQ((source + "d").text_number(), -1);
    EXPECT_EQ(source.middle(1, 1).text_number(), -1);
}

TEST(TextQueries, EqualityAndSearch) {
    EXPECT_FALSE(text_from_chars("abc") == text_from_chars("ABC"));
    EXPECT_TRUE(text_from_chars("abc") == text_from_chars("abc"));
    EXPECT_FALSE(text_from_chars("ab") == text_from_chars("abc"));
    EXPECT_TRUE(text_empty() == text_from_chars(""));
    TextString t = text_from_chars("abcabc");
    EXPECT_EQ(t.find('c'), 2);
    EXPECT_EQ(t.find_last('a'), 3);
    EXPECT_EQ(t.find('z'), -1);
    EXPECT_EQ(t.find_last('z'), -1);
    EXPECT_EQ(t.find(text_from_chars("ca")), 2);
    EXPECT_EQ(t.find(text_from_chars("bc")), 1);
    EXPECT_EQ(t.find(text_from_chars("abd")), -1);
    EXPECT_EQ(t.find(text_from_chars("abcabcx")), -1);
    EXPECT_EQ(t.find(text_empty()), 0);
    EXPECT_EQ(t.at(-1), 0);
    EXPECT_EQ(t.at(6), 0);
    EXPECT_EQ(t.at(5), 'c');
}

TEST(TextQueries, LineCountAndLines) {
    struct Case {
        const char* text;
        int32_t lines;
    };
    const Case cases[] = {{"", 0},     {"a", 1},        {"a\r\n", 1}, {"a\r\nb", 2},
                          {"\r\n", 1}, {"\r\n\r\n", 2}, {"a\rb\n", 1}};
    for (const Case& c : cases) EXPECT_EQ(text_from_chars(c.text).line_count(), c.lines) << c.text;

    TextString t = text_from_chars("ab\r\ncd");
    EXPECT_EQ(str(t.line(0)), "ab");
    EXPECT_EQ(str(t.line(1)), "cd");
    EXPECT_EQ(str(t.line(2)), "");
    EXPECT_EQ(str(t.line(-3)), "ab");
    EXPECT_EQ(str(text_from_chars("ab\r\n").line(1)), "");
    EXPECT_EQ(str(text_from_chars("\r\nx\r\n").line(1)), "x");
    EXPECT_EQ(str(text_from_chars("\r\nx\r\n").line(0)), "");
}

TEST(TextDerived, ClampedPositions) {
    TextString t = text_from_chars("abcdef");
    struct Case {
        TextString result;
        const char* expected;
    };
    const Case cases[] = {
        {t.left(-1), ""},
        {t.left(0), ""},
        {t.left(2), "ab"},
        {t.left(99), "abcdef"},
        {t.right(-1), ""},
        {t.right(2), "ef"},
        {t.right(99), "abcdef"},
        {t.middle(2, 3), "cde"},
        {t.middle(4, 99), "ef"},
        {t.middle(7, 2), ""},
        {t.middle(6, 1), ""},
        {t.middle(-2, 2), "ab"},
        {t.middle(1, -1), ""},
        {t + text_from_chars("gh"), "abcdefgh"},
        {t + "x", "abcdefx"},
        {'>' + t, ">abcdef"},
        {t + '<', "abcdef<"},
        {t + static_cast<const char*>(nullptr), "abcdef"},
        {text_empty() + text_empty(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.result), c.expected);
    EXPECT_EQ(t.left(99).record(), t.record()); // the whole text is shared, not copied
}

TEST(TextChanges, AppendForms) {
    TextString t;
    t.append('a');
    t.append("bc");
    t.append(text_from_chars("de"));
    t.append("fgh", 1);
    t.append("ignored", -4);
    t.append(static_cast<const char*>(nullptr));
    EXPECT_EQ(str(t), "abcdef");
    EXPECT_EQ(t.chars()[6], 0);
    // Growth many times over, across the classes and into the heap.
    std::string expected = "abcdef";
    for (int i = 0; i < 6000; ++i) {
        char c = static_cast<char>('a' + i % 26);
        t.append(c);
        expected += c;
    }
    EXPECT_EQ(str(t), expected);
    EXPECT_EQ(t.chars()[t.length()], 0);
}

TEST(TextChanges, AppendToItself) {
    TextString t = text_from_chars("0123456789abcdefghijk"); // 21 + 13 = 34 bytes: the 64 class
    t.append(t);
    EXPECT_EQ(str(t), "0123456789abcdefghijk0123456789abcdefghijk");
    t.append(t.chars() + 10, 11); // bytes of its own record, which moves while it grows
    EXPECT_EQ(str(t), "0123456789abcdefghijk0123456789abcdefghijkabcdefghijk");
    EXPECT_EQ(t.reference_count(), 1);
}

TEST(TextChanges, SetLengthEraseTrim) {
    TextString t = text_from_chars("abcdef");
    t.set_length(3);
    EXPECT_EQ(str(t), "abc");
    EXPECT_EQ(t.chars()[3], 0);
    t.set_length(-2);
    EXPECT_TRUE(t.empty());
    t.set_length(10);
    EXPECT_EQ(t.length(), 10);
    EXPECT_EQ(t.chars()[10], 0);

    struct EraseCase {
        int32_t position, count;
        const char* expected;
    };
    const EraseCase erases[] = {{1, 2, "adef"},   {-1, 2, "cdef"},   {4, 99, "abcd"},
                                {6, 1, "abcdef"}, {2, -3, "abcdef"}, {0, 6, ""}};
    for (const EraseCase& c : erases) {
        TextString e = text_from_chars("abcdef");
        TextString shared = e;
        e.erase(c.position, c.count);
        EXPECT_EQ(str(e), c.expected) << c.position << "," << c.count;
        EXPECT_EQ(str(shared), "abcdef");
    }

    TextString padded = text_from_chars(" \t\x01x y \x01\t ");
    TextString left = padded;
    left.trim_left();
    EXPECT_EQ(str(left), "x y \x01\t ");
    TextString right = padded;
    right.trim_right();
    EXPECT_EQ(str(right), " \t\x01x y");
    TextString zeros = text_from_chars("\0a\0\0", 4);
    zeros.trim_left(); // code 0 is not leading white space
    EXPECT_EQ(zeros.length(), 4);
    zeros.trim_right(); // but trailing zeros go
    EXPECT_EQ(str(zeros), std::string("\0a", 2));
}

TEST(TextChanges, CaseAndDigits) {
    TextString t = text_from_chars("Mixed Case 123 \xe9\xc9");
    TextString upper = t;
    upper.to_upper();
    EXPECT_EQ(str(upper), "MIXED CASE 123 \xc9\xc9");
    TextString lower = t;
    lower.to_lower();
    EXPECT_EQ(str(lower), "mixed case 123 \xe9\xe9");

    struct DigitCase {
        int32_t value;
        const char* two;
        const char* four;
    };
    const DigitCase digits[] = {{0, "00", "0000"},    {7, "07", "0007"},  {99, "99", "0099"},
                                {100, "99", "0100"},  {-5, "00", "0000"}, {2024, "99", "2024"},
                                {12345, "99", "9999"}};
    for (const DigitCase& d : digits) {
        TextString two = text_from_chars("x");
        two.append_two_digits(d.value);
        EXPECT_EQ(str(two), std::string("x") + d.two) << d.value;
        TextString four;
        four.append_four_digits(d.value);
        EXPECT_EQ(str(four), d.four) << d.value;
    }
}

TEST(TextHelpers, FileNameCharactersAreRemoved) {
    TextString t = text_from_chars("a\"b*c/d<e>f?g|h\x1fi:j\\k.txt");
    TextString shared = t;
    text_remove_file_name_chars(t);
    EXPECT_EQ(str(t), "abcdefghi:j\\k.txt");
    EXPECT_EQ(shared.length(), 25);
    TextString clean = text_from_chars("clean.txt");
    const TextRecord* before = clean.record();
    text_remove_file_name_chars(clean);
    EXPECT_EQ(clean.record(), before);
}

TEST(TextHelpers, TempFileNameAndDirectory) {
    TextString name = text_temp_file_name();
    ASSERT_FALSE(name.empty());
    int32_t slash = name.find_last('/');
    EXPECT_EQ(str(name.middle(slash + 1, 3)), "KUV");
    std::remove(name.chars());
    EXPECT_FALSE(text_current_directory().empty());
}

} // namespace

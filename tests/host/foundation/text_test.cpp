/*
 * Checks the counted text type: building, sharing, searching, cutting, changing and the length
 * limit. Copies share one record, and a change through one holder must leave the others as they
 * were, so many tests compare record addresses and reference counts as well as characters. A text
 * may also carry a number, which copying keeps and changing resets to -1. The limit tests run in
 * child processes, because passing the limit ends the program.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/language_state.h"
#include "foundation/text_helpers.h"

using namespace kuvix;

namespace {

// Copies by length and not up to the first zero, so texts with embedded zeros are compared in
// full.
std::string str(const TextString& t) {
    return std::string(t.chars(), static_cast<size_t>(t.length()));
}

TEST(TextConstruction, FromCharsAndChar) {
    EXPECT_EQ(str(text_from_chars("abc")), "abc");
    EXPECT_EQ(str(text_from_chars("abcdef", 3)), "abc");
    // A length of -1 means up to the terminating zero.
    EXPECT_EQ(str(text_from_chars("abc", -1)), "abc");
    EXPECT_TRUE(text_from_chars(nullptr, 5).empty());
    // Empty results use the one shared empty record, which is why addresses are compared here and
    // not only lengths.
    EXPECT_EQ(text_from_chars("", 0).record(), text_empty().record());
    EXPECT_EQ(str(text_from_char('x')), "x");
    EXPECT_EQ(text_from_char(0).record(), text_empty().record());
    // With a length given, the zero in the middle is kept as a character, and a terminator still
    // follows the last one.
    TextString embedded = text_from_chars("a\0b", 3);
    EXPECT_EQ(embedded.length(), 3);
    EXPECT_EQ(embedded.at(2), 'b');
    EXPECT_EQ(embedded.chars()[3], 0);
    EXPECT_EQ(text_from_chars("new").text_number(), -1);
}

TEST(TextConstruction, RecordLayout) {
    TextString t = text_from_chars("hello");
    // The record starts with three 32-bit words: reference count, length and text number. The
    // characters follow at byte 12, so header and terminator together make the 13 bytes added to
    // the length below.
    const auto* words = reinterpret_cast<const int32_t*>(t.record());
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 5);
    EXPECT_EQ(words[2], -1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(words + 3)), "hello");
    // length + 13 bytes: 5 + 13 = 18 fits the 32-byte class.
    EXPECT_EQ(memory_block_size(t.record()), 32u);
}

TEST(TextConstruction, WideRoundTripWithTheCodePage) {
    // Each of the four characters becomes one byte in the code page, so both lengths are 4. The
    // euro sign shows a real mapping, since its byte 0x80 is not the low byte of 0x20ac.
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
    // The only reference is being replaced by itself: releasing first would free the record before
    // it is taken again.
    a = same;
    EXPECT_EQ(a.reference_count(), 1);
    EXPECT_EQ(str(a), "alone");
    text_assign(a, a);
    EXPECT_EQ(str(a), "alone");
    TextString& moved = a; // the same variable, moved into itself
    // A move that empties its source after taking the record would lose the text here, as source
    // and target are one variable.
    a = std::move(moved);
    EXPECT_EQ(str(a), "alone");
}

TEST(TextSharing, AssignmentDropsTheOldRecord) {
    TextString a = text_from_chars("one");
    TextString b = text_from_chars("two");
    TextString keep_b = b;
    text_assign(a, b);
    EXPECT_EQ(str(a), "two");
    // The three holders are b, keep_b and a. Releasing a makes it an empty text and leaves the
    // record to the other two.
    EXPECT_EQ(b.reference_count(), 3);
    text_release(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.reference_count(), 2);
}

TEST(TextSharing, AppendingChangesOnlyTheAppendingHolder) {
    TextString a = text_from_chars("base");
    TextString b = a;
    // The record has two holders, so b must get its own copy before the character is added. Each
    // record then has a single holder, as the counts below show.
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
    // Every empty text points to the same record, so writing into it would change all of them; the
    // append has to move a to a new record.
    a.append("x");
    EXPECT_EQ(str(a), "x");
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(text_empty().chars()[0], 0);
}

TEST(TextNumbers, KeptByCopyingLostOnChange) {
    TextString loaded = text_numbered("Hello", 5, 7);
    EXPECT_EQ(loaded.text_number(), 7);
    // The number is part of the record, so a copy that shares the record has it too.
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
    // The first "ca" starts at index 2, across the two halves of the text.
    EXPECT_EQ(t.find(text_from_chars("ca")), 2);
    EXPECT_EQ(t.find(text_from_chars("bc")), 1);
    EXPECT_EQ(t.find(text_from_chars("abd")), -1);
    // A needle longer than the text is not found, while an empty one is found at 0.
    EXPECT_EQ(t.find(text_from_chars("abcabcx")), -1);
    EXPECT_EQ(t.find(text_empty()), 0);
    EXPECT_EQ(t.at(-1), 0);
    // Index 6 is just past the last character; positions outside the text give 0 on both sides.
    EXPECT_EQ(t.at(6), 0);
    EXPECT_EQ(t.at(5), 'c');
}

// The linear search against a plain scan: small alphabets make the periodic needles and the near misses
// that the two-way search treats specially; needles of 32 characters and more also skip by the last one.
TEST(TextQueries, SearchAgreesWithAPlainScan) {
    uint32_t seed = 12345;
    // A fixed seed makes each run repeat the same cases, so a failure can be reproduced. The
    // result comes from the upper bits because the low bits of such a generator repeat after short
    // periods. The argument n must not be zero.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // The third alphabet has bytes above 0x7f, which are negative where char is signed and would
    // upset a search that uses them as table indices without a cast.
    const char* alphabets[] = {"ab", "abc", "a\x80\xff", "abcdefghij"};
    for (int round = 0; round < 30000; ++round) {
        // The alphabet changes with period 4 and the periodic case with period 3, so every
        // alphabet meets both kinds of needle.
        const char* alphabet = alphabets[round % 4];
        uint32_t letters = static_cast<uint32_t>(std::strlen(alphabet));
        std::string needle, unit, hay;
        bool periodic = round % 3 == 0;
        if (periodic) {
            // A periodic needle: a short pattern repeated, perhaps with one letter changed, in a haystack
            // of the same pattern with letters changed here and there.
            for (uint32_t k = 1 + next(4); k > 0; --k) unit += alphabet[next(letters)];
            // Lengths run from 2 to 61, on both sides of the 32 characters at which the search
            // starts to skip.
            uint32_t length = 2 + next(60);
            while (needle.size() < length) needle += unit;
            needle.resize(length); // a period that need not divide the length
            if (next(2)) needle[next(static_cast<uint32_t>(needle.size()))] = alphabet[next(letters)];
            for (uint32_t k = next(100); k > 0; --k) hay += unit;
            // The test for an empty haystack comes before next, which would otherwise divide by
            // zero.
            for (uint32_t k = next(6); k > 0 && !hay.empty(); --k)
                hay[next(static_cast<uint32_t>(hay.size()))] = alphabet[next(letters)];
        } else {
            // Odd rounds give needles of 2 to 71 characters and even ones 2 to 9, so both long and
            // short searches are covered.
            for (uint32_t k = 2 + next(round % 2 ? 70 : 8); k > 0; --k) needle += alphabet[next(letters)];
            for (uint32_t k = next(300); k > 0; --k) {
                // About one piece in four is a prefix of the needle, from nothing up to the whole
                // of it, which makes many matches that break off late.
                if (next(4) == 0)
                    hay += needle.substr(0, next(static_cast<uint32_t>(needle.size()) + 1));
                else
                    hay += alphabet[next(letters)];
            }
        }
        // Random haystacks seldom contain a long needle, so about a third of the rounds end with
        // one and are sure to have a match.
        if (next(3) == 0) hay += needle;
        // The standard search gives the first match; its npos stands for the -1 of find.
        size_t expected = hay.find(needle);
        TextString h = text_from_chars(hay.data(), static_cast<ptrdiff_t>(hay.size()));
        TextString n = text_from_chars(needle.data(), static_cast<ptrdiff_t>(needle.size()));
        ASSERT_EQ(h.find(n), expected == std::string::npos ? -1 : static_cast<int32_t>(expected))
            << "needle \"" << needle << "\" in \"" << hay << "\"";
    }
}

// The inputs that make a plain scan quadratic, found where a plain scan finds them.
TEST(TextQueries, SearchOfLongPeriodicNeedles) {
    struct Case {
        std::string hay, needle;
        int32_t expected;
    };
    // With 200000 letters and a needle of 5000 letters and a b, a plain scan compares about 5000
    // characters at each of some 195000 starts, close to a billion steps.
    const std::string as(200000, 'a');
    std::string x; // period 2, which does not divide its 33 characters
    for (int i = 0; i < 16; ++i) x += "ab";
    x += "a";
    // The expected index is that of the first match. Where a b stands between two runs of a, it is
    // at 3000 in the text and at 2000 in the needle, so the match starts at 1000.
    const Case cases[] = {
        // A window whose right part matched, then one whose last character does not: the next match
        // starts just past the first window.
        {"c" + x.substr(1) + x, x, 33},
        {as + "b", std::string(5000, 'a') + "b", 200000 - 5000},
        {as, std::string(5000, 'a') + "b", -1},
        {as, "b" + std::string(40, 'a'), -1},
        {"x" + as, as, 1},
        {std::string(3000, 'a') + "ba" + std::string(3000, 'a'),
         std::string(2000, 'a') + "b" + std::string(2000, 'a'), 1000},
        {"abababababababac", "abababac", 8},
        {"aabaabaabaabaaab", "aabaaab", 9},
        {"zzz\xff\xfe\x01", "\xfe\x01", 4},
    };
    for (const Case& c : cases) {
        TextString h = text_from_chars(c.hay.data(), static_cast<ptrdiff_t>(c.hay.size()));
        TextString n = text_from_chars(c.needle.data(), static_cast<ptrdiff_t>(c.needle.size()));
        EXPECT_EQ(h.find(n), c.expected) << c.needle.size() << " in " << c.hay.size();
    }
}

// Only the pair \r\n ends a line, so "a\rb\n" is one line. A pair at the very end does not open
// another line: "a\r\n" has one and "a\r\nb" two.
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
    // A line past the last gives an empty text, and a negative number gives the first line.
    EXPECT_EQ(str(t.line(2)), "");
    EXPECT_EQ(str(t.line(-3)), "ab");
    EXPECT_EQ(str(text_from_chars("ab\r\n").line(1)), "");
    EXPECT_EQ(str(text_from_chars("\r\nx\r\n").line(1)), "x");
    EXPECT_EQ(str(text_from_chars("\r\nx\r\n").line(0)), "");
}

// Positions outside the text are brought into range and do not fail. A negative start moves to 0
// without shortening the count, so middle(-2, 2) gives "ab" and not an empty text.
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
    // A negative length adds nothing here, whereas text_from_chars reads -1 as the whole string. A
    // null pointer adds nothing either.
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

// A text of its own grows by half as much again when it outgrows its block: appending one character a
// time to 100000 changes its block a few dozen times, not once per 256 characters.
TEST(TextChanges, AppendingToATextOfItsOwnLeavesRoomToSpare) {
    TextString t;
    int resized = 0;
    // Starting from 0 makes the first append count as a change of block.
    size_t block = 0;
    for (int i = 0; i < 100000; ++i) {
        t.append(static_cast<char>('a' + i % 26));
        size_t now = memory_block_size(t.record());
        if (now != block) ++resized;
        block = now;
    }
    // Growing by half each time, the step from 4096 to 100000 bytes takes about eight blocks, and
    // the size classes below add at most a handful more, so 40 leaves a margin.
    EXPECT_LE(resized, 40);
    EXPECT_EQ(t.length(), 100000);
    EXPECT_EQ(t.at(99999), static_cast<char>('a' + 99999 % 26));
    // Cut back far below its block: the text gives the rest back.
    t.set_length(10);
    EXPECT_LT(memory_block_size(t.record()), 1000u);
    EXPECT_EQ(str(t), "abcdefghij");
}

// Lengths beyond the limit are never wrapped: they take the out-of-memory path.
TEST(TextLimits, LengthsBeyondTheLimitRunOutOfMemory) {
    // The limit itself is still allowed, and a negative length counts as 0.
    EXPECT_EQ(text_checked_length(TEXT_LENGTH_LIMIT), TEXT_LENGTH_LIMIT);
    EXPECT_EQ(text_checked_length(-5), 0);
    const char* message = "\\[Insufficient Memory\\]";
    // EXPECT_EXIT runs the statement in a child process, so the exit with code 253 does not end
    // the test run. The sum is made in 64 bits because the limit plus one may not fit the 32-bit
    // length.
    EXPECT_EXIT(text_with_length(int64_t(TEXT_LENGTH_LIMIT) + 1), ::testing::ExitedWithCode(253), message);
    // Cut to 32 bits this length would be 0 and the call would quietly empty the text, so the
    // check has to come before any narrowing.
    EXPECT_EXIT(text_from_chars("x").set_length(int64_t(1) << 32), ::testing::ExitedWithCode(253), message);
    // Half the limit and one more, twice: the sum passes the limit in each way of joining.
    EXPECT_EXIT(
        {
            TextString half = text_with_length(TEXT_LENGTH_LIMIT / 2 + 1);
            TextString joined = half + half;
        },
        ::testing::ExitedWithCode(253), message);
    // Here the sum is formed by append on a text that shares its record with the one being added,
    // not by the + operator.
    EXPECT_EXIT(
        {
            TextString half = text_with_length(TEXT_LENGTH_LIMIT / 2 + 1);
            TextString other = half;
            other.append(half);
        },
        ::testing::ExitedWithCode(253), message);
}

TEST(TextChanges, AppendToItself) {
    TextString t = text_from_chars("0123456789abcdefghijk"); // 21 + 13 = 34 bytes: the 64 class
    // Source and target are the same text, so the number of characters to add must be fixed before
    // the length changes. The result needs 42 + 13 = 55 bytes and still fits the 64-byte class;
    // the next append needs 53 + 13 = 66 and does not.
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
    // A negative length is taken as 0.
    t.set_length(-2);
    EXPECT_TRUE(t.empty());
    // Lengthening an empty text must leave the shared empty record alone. Only the new length and
    // the terminator are checked, not the ten characters between.
    t.set_length(10);
    EXPECT_EQ(t.length(), 10);
    EXPECT_EQ(t.chars()[10], 0);

    struct EraseCase {
        int32_t position, count;
        const char* expected;
    };
    // A negative position becomes 0 with the count unchanged, so {-1, 2} removes "ab". A count
    // past the end stops at the end, and a negative one removes nothing.
    const EraseCase erases[] = {{1, 2, "adef"},   {-1, 2, "cdef"},   {4, 99, "abcd"},
                                {6, 1, "abcdef"}, {2, -3, "abcdef"}, {0, 6, ""}};
    for (const EraseCase& c : erases) {
        TextString e = text_from_chars("abcdef");
        // The second holder makes the erase work on a copy; the check at the end of the loop shows
        // that the original is untouched.
        TextString shared = e;
        e.erase(c.position, c.count);
        EXPECT_EQ(str(e), c.expected) << c.position << "," << c.count;
        EXPECT_EQ(str(shared), "abcdef");
    }

    // Code 1 is trimmed like a blank or a tab on both sides, while the space between x and y
    // stays.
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
    // In code page 1252 the bytes 0xe9 and 0xc9 are the small and capital form of one letter, so
    // each conversion makes the last two characters equal. Digits and spaces do not change.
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
    // Values are held to the range the digits can show and are not cut to their last digits: 100
    // in two digits gives "99" and not "00", and -5 gives zeros.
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
    // Eight characters are removed, the control character 0x1f among them, which takes the length
    // from 25 to 17. The colon and the backslash stay, although the forward slash goes.
    TextString t = text_from_chars("a\"b*c/d<e>f?g|h\x1fi:j\\k.txt");
    TextString shared = t;
    text_remove_file_name_chars(t);
    EXPECT_EQ(str(t), "abcdefghi:j\\k.txt");
    EXPECT_EQ(shared.length(), 25);
    TextString clean = text_from_chars("clean.txt");
    // With nothing to remove the text must keep its record, so a name that needs no change costs
    // no copy.
    const TextRecord* before = clean.record();
    text_remove_file_name_chars(clean);
    EXPECT_EQ(clean.record(), before);
}

TEST(TextHelpers, TempFileNameAndDirectory) {
    TextString name = text_temp_file_name();
    ASSERT_FALSE(name.empty());
    // If the name has no slash, find_last gives -1 and the three characters are taken from
    // position 0.
    int32_t slash = name.find_last('/');
    EXPECT_EQ(str(name.middle(slash + 1, 3)), "KUV");
    // Makes sure that no file of that name stays behind after the test.
    std::remove(name.chars());
    EXPECT_FALSE(text_current_directory().empty());
}

} // namespace

/*
 * Cuts blocks out of a text by line and column, picks words from a command line and writes
 * hexadecimal digits. For a block, the two positions are first put in order, then turned into
 * character offsets by skipping CR LF pairs and stepping along the line reached, and the range
 * between them is cut out. Lines, columns and words count from 0.
 */
#include "library/text_parts.h"

#include <climits>

namespace kuvix {

namespace {

// Position just after `lines` CR LF pairs from `from`, or the end of the text when there are fewer.
int32_t skip_lines(const char* s, int32_t length, int32_t from, int32_t lines) {
    int32_t i = from;
    while (lines > 0 && i < length) {
        // Only a full CR LF pair ends a line; a lone CR or LF is passed over as an ordinary
        // character.
        if (s[i] == '\r' && i + 1 < length && s[i + 1] == '\n') {
            i += 2;
            --lines;
        } else {
            ++i;
        }
    }
    return lines > 0 ? length : i;
}

// Moves up to `columns` characters along the line from `from`, never past its CR LF.
int32_t move_along_line(const char* s, int32_t length, int32_t from, int32_t columns) {
    int32_t i = from;
    while (columns > 0 && i < length && !(s[i] == '\r' && i + 1 < length && s[i + 1] == '\n')) {
        ++i;
        --columns;
    }
    return i;
}

// The largest integer sorts behind every other position and sends the walks above to the end of
// the text or line.
int32_t infinite_if_negative(int32_t v) {
    return v < 0 ? INT32_MAX : v;
}

} // namespace

TextString text_block(const TextString& text, int32_t line1, int32_t column1, int32_t line2,
                      int32_t column2) {
    // Must be noted before the conversion below, which removes the negative values.
    bool to_end = line2 < 0 && column2 < 0;
    line1 = infinite_if_negative(line1);
    column1 = infinite_if_negative(column1);
    line2 = infinite_if_negative(line2);
    column2 = infinite_if_negative(column2);
    if (line2 < line1 || (line2 == line1 && column2 < column1)) {
        int32_t l = line1, c = column1;
        line1 = line2;
        column1 = column2;
        line2 = l;
        column2 = c;
    }
    if (!to_end && line1 == line2 && column1 == column2) return TextString();
    const char* s = text.chars();
    int32_t length = text.length();
    int32_t start = move_along_line(s, length, skip_lines(s, length, 0, line1), column1);
    // The end is searched from start, not from 0, so only the differences are walked. In "ab", CR
    // LF, "cdef", the block (0, 1) to (1, 2) has start 1; skipping one line end leads to 4 and two
    // columns to 6, which cuts "b", CR LF, "cd".
    int32_t end;
    if (to_end)
        end = length;
    else if (line2 == line1)
        end = move_along_line(s, length, start, column2 - column1);
    else
        end = move_along_line(s, length, skip_lines(s, length, start, line2 - line1), column2);
    if (start == 0 && end == length) return text;
    return text.middle(start, end - start);
}

TextString command_word(const char* line, int32_t n) {
    if (n < 0 || line == nullptr) return TextString();
    // Codes above 127 would be negative where char is signed and would then end a word by mistake.
    auto u = [&](int32_t i) { return static_cast<unsigned char>(line[i]); };
    int32_t i = 0;
    for (int32_t word = 0;; ++word) {
        while (u(i) >= 1 && u(i) <= 32) ++i;
        if (u(i) == 0) return TextString();
        int32_t start = i;
        bool quoted = false;
        // A quote toggles the state, so blanks inside quotes stay in the word; an unclosed quote
        // runs on to the terminating zero.
        while (u(i) != 0 && (quoted || u(i) > 32)) {
            if (line[i] == '"') quoted = !quoted;
            ++i;
        }
        if (word < n) continue;
        // Double quotes go; a pair of them leaves one.
        TextString out = text_with_length(i - start);
        // The raw word's length is enough room, as removing quotes only shortens it; set_length
        // then trims the text. The raw word "a""b" with its quotes becomes a"b.
        char* d = out.data();
        int32_t k = 0;
        for (int32_t j = start; j < i; ++j) {
            if (line[j] != '"')
                d[k++] = line[j];
            else if (j + 1 < i && line[j + 1] == '"') {
                d[k++] = '"';
                ++j;
            }
        }
        out.set_length(k);
        return out;
    }
}

TextString hex_text(uint32_t value) {
    static const char DIGITS[] = "0123456789ABCDEF";
    TextString out = text_with_length(8);
    char* d = out.data();
    // Fills from the right, four bits at a time, and always writes all eight places: 31 gives
    // 0000001F.
    for (int k = 7; k >= 0; --k, value >>= 4) d[k] = DIGITS[value & 15];
    return out;
}

} // namespace kuvix

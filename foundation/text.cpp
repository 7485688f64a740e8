#include "foundation/text.h"

#include <cstring>

#include "foundation/language_state.h"
#include "platform/text_system.h"

namespace kuvix {

EmptyTextRecord text_empty_record = {{0x40000000, 0, -1}, {0, 0, 0, 0}};

namespace {

constexpr int32_t RECORD_EXTRA = static_cast<int32_t>(sizeof(TextRecord)) + 1;

// length is checked (at most TEXT_LENGTH_LIMIT), so its block size fits every build's sizes.
TextRecord* new_record(int32_t length) {
    auto* r = static_cast<TextRecord*>(memory_alloc(ptrdiff_t(length) + RECORD_EXTRA));
    r->count = 1;
    r->length = length;
    r->text_number = -1;
    text_record_chars(r)[length] = 0;
    return r;
}

TextString from_bytes(const char* chars, int64_t count) {
    if (count <= 0) return TextString();
    TextRecord* r = new_record(text_checked_length(count));
    std::memcpy(text_record_chars(r), chars, static_cast<size_t>(count));
    return TextString::adopt(r);
}

inline int32_t clamp_count(int32_t count, int32_t limit) {
    return count < 0 ? 0 : count > limit ? limit : count;
}

TextString join(const char* a, int32_t a_length, const char* b, int64_t b_length) {
    int32_t length = text_checked_length(a_length + b_length);
    if (length == 0) return TextString();
    TextRecord* r = new_record(length);
    std::memcpy(text_record_chars(r), a, static_cast<size_t>(a_length));
    std::memcpy(text_record_chars(r) + a_length, b, static_cast<size_t>(b_length));
    return TextString::adopt(r);
}

} // namespace

int32_t text_checked_length(int64_t length) {
    if (length > TEXT_LENGTH_LIMIT) out_of_memory();
    return length < 0 ? 0 : static_cast<int32_t>(length);
}

TextString text_empty() {
    return TextString();
}

TextString text_from_chars(const char* chars, ptrdiff_t count) {
    if (!chars) return TextString();
    if (count < 0) count = static_cast<ptrdiff_t>(std::strlen(chars));
    return from_bytes(chars, count);
}

TextString text_numbered(const char* chars, ptrdiff_t count, int32_t text_number) {
    TextString text = text_with_length(count);
    std::memcpy(text.data(), chars, static_cast<size_t>(text.length()));
    const_cast<TextRecord*>(text.record())->text_number = text_number;
    return text;
}

TextString text_from_char(char c) {
    return c ? from_bytes(&c, 1) : TextString();
}

TextString text_from_wide(const char16_t* chars, ptrdiff_t count) {
    if (!chars) return TextString();
    if (count < 0) {
        count = 0;
        while (chars[count]) ++count;
    }
    if (count == 0) return TextString();
    // One conversion call takes at most INT32_MAX units, each giving at least half a character.
    if (count > INT32_MAX) out_of_memory();
    uint32_t code_page = language_state.code_page;
    int n = platform::wide_to_multibyte(code_page, chars, static_cast<int>(count), nullptr, 0);
    if (n <= 0) return TextString();
    TextRecord* r = new_record(text_checked_length(n));
    int written =
        platform::wide_to_multibyte(code_page, chars, static_cast<int>(count), text_record_chars(r), n);
    r->length = written > 0 ? written : 0;
    text_record_chars(r)[r->length] = 0;
    return TextString::adopt(r);
}

TextString text_with_length(int64_t length) {
    return TextString::adopt(new_record(text_checked_length(length)));
}

// Queries.

bool TextString::operator==(const TextString& other) const {
    if (record_ == other.record_) return true;
    return record_->length == other.record_->length &&
           std::memcmp(chars(), other.chars(), static_cast<size_t>(record_->length)) == 0;
}

int32_t TextString::find(char c) const {
    const void* hit = std::memchr(chars(), c, static_cast<size_t>(length()));
    return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - chars()) : -1;
}

int32_t TextString::find_last(char c) const {
    const char* s = chars();
    for (int32_t i = length() - 1; i >= 0; --i)
        if (s[i] == c) return i;
    return -1;
}

namespace {

// The two-way search (Crochemore and Perrin): the needle is cut at a critical position into a left and
// a right part; the right part is matched forwards, then the left part backwards, and the shifts that
// follow a mismatch never let a character of the haystack be compared more than a few times. Linear in
// the haystack and the needle, constant space.
using Byte = unsigned char;

// The start of the maximal suffix of x[0..m) under the byte order (reversed: under its opposite), minus
// one, and that suffix's period.
int32_t maximal_suffix(const Byte* x, int32_t m, bool reversed, int32_t& period) {
    int32_t start = -1, j = 0, k = 1;
    period = 1;
    while (j + k < m) {
        Byte a = x[j + k], b = x[start + k];
        if (a == b) {
            if (k == period) {
                j += period;
                k = 1;
            } else {
                ++k;
            }
        } else if ((a < b) != reversed) {
            j += k;
            k = 1;
            period = j - start;
        } else {
            start = j;
            j = start + 1;
            k = period = 1;
        }
    }
    return start;
}

// Needles of at least this many characters also skip by the haystack character under the needle's
// last one, which makes a search of ordinary text sublinear.
constexpr int32_t SHIFT_TABLE_NEEDLE = 32;

template <bool SHIFTS> int32_t two_way(const Byte* y, int32_t n, const Byte* x, int32_t m) {
    int32_t p, q;
    int32_t i = maximal_suffix(x, m, false, p);
    int32_t j = maximal_suffix(x, m, true, q);
    int32_t split = i > j ? i : j; // the left part is x[0..split]
    int32_t period = i > j ? p : q;
    int32_t shift[SHIFTS ? 256 : 1];
    if constexpr (SHIFTS) {
        for (int32_t c = 0; c < 256; ++c) shift[c] = m;
        for (int32_t k = 0; k < m; ++k) shift[x[k]] = m - k - 1;
    }
    // The last compared position of the right part: with SHIFTS its last character is matched already.
    int32_t right_end = SHIFTS ? m - 1 : m;
    if (std::memcmp(x, x + period, static_cast<size_t>(split + 1)) == 0) {
        // The needle is periodic: after a full match of the right part the next window keeps the
        // overlap with the period, which is not compared again (memory).
        int32_t memory = -1;
        for (int32_t at = 0; at <= n - m;) {
            if constexpr (SHIFTS) {
                int32_t s = shift[y[at + m - 1]];
                if (s > 0) {
                    // In a periodic needle the bytes matched under memory rule out a match before the
                    // mismatch.
                    if (memory >= 0 && s < period) s = m - period;
                    memory = -1;
                    at += s;
                    continue;
                }
            }
            int32_t k = (split > memory ? split : memory) + 1;
            while (k < right_end && x[k] == y[at + k]) ++k;
            if (k >= right_end) {
                k = split;
                while (k > memory && x[k] == y[at + k]) --k;
                if (k <= memory) return at;
                at += period;
                memory = m - period - 1;
            } else {
                at += k - split;
                memory = -1;
            }
        }
        return -1;
    }
    period = (split + 1 > m - split - 1 ? split + 1 : m - split - 1) + 1;
    for (int32_t at = 0; at <= n - m;) {
        if constexpr (SHIFTS) {
            int32_t s = shift[y[at + m - 1]];
            if (s > 0) {
                at += s;
                continue;
            }
        }
        int32_t k = split + 1;
        while (k < right_end && x[k] == y[at + k]) ++k;
        if (k >= right_end) {
            k = split;
            while (k >= 0 && x[k] == y[at + k]) --k;
            if (k < 0) return at;
            at += period;
        } else {
            at += k - split;
        }
    }
    return -1;
}

} // namespace

int32_t TextString::find(const TextString& needle) const {
    int32_t m = needle.length(), n = length();
    if (m == 0) return 0;
    if (m > n) return -1;
    if (m == 1) return find(needle.chars()[0]);
    const auto* y = reinterpret_cast<const Byte*>(chars());
    const auto* x = reinterpret_cast<const Byte*>(needle.chars());
    return m < SHIFT_TABLE_NEEDLE ? two_way<false>(y, n, x, m) : two_way<true>(y, n, x, m);
}

int32_t TextString::line_count() const {
    int32_t n = length();
    if (n == 0) return 0;
    const char* s = chars();
    int32_t pairs = 0;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (s[i] == '\r' && s[i + 1] == '\n') {
            ++pairs;
            ++i;
        }
    bool ends_with_pair = n >= 2 && s[n - 2] == '\r' && s[n - 1] == '\n';
    return pairs + (ends_with_pair ? 0 : 1);
}

int32_t TextString::wide_length() const {
    if (empty()) return 0;
    return platform::multibyte_to_wide(language_state.code_page, chars(), length(), nullptr, 0);
}

int32_t TextString::to_wide(char16_t* target, int32_t capacity) const {
    if (empty() || capacity <= 0) return 0;
    return platform::multibyte_to_wide(language_state.code_page, chars(), length(), target, capacity);
}

// Derived texts.

TextString TextString::left(int32_t count) const {
    count = clamp_count(count, length());
    if (count == length()) return *this;
    return from_bytes(chars(), count);
}

TextString TextString::right(int32_t count) const {
    count = clamp_count(count, length());
    if (count == length()) return *this;
    return from_bytes(chars() + length() - count, count);
}

TextString TextString::middle(int32_t start, int32_t count) const {
    start = clamp_count(start, length());
    count = clamp_count(count, length() - start);
    if (count == length()) return *this;
    return from_bytes(chars() + start, count);
}

TextString TextString::line(int32_t n) const {
    if (n < 0) n = 0;
    const char* s = chars();
    int32_t end = length();
    int32_t start = 0;
    for (; n > 0; --n) {
        int32_t i = start;
        while (i + 1 < end && !(s[i] == '\r' && s[i + 1] == '\n')) ++i;
        if (i + 1 >= end) return TextString();
        start = i + 2;
    }
    int32_t stop = start;
    while (stop + 1 < end && !(s[stop] == '\r' && s[stop + 1] == '\n')) ++stop;
    if (stop + 1 >= end) stop = end;
    return from_bytes(s + start, stop - start);
}

TextString operator+(const TextString& a, const TextString& b) {
    return join(a.chars(), a.length(), b.chars(), b.length());
}

TextString operator+(const TextString& a, const char* b) {
    return join(a.chars(), a.length(), b ? b : "", b ? static_cast<int64_t>(std::strlen(b)) : 0);
}

TextString operator+(char a, const TextString& b) {
    return a ? join(&a, 1, b.chars(), b.length()) : b;
}

TextString operator+(const TextString& a, char b) {
    return b ? join(a.chars(), a.length(), &b, 1) : a;
}

// Changes in place.

void TextString::make_unique() {
    if (record_->count <= 1) return;
    TextRecord* r = new_record(record_->length);
    std::memcpy(text_record_chars(r), chars(), static_cast<size_t>(record_->length));
    drop(record_);
    record_ = r;
}

void TextString::reshape(int32_t new_length) {
    new_length = text_checked_length(new_length);
    if (record_->count > 1) {
        TextRecord* r = new_record(new_length);
        int32_t kept = new_length < record_->length ? new_length : record_->length;
        std::memcpy(text_record_chars(r), chars(), static_cast<size_t>(kept));
        drop(record_);
        record_ = r;
    } else {
        // A text of its own keeps its block while the new length fits and does not leave most of it
        // unused; it grows by half as much again, so that appending in a loop copies every character
        // a bounded number of times.
        int64_t needed = int64_t(new_length) + RECORD_EXTRA;
        int64_t room = static_cast<int64_t>(memory_block_size(record_));
        if (needed > room) {
            int64_t grown = needed + new_length / 2;
            int64_t most = int64_t(TEXT_LENGTH_LIMIT) + RECORD_EXTRA;
            record_ = static_cast<TextRecord*>(
                memory_resize(record_, static_cast<ptrdiff_t>(grown < most ? grown : most)));
        } else if (needed < room / 4) {
            record_ = static_cast<TextRecord*>(memory_resize(record_, static_cast<ptrdiff_t>(needed)));
        }
        record_->length = new_length;
        record_->text_number = -1;
    }
    data()[new_length] = 0;
}

void TextString::append(char c) {
    append(&c, 1);
}

void TextString::append(const TextString& text) {
    if (text.record_ == record_) {
        // Appending a text to itself: the extra holder keeps the source alive while the record grows.
        TextString source(text);
        append(source.chars(), source.length());
        return;
    }
    append(text.chars(), text.length());
}

void TextString::append(const char* chars) {
    append(chars, chars ? text_checked_length(static_cast<int64_t>(std::strlen(chars))) : 0);
}

void TextString::append(const char* source, int32_t count) {
    if (count < 0) count = 0;
    int32_t old_length = length();
    int32_t new_length = text_checked_length(int64_t(old_length) + count);
    const char* own = this->chars();
    if (count > 0 && source >= own && source <= own + old_length) {
        // The bytes come from this very text, which may move while it grows.
        TextString keep(*this);
        reshape(new_length);
        std::memcpy(data() + old_length, keep.chars() + (source - own), static_cast<size_t>(count));
        return;
    }
    reshape(new_length);
    if (count > 0) std::memcpy(data() + old_length, source, static_cast<size_t>(count));
}

void TextString::set_length(int64_t new_length) {
    reshape(text_checked_length(new_length));
}

void TextString::erase(int32_t position, int32_t count) {
    int32_t n = length();
    position = clamp_count(position, n);
    count = clamp_count(count, n - position);
    make_unique();
    record_->text_number = -1;
    if (count == 0) return;
    char* s = data();
    std::memmove(s + position, s + position + count, static_cast<size_t>(n - position - count + 1));
    record_->length = n - count;
}

void TextString::to_upper() {
    make_unique();
    record_->text_number = -1;
    platform::chars_to_upper(language_state.code_page, data(), length());
}

void TextString::to_lower() {
    make_unique();
    record_->text_number = -1;
    platform::chars_to_lower(language_state.code_page, data(), length());
}

void TextString::trim_left() {
    const auto* s = reinterpret_cast<const unsigned char*>(chars());
    int32_t n = 0;
    while (n < length() && s[n] >= 1 && s[n] <= 32) ++n;
    erase(0, n);
}

void TextString::trim_right() {
    const auto* s = reinterpret_cast<const unsigned char*>(chars());
    int32_t n = length();
    while (n > 0 && s[n - 1] <= 32) --n;
    erase(n, length() - n);
}

void TextString::append_two_digits(int32_t value) {
    value = value < 0 ? 0 : value > 99 ? 99 : value;
    char digits[2] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    append(digits, 2);
}

void TextString::append_four_digits(int32_t value) {
    value = value < 0 ? 0 : value > 9999 ? 9999 : value;
    append_two_digits(value / 100);
    append_two_digits(value % 100);
}

} // namespace kuvix

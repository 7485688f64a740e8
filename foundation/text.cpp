#include "foundation/text.h"

#include <cstring>

#include "foundation/language_state.h"
#include "platform/text_system.h"

namespace kuvix {

EmptyTextRecord text_empty_record = {{0x40000000, 0, -1}, {0, 0, 0, 0}};

namespace {

constexpr int32_t RECORD_EXTRA = static_cast<int32_t>(sizeof(TextRecord)) + 1;

TextRecord* new_record(int32_t length) {
    auto* r = static_cast<TextRecord*>(memory_alloc(length + RECORD_EXTRA));
    r->count = 1;
    r->length = length;
    r->text_number = -1;
    text_record_chars(r)[length] = 0;
    return r;
}

TextString from_bytes(const char* chars, int32_t count) {
    if (count <= 0) return TextString();
    TextRecord* r = new_record(count);
    std::memcpy(text_record_chars(r), chars, static_cast<size_t>(count));
    return TextString::adopt(r);
}

inline int32_t clamp_count(int32_t count, int32_t limit) {
    return count < 0 ? 0 : count > limit ? limit : count;
}

TextString join(const char* a, int32_t a_length, const char* b, int32_t b_length) {
    int32_t length = a_length + b_length;
    if (length == 0) return TextString();
    TextRecord* r = new_record(length);
    std::memcpy(text_record_chars(r), a, static_cast<size_t>(a_length));
    std::memcpy(text_record_chars(r) + a_length, b, static_cast<size_t>(b_length));
    return TextString::adopt(r);
}

} // namespace

TextString text_empty() {
    return TextString();
}

TextString text_from_chars(const char* chars, ptrdiff_t count) {
    if (!chars) return TextString();
    if (count < 0) count = static_cast<ptrdiff_t>(std::strlen(chars));
    return from_bytes(chars, static_cast<int32_t>(count));
}

TextString text_numbered(const char* chars, int32_t count, int32_t text_number) {
    TextString text = text_with_length(count < 0 ? 0 : count);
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
    uint32_t code_page = language_state.code_page;
    int n = platform::wide_to_multibyte(code_page, chars, static_cast<int>(count), nullptr, 0);
    if (n <= 0) return TextString();
    TextRecord* r = new_record(n);
    int written =
        platform::wide_to_multibyte(code_page, chars, static_cast<int>(count), text_record_chars(r), n);
    r->length = written > 0 ? written : 0;
    text_record_chars(r)[r->length] = 0;
    return TextString::adopt(r);
}

TextString text_with_length(int32_t length) {
    if (length < 0) length = 0;
    return TextString::adopt(new_record(length));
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

int32_t TextString::find(const TextString& needle) const {
    int32_t n = needle.length();
    if (n == 0) return 0;
    const char* h = chars();
    const char* w = needle.chars();
    for (int32_t i = 0; i <= length() - n; ++i)
        if (h[i] == w[0] && std::memcmp(h + i + 1, w + 1, static_cast<size_t>(n - 1)) == 0) return i;
    return -1;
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
    return join(a.chars(), a.length(), b ? b : "", b ? static_cast<int32_t>(std::strlen(b)) : 0);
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
    if (record_->count > 1) {
        TextRecord* r = new_record(new_length);
        int32_t kept = new_length < record_->length ? new_length : record_->length;
        std::memcpy(text_record_chars(r), chars(), static_cast<size_t>(kept));
        drop(record_);
        record_ = r;
    } else {
        record_ = static_cast<TextRecord*>(memory_resize(record_, new_length + RECORD_EXTRA));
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
    append(chars, chars ? static_cast<int32_t>(std::strlen(chars)) : 0);
}

void TextString::append(const char* source, int32_t count) {
    if (count < 0) count = 0;
    int32_t old_length = length();
    const char* own = this->chars();
    if (count > 0 && source >= own && source <= own + old_length) {
        // The bytes come from this very text, which may move while it grows.
        TextString keep(*this);
        reshape(old_length + count);
        std::memcpy(data() + old_length, keep.chars() + (source - own), static_cast<size_t>(count));
        return;
    }
    reshape(old_length + count);
    if (count > 0) std::memcpy(data() + old_length, source, static_cast<size_t>(count));
}

void TextString::set_length(int32_t new_length) {
    reshape(new_length < 0 ? 0 : new_length);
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

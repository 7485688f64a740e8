// TextString: a shared, reference-counted 8-bit text. Copying is one pointer copy and one increment; a
// record shared by several holders is copied before one of them changes it (copy on write).
// Characters are in the current language's code page; a terminating zero always follows them.
// Main thread only: the counts are plain integers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/memory.h"

namespace kuvix {

// The most characters a text holds. Every length computed from other lengths is checked against it:
// a longer text takes the out-of-memory path (message, exit 253) on every build.
constexpr int32_t TEXT_LENGTH_LIMIT = 0x3FFFFFFF;
// The length itself (0 for a negative one), or the out-of-memory path beyond the limit.
int32_t text_checked_length(int64_t length);

// The record: allocated with at least length + 13 bytes (header, characters, terminator). A record that
// grew in place may have room for more: appending to a text of its own grows it by half as much again.
struct TextRecord {
    int32_t count;       // holders
    int32_t length;      // characters, without the terminator
    int32_t text_number; // item of the program's text table it was read from; -1 once created or changed here
};
static_assert(sizeof(TextRecord) == 12);

inline char* text_record_chars(TextRecord* r) {
    return reinterpret_cast<char*>(r + 1);
}
inline const char* text_record_chars(const TextRecord* r) {
    return reinterpret_cast<const char*>(r + 1);
}

// The empty text shared by every empty value; its count starts so high that it never drops to zero.
struct EmptyTextRecord {
    TextRecord header;
    char terminator[4];
};
extern EmptyTextRecord text_empty_record;

class TextString {
  public:
    TextString() noexcept : record_(&text_empty_record.header) { ++record_->count; }
    TextString(const TextString& other) noexcept : record_(other.record_) { ++record_->count; }
    TextString(TextString&& other) noexcept : record_(other.record_) {
        other.record_ = &text_empty_record.header;
        ++other.record_->count;
    }
    ~TextString() { drop(record_); }

    // The new reference is taken before the old one is dropped: assigning a text to itself is safe.
    TextString& operator=(const TextString& other) noexcept {
        TextRecord* r = other.record_;
        ++r->count;
        drop(record_);
        record_ = r;
        return *this;
    }
    TextString& operator=(TextString&& other) noexcept {
        TextRecord* r = record_;
        record_ = other.record_;
        other.record_ = r;
        return *this;
    }

    // Takes over one reference of a record.
    static TextString adopt(TextRecord* record) noexcept { return TextString(record); }

    int32_t length() const { return record_->length; }
    bool empty() const { return record_->length == 0; }
    const char* chars() const { return text_record_chars(record_); }
    int32_t text_number() const { return record_->text_number; }
    int32_t reference_count() const { return record_->count; }
    const TextRecord* record() const { return record_; }
    // The character at a position, 0 outside the text.
    char at(int32_t position) const {
        return static_cast<uint32_t>(position) < static_cast<uint32_t>(record_->length) ? chars()[position]
                                                                                        : 0;
    }

    bool operator==(const TextString& other) const;
    bool operator!=(const TextString& other) const { return !(*this == other); }
    // Positions, -1 when absent; an empty needle is found at 0. Texts are searched in linear time.
    int32_t find(char c) const;
    int32_t find_last(char c) const;
    int32_t find(const TextString& needle) const;
    // CR LF pairs, plus one when the text is not empty and does not end with CR LF.
    int32_t line_count() const;
    // UTF-16 in the current code page: wide_length units; to_wide writes at most capacity of them.
    int32_t wide_length() const;
    int32_t to_wide(char16_t* target, int32_t capacity) const;

    // New texts; positions and counts are clamped to the text.
    TextString left(int32_t count) const;
    TextString right(int32_t count) const;
    TextString middle(int32_t start, int32_t count) const;
    // Line n counted from 0 (lines end with CR LF); a negative n reads line 0, one beyond the last is empty.
    TextString line(int32_t n) const;

    // Changes in place: each one makes the text unique and sets its text number to -1.
    void make_unique();
    // Writable characters of a unique text (make_unique first).
    char* data() { return text_record_chars(record_); }
    void append(char c);
    void append(const TextString& text);
    void append(const char* chars);
    void append(const char* chars, int32_t count);
    // New characters are undefined; the terminator is written.
    void set_length(int64_t length);
    void erase(int32_t position, int32_t count);
    void to_upper();
    void to_lower();
    // Leading codes 1 to 32; trailing codes 0 to 32.
    void trim_left();
    void trim_right();
    // Two digits of 0 to 99, four digits of 0 to 9999 (values are clamped into the range).
    void append_two_digits(int32_t value);
    void append_four_digits(int32_t value);

  private:
    explicit TextString(TextRecord* record) noexcept : record_(record) {}
    static void drop(TextRecord* r) {
        if (--r->count == 0) memory_free(r);
    }
    // Makes the text unique with room for length characters (checked), keeping the first min(old, new)
    // ones. A text of its own grows in place, with room to spare.
    void reshape(int32_t length);

    TextRecord* record_;
};

// Construction; each result owns one reference.
TextString text_empty();
// A null pointer gives the empty text; a negative count measures the zero-terminated string.
TextString text_from_chars(const char* chars, ptrdiff_t count = -1);
// A text carrying a text number (texts read from the program image).
TextString text_numbered(const char* chars, ptrdiff_t count, int32_t text_number);
// c = 0 gives the empty text.
TextString text_from_char(char c);
// Converted with the current code page; a negative count measures the zero-terminated string.
TextString text_from_wide(const char16_t* chars, ptrdiff_t count = -1);
// A unique text of length characters (undefined, terminator written) to be filled through data().
TextString text_with_length(int64_t length);

inline void text_assign(TextString& target, const TextString& source) {
    target = source;
}
inline void text_release(TextString& text) {
    text = TextString();
}
inline void text_make_unique(TextString& text) {
    text.make_unique();
}

TextString operator+(const TextString& a, const TextString& b);
TextString operator+(const TextString& a, const char* b);
TextString operator+(char a, const TextString& b);
TextString operator+(const TextString& a, char b);

} // namespace kuvix

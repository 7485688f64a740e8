/*
 * Moves text between TextString and the platform layer, and strips characters from file names.
 * Window text passes through a temporary char16_t buffer that is freed before returning, while the
 * current directory and temporary file name share one fetch routine that asks again with a larger
 * buffer when the first is too small. A read that yields nothing gives an empty TextString.
 */
#include "foundation/text_helpers.h"

#include "foundation/memory.h"
#include "platform/text_system.h"

namespace kuvix {

namespace {

// Fetches a system string that reports its full length when the buffer is too small.
template <class Get> TextString system_text(Get get) {
    char local[264];
    int length = get(local, static_cast<int>(sizeof local));
    if (length <= 0) return TextString();
    if (length < static_cast<int>(sizeof local)) return text_from_chars(local, length);
    TextString text = text_with_length(length);
    int again = get(text.data(), length + 1);
    // A value that grew between the two calls no longer fits and gives an empty text; a shorter
    // one, say 299 after a reported 300, is cut to 299 below.
    if (again <= 0 || again > length) return TextString();
    text.set_length(again);
    return text;
}

bool is_file_name_char(unsigned char c) {
    return c >= 32 && c != '"' && c != '*' && c != '/' && c != '<' && c != '>' && c != '?' && c != '|';
}

} // namespace

TextString text_of_window(void* window) {
    int length = platform::window_text_length(window);
    if (length <= 0) return TextString();
    auto* wide = static_cast<char16_t*>(memory_alloc(memory_array_size(int64_t(length) + 1, 2)));
    int read = platform::get_window_text(window, wide, length);
    TextString text = text_from_wide(wide, read > 0 ? read : 0);
    memory_free(wide);
    return text;
}

void text_set_window(void* window, const TextString& text) {
    int32_t length = text.wide_length();
    auto* wide = static_cast<char16_t*>(memory_alloc(memory_array_size(int64_t(length) + 1, 2)));
    int32_t written = text.to_wide(wide, length);
    // When the conversion yields nothing, the terminator goes to index 0 and the window gets an
    // empty text.
    wide[written > 0 ? written : 0] = 0;
    platform::set_window_text(window, wide);
    memory_free(wide);
}

TextString text_current_directory() {
    return system_text(platform::current_directory);
}

TextString text_temp_file_name() {
    return system_text(platform::temp_file_name);
}

void text_remove_file_name_chars(TextString& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.chars());
    int32_t n = text.length();
    int32_t first_bad = 0;
    while (first_bad < n && is_file_name_char(s[first_bad])) ++first_bad;
    if (first_bad == n) return;
    text.make_unique();
    char* d = text.data();
    // For a?b*c, first_bad is 1; b and c then move down to indices 1 and 2, leaving length 3.
    int32_t kept = first_bad;
    for (int32_t i = first_bad; i < n; ++i)
        if (is_file_name_char(static_cast<unsigned char>(d[i]))) d[kept++] = d[i];
    text.set_length(kept);
}

} // namespace kuvix

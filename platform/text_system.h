// System services for texts: code pages, character classes, window texts, directories.
#pragma once

#include <cstdint>

namespace kuvix::platform {

// Conversions between 8-bit characters of a code page and UTF-16. count < 0 measures a zero-terminated
// source. With capacity 0 nothing is written and the length of the result is returned; otherwise at most
// capacity units are written and their number returned. No terminator is added.
int multibyte_to_wide(uint32_t code_page, const char* source, int count, char16_t* target, int capacity);
int wide_to_multibyte(uint32_t code_page, const char16_t* source, int count, char* target, int capacity);

// Upper and lower case in place, by the system's character classes of the code page.
void chars_to_upper(uint32_t code_page, char* chars, int count);
void chars_to_lower(uint32_t code_page, char* chars, int count);

// Text of a window or control, in UTF-16. window_text_length gives the number of units; get_window_text
// writes at most capacity units and a terminator (target holds capacity + 1) and returns their number.
int window_text_length(void* window);
int get_window_text(void* window, char16_t* target, int capacity);
void set_window_text(void* window, const char16_t* text);

// The current directory and a new temporary file (created empty in the system's temporary directory,
// name prefix "KUV"), in the system's 8-bit file-name characters. Both return the length of the name;
// when it does not fit (length >= capacity) nothing usable is written. 0 means failure.
int current_directory(char* target, int capacity);
int temp_file_name(char* target, int capacity);

// The names of the installed font families in the system's 8-bit characters (a name may come more
// than once, for each of its character sets).
using FontFamilyFn = void (*)(const char* name, void* context);
void font_families(FontFamilyFn found, void* context);

} // namespace kuvix::platform

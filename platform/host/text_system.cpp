// Host version: code page 1252 (other code pages are read as Latin-1), case by the Latin letters of 1252,
// window texts kept by the stand-in controls, POSIX directories.
#include "platform/text_system.h"
#include "platform/host_controls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace kuvix::platform {

namespace {

// UTF-16 of the bytes 0x80 to 0x9f in code page 1252 (0 where the code page has no character).
constexpr char16_t CP1252_HIGH[32] = {0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                      0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017d, 0,
                                      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                      0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

char16_t to_wide(uint32_t code_page, unsigned char c) {
    if (code_page == 1252 && c >= 0x80 && c < 0xa0 && CP1252_HIGH[c - 0x80]) return CP1252_HIGH[c - 0x80];
    return c;
}

char to_byte(uint32_t code_page, char16_t w) {
    if (code_page == 1252) {
        for (int i = 0; i < 32; ++i)
            if (CP1252_HIGH[i] == w && w) return static_cast<char>(0x80 + i);
        if (w >= 0x80 && w < 0xa0) return '?';
    }
    return w < 0x100 ? static_cast<char>(w) : '?';
}

unsigned char upper(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xe0 && c <= 0xfe && c != 0xf7)) return c - 0x20;
    if (c == 0x9a || c == 0x9c || c == 0x9e) return c - 0x10;
    if (c == 0xff) return 0x9f;
    return c;
}

unsigned char lower(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7)) return c + 0x20;
    if (c == 0x8a || c == 0x8c || c == 0x8e) return c + 0x10;
    if (c == 0x9f) return 0xff;
    return c;
}

} // namespace

int multibyte_to_wide(uint32_t code_page, const char* source, int count, char16_t* target, int capacity) {
    if (count < 0) count = static_cast<int>(std::strlen(source));
    if (capacity == 0) return count;
    int n = count < capacity ? count : capacity;
    for (int i = 0; i < n; ++i) target[i] = to_wide(code_page, static_cast<unsigned char>(source[i]));
    return n;
}

int wide_to_multibyte(uint32_t code_page, const char16_t* source, int count, char* target, int capacity) {
    if (count < 0) {
        count = 0;
        while (source[count]) ++count;
    }
    if (capacity == 0) return count;
    int n = count < capacity ? count : capacity;
    for (int i = 0; i < n; ++i) target[i] = to_byte(code_page, source[i]);
    return n;
}

void chars_to_upper(uint32_t, char* chars, int count) {
    for (int i = 0; i < count; ++i) chars[i] = static_cast<char>(upper(static_cast<unsigned char>(chars[i])));
}

void chars_to_lower(uint32_t, char* chars, int count) {
    for (int i = 0; i < count; ++i) chars[i] = static_cast<char>(lower(static_cast<unsigned char>(chars[i])));
}

// Window texts are the stand-in controls' (Latin-1 units).
int window_text_length(void* window) {
    return host_control_text_length(window);
}

int get_window_text(void* window, char16_t* target, int capacity) {
    return host_control_text_wide(window, target, capacity);
}

void set_window_text(void* window, const char16_t* text) {
    host_set_control_text_wide(window, text);
}

int current_directory(char* target, int capacity) {
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) return 0;
    int length = static_cast<int>(std::strlen(buffer));
    if (length < capacity) std::memcpy(target, buffer, length + 1);
    return length;
}

int temp_file_name(char* target, int capacity) {
    const char* directory = std::getenv("TMPDIR");
    char name[4096];
    int length =
        std::snprintf(name, sizeof name, "%s/KUVXXXXXX", directory && *directory ? directory : "/tmp");
    if (length <= 0 || length >= static_cast<int>(sizeof name)) return 0;
    int file = mkstemp(name);
    if (file < 0) return 0;
    close(file);
    if (length < capacity) std::memcpy(target, name, length + 1);
    return length;
}

} // namespace kuvix::platform

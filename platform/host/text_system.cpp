// Host version: code pages 1252 and 437 (other code pages are read as Latin-1), case by the Latin letters
// of 1252, window texts kept by the stand-in controls, POSIX directories, three font families.
#include "platform/text_system.h"
#include "platform/host_controls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace kuvix::platform {

namespace {

// UTF-16 of the bytes 0x80 to 0x9f in code page 1252 (0 where the code page has no character).
constexpr char16_t CP1252_HIGH[32] = {0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                      0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017d, 0,
                                      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                      0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

// UTF-16 of the bytes 0x80 to 0xff in code page 437, the console's.
constexpr char16_t CP437_HIGH[128] = {
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee,
    0x00ec, 0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9, 0x00ff, 0x00d6,
    0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192, 0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa,
    0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514,
    0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c,
    0x2588, 0x2584, 0x258c, 0x2590, 0x2580, 0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4,
    0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229, 0x2261, 0x00b1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00f7, 0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0};

// Takes an unsigned char so that bytes from 0x80 up do not turn negative and index before the
// tables.
char16_t to_wide(uint32_t code_page, unsigned char c) {
    if (code_page == 437 && c >= 0x80) return CP437_HIGH[c - 0x80];
    // A byte without a character in 1252 falls through and keeps its number, so 0x81 becomes
    // U+0081.
    if (code_page == 1252 && c >= 0x80 && c < 0xa0 && CP1252_HIGH[c - 0x80]) return CP1252_HIGH[c - 0x80];
    return c;
}

// Searches the tables backwards: U+20AC is entry 0 of the 1252 table, so it becomes 0x80. What the
// code page cannot express becomes a question mark.
char to_byte(uint32_t code_page, char16_t w) {
    if (code_page == 437) {
        if (w < 0x80) return static_cast<char>(w);
        for (int i = 0; i < 128; ++i)
            if (CP437_HIGH[i] == w) return static_cast<char>(0x80 + i);
        return '?';
    }
    if (code_page == 1252) {
        // The test of w keeps a zero character from matching the table's empty entries.
        for (int i = 0; i < 32; ++i)
            if (CP1252_HIGH[i] == w && w) return static_cast<char>(0x80 + i);
        // These bytes mean other characters in 1252, so the units of the same number have no byte.
        // 0x81 therefore does not survive a round trip through to_wide.
        if (w >= 0x80 && w < 0xa0) return '?';
    }
    return w < 0x100 ? static_cast<char>(w) : '?';
}

// Accented letters lie 0x20 apart like the plain ones; 0xf7 is the division sign and stays. The
// sharp s, 0xdf, has no capital in 1252 and stays too.
unsigned char upper(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xe0 && c <= 0xfe && c != 0xf7)) return c - 0x20;
    // The letters in the 0x80 to 0x9f block are only 0x10 apart: 0x9a becomes 0x8a.
    if (c == 0x9a || c == 0x9c || c == 0x9e) return c - 0x10;
    // The capital of this letter lies far from it, outside both patterns.
    if (c == 0xff) return 0x9f;
    return c;
}

// Mirror of upper, leaving out the multiplication sign 0xd7.
unsigned char lower(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7)) return c + 0x20;
    if (c == 0x8a || c == 0x8c || c == 0x8e) return c + 0x10;
    if (c == 0x9f) return 0xff;
    return c;
}

} // namespace

// A negative count means up to the terminating zero, which is neither counted nor converted.
// Capacity 0 asks for the length needed. Otherwise the text is cut at capacity and no zero is
// added, so the caller terminates it.
int multibyte_to_wide(uint32_t code_page, const char* source, int count, char16_t* target, int capacity) {
    if (count < 0) count = static_cast<int>(std::strlen(source));
    if (capacity == 0) return count;
    int n = count < capacity ? count : capacity;
    for (int i = 0; i < n; ++i) target[i] = to_wide(code_page, static_cast<unsigned char>(source[i]));
    return n;
}

// Same rules as multibyte_to_wide. One unit gives one byte in each code page here, so the length
// needed is simply the count.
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

// Works in place and by 1252 for whatever code page is passed. The length cannot change, as each
// letter is one byte in both cases.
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

// Returns the full length even when the path does not fit; the target is then untouched. A result
// of capacity or more tells the caller to try again with a larger buffer, and 0 means failure.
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
    // This creates the file, which reserves the name; it stays on disk, empty, for the caller to
    // use and remove.
    int file = mkstemp(name);
    if (file < 0) return 0;
    close(file);
    // As in current_directory, a name that does not fit is not copied and only its length is
    // returned.
    if (length < capacity) std::memcpy(target, name, length + 1);
    return length;
}

void font_families(FontFamilyFn found, void* context) {
    // One name comes twice, so the callback has to cope with duplicates.
    for (const char* name : {"Arial", "Courier New", "Arial"}) found(name, context);
}

} // namespace kuvix::platform

/*
 * Converts text between code pages and UTF-16, changes its case, and passes window titles, the
 * current directory, temporary file names and font families to and from the system. Wide text
 * crosses the interface as char16_t and is cast to the system's wchar_t, which has the same 16
 * bits here. Results are mostly lengths without a terminator, and callers supply the buffers.
 */
#include "platform/text_system.h"

#include <cstring>
#include <windows.h>

namespace kuvix::platform {

// A negative count means a terminated source. The terminator is not converted, so the result has
// none either. A capacity of 0 only asks for the needed length.
int multibyte_to_wide(uint32_t code_page, const char* source, int count, char16_t* target, int capacity) {
    if (count < 0) count = static_cast<int>(std::strlen(source));
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (count == 0) return 0;
    return MultiByteToWideChar(code_page, 0, source, count, reinterpret_cast<wchar_t*>(target), capacity);
}

int wide_to_multibyte(uint32_t code_page, const char16_t* source, int count, char* target, int capacity) {
    if (count < 0) count = static_cast<int>(lstrlenW(reinterpret_cast<const wchar_t*>(source)));
    if (count == 0) return 0;
    // The last two arguments stay null because the system refuses them for some code pages, UTF-8
    // among them.
    return WideCharToMultiByte(code_page, 0, reinterpret_cast<const wchar_t*>(source), count, target,
                               capacity, nullptr, nullptr);
}

namespace {

// Case mapping through UTF-16, so that the code page of the texts decides, not the system's; when the
// round trip would change the number of bytes, the system's 8-bit mapping is used instead.
void change_case(uint32_t code_page, char* chars, int count, bool upper) {
    if (count <= 0) return;
    wchar_t local[256];
    wchar_t* wide = local;
    int wide_count = MultiByteToWideChar(code_page, 0, chars, count, nullptr, 0);
    // Up to 256 units fit the local array; longer text goes to the heap. If that allocation fails,
    // the 8-bit mapping below takes over.
    if (wide_count > 256)
        wide = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, wide_count * sizeof(wchar_t)));
    bool done = false;
    if (wide && wide_count > 0 &&
        MultiByteToWideChar(code_page, 0, chars, count, wide, wide_count) == wide_count) {
        if (upper)
            CharUpperBuffW(wide, wide_count);
        else
            CharLowerBuffW(wide, wide_count);
        // The size is measured before anything is written, because the text is changed in place:
        // 10 bytes whose new form needs 11 would overrun. chars is still unchanged when the
        // fallback runs.
        if (WideCharToMultiByte(code_page, 0, wide, wide_count, nullptr, 0, nullptr, nullptr) == count) {
            WideCharToMultiByte(code_page, 0, wide, wide_count, chars, count, nullptr, nullptr);
            done = true;
        }
    }
    if (wide && wide != local) HeapFree(GetProcessHeap(), 0, wide);
    if (done) return;
    if (upper)
        CharUpperBuffA(chars, count);
    else
        CharLowerBuffA(chars, count);
}

} // namespace

void chars_to_upper(uint32_t code_page, char* chars, int count) {
    change_case(code_page, chars, count, true);
}

void chars_to_lower(uint32_t code_page, char* chars, int count) {
    change_case(code_page, chars, count, false);
}

int window_text_length(void* window) {
    return GetWindowTextLengthW(static_cast<HWND>(window));
}

// capacity counts characters without the terminator: for 10, target must hold 11. With 0 or less,
// target is left untouched.
int get_window_text(void* window, char16_t* target, int capacity) {
    if (capacity <= 0) return 0;
    // The system counts the terminator in the capacity; the caller's buffer has room for it.
    return GetWindowTextW(static_cast<HWND>(window), reinterpret_cast<wchar_t*>(target), capacity + 1);
}

void set_window_text(void* window, const char16_t* text) {
    SetWindowTextW(static_cast<HWND>(window), reinterpret_cast<const wchar_t*>(text));
}

// A result below capacity means that target holds the path. For a path of 7 characters, a capacity
// of 8 gives 7, while a capacity of 7 gives 8, the size to provide. A failure gives 0.
int current_directory(char* target, int capacity) {
    DWORD length = GetCurrentDirectoryA(capacity > 0 ? capacity : 0, target);
    // A too small buffer gives the size with the terminator.
    if (length >= static_cast<DWORD>(capacity)) return length > 0 ? static_cast<int>(length) : 0;
    return static_cast<int>(length);
}

// Returns the name's length, or 0 on failure. target is filled only when the length is below
// capacity, so the caller has to compare the two.
int temp_file_name(char* target, int capacity) {
    char directory[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof directory, directory);
    if (length == 0 || length > MAX_PATH) return 0;
    // With 0 as the number, the system picks an unused name and also creates the empty file, which
    // is then the caller's to delete.
    if (GetTempFileNameA(directory, "KUV", 0, name) == 0) return 0;
    int name_length = lstrlenA(name);
    if (name_length < capacity) std::memcpy(target, name, name_length + 1);
    return name_length;
}

namespace {
// Carries the caller's function and context through the single LPARAM that the enumeration passes
// on.
struct FamilyWalk {
    FontFamilyFn found;
    void* context;
};
int CALLBACK on_family(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM walk) {
    const FamilyWalk& w = *reinterpret_cast<const FamilyWalk*>(walk);
    w.found(font->lfFaceName, w.context);
    // A nonzero result keeps the enumeration going; 0 would stop it after this font.
    return 1;
}
} // namespace

// found is called during this call, so walk can live on the stack. A family may be reported
// several times, once for each character set it supports.
void font_families(FontFamilyFn found, void* context) {
    HDC dc = GetDC(nullptr);
    LOGFONTA query{};
    // This character set together with the empty face name of the zeroed query asks for all
    // families in all character sets.
    query.lfCharSet = DEFAULT_CHARSET;
    FamilyWalk walk{found, context};
    EnumFontFamiliesExA(dc, &query, on_family, reinterpret_cast<LPARAM>(&walk), 0);
    ReleaseDC(nullptr, dc);
}

} // namespace kuvix::platform

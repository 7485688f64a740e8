#include "platform/locale.h"

#include <windows.h>

namespace kuvix::platform {

namespace {

// The texts in UTF-16 of their own code page, so that the language's code page decides, not the
// system's. Short texts stay on the stack.
struct WideText {
    wchar_t local[256];
    wchar_t* chars = local;
    int count = 0;
    bool ok = true;

    WideText(uint32_t code_page, const char* source, int source_count) {
        if (source_count <= 0) return;
        count = MultiByteToWideChar(code_page, 0, source, source_count, nullptr, 0);
        if (count <= 0) {
            ok = false;
            return;
        }
        if (count > 256)
            chars = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, count * sizeof(wchar_t)));
        if (!chars || MultiByteToWideChar(code_page, 0, source, source_count, chars, count) != count)
            ok = false;
    }
    ~WideText() {
        if (chars && chars != local) HeapFree(GetProcessHeap(), 0, chars);
    }
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
};

} // namespace

Collation collate(uint32_t code_page, const char* a, int a_count, const char* b, int b_count) {
    WideText wa(code_page, a, a_count);
    WideText wb(code_page, b, b_count);
    if (!wa.ok || !wb.ok) return COLLATE_FAILED;
    // An empty text is passed as an empty, not a measured, string.
    static const wchar_t nothing[1] = {0};
    int r = CompareStringW(LOCALE_USER_DEFAULT, 0, wa.count ? wa.chars : nothing, wa.count,
                           wb.count ? wb.chars : nothing, wb.count);
    return r >= 1 && r <= 3 ? static_cast<Collation>(r) : COLLATE_FAILED;
}

} // namespace kuvix::platform

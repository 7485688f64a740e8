// 8-bit texts of a code page as UTF-16 for the system's W functions (the Win32 services' own helper).
#pragma once
#include <cstdint>
#include <windows.h>

namespace kuvix::win32 {

// Converts into a stack buffer when it fits, so that the out-of-memory box needs no allocation.
struct WideText {
    wchar_t local[512];
    wchar_t* text = local;
    WideText(const char* source, uint32_t code_page) {
        if (source == nullptr) source = "";
        int count = MultiByteToWideChar(code_page, 0, source, -1, nullptr, 0);
        if (count <= 0) {
            local[0] = 0;
            return;
        }
        if (count > 512)
            text = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, count * sizeof(wchar_t)));
        if (!text) {
            text = local;
            count = 512;
        }
        if (MultiByteToWideChar(code_page, 0, source, -1, text, count) <= 0) text[0] = 0;
        text[count - 1] = 0;
    }
    ~WideText() {
        if (text != local) HeapFree(GetProcessHeap(), 0, text);
    }
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
};

} // namespace kuvix::win32

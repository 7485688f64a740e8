#include "platform/message_box.h"

#include <windows.h>

namespace kuvix::platform {

namespace {
// Converts into a stack buffer when it fits, so that the out-of-memory box needs no allocation.
struct WideText {
    wchar_t local[512];
    wchar_t* text = local;
    WideText(const char* source, uint32_t code_page) {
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
} // namespace

int message_box(void* owner, const char* text, const char* caption, uint32_t style, uint32_t code_page) {
    WideText wide_text(text ? text : "", code_page);
    WideText wide_caption(caption ? caption : "", code_page);
    return MessageBoxW(static_cast<HWND>(owner), wide_text.text, wide_caption.text, style);
}

} // namespace kuvix::platform

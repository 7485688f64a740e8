/*
 * Shows a system message box for 8-bit text and caption, turning both from the given code page
 * into UTF-16 first.
 */
#include "platform/message_box.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace kuvix::platform {

int message_box(void* owner, const char* text, const char* caption, uint32_t style, uint32_t code_page) {
    win32::WideText wide_text(text, code_page);
    win32::WideText wide_caption(caption, code_page);
    return MessageBoxW(static_cast<HWND>(owner), wide_text.text, wide_caption.text, style);
}

} // namespace kuvix::platform

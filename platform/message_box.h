// The system's message box.
#pragma once

#include <cstdint>

namespace kuvix::platform {

// Style bits, with the values of the system's message box flags.
inline constexpr uint32_t MESSAGE_BOX_OK = 0x00;
inline constexpr uint32_t MESSAGE_BOX_OK_CANCEL = 0x01;
inline constexpr uint32_t MESSAGE_BOX_YES_NO = 0x04;
inline constexpr uint32_t MESSAGE_BOX_ICON_ERROR = 0x10;
inline constexpr uint32_t MESSAGE_BOX_ICON_QUESTION = 0x20;
inline constexpr uint32_t MESSAGE_BOX_ICON_WARNING = 0x30;
inline constexpr uint32_t MESSAGE_BOX_ICON_INFORMATION = 0x40;

// Shows a modal message box; owner may be null. Text and caption are in the given code page.
// Returns the system's number of the button pressed (1 OK, 2 Cancel, 6 Yes, 7 No).
int message_box(void* owner, const char* text, const char* caption, uint32_t style, uint32_t code_page);

} // namespace kuvix::platform

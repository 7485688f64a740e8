// Host version: the box is written to the standard error stream and answered with its first button.
#include "platform/message_box.h"

#include <cstdio>

namespace kuvix::platform {

int message_box(void*, const char* text, const char* caption, uint32_t style, uint32_t) {
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    uint32_t buttons = style & 0x0f;
    return buttons == MESSAGE_BOX_YES_NO ? 6 : 1;
}

} // namespace kuvix::platform

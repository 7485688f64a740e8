// Host version: byte order of the characters (unsigned); no locale is consulted.
#include "platform/locale.h"

#include <cstring>

namespace kuvix::platform {

Collation collate(uint32_t, const char* a, int a_count, const char* b, int b_count) {
    int n = a_count < b_count ? a_count : b_count;
    int r = n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
    if (r == 0) r = a_count < b_count ? -1 : (a_count > b_count ? 1 : 0);
    return r < 0 ? COLLATE_LESS : (r > 0 ? COLLATE_GREATER : COLLATE_EQUAL);
}

} // namespace kuvix::platform

/*
 * Finds the program image, either inside the loaded module or in a separate file that is mapped. A
 * nonzero offset in the shared location record selects the module; otherwise a path is built and
 * handed to the platform layer.
 */
#include "image/image_location.h"

#include "platform/system.h"

#include <cstdlib>
#include <cstring>

namespace kuvix {

// Volatile forces a real read at run time, so the compiler cannot fold in the zeros written here.
__attribute__((section(".data"), used)) volatile ImageLocation g_image_location = {
    {'K', 'U', 'V', 'I', 'X', '-', 'I', 'M', 'A', 'G', 'E', '-', 'L', 'O', 'C', 0}, 0, 0};

bool locate_image(const uint8_t*& data, uint32_t& size) {
    uint32_t offset = g_image_location.offset, length = g_image_location.length;
    if (offset != 0) {
        data = platform::module_base() + offset;
        size = length;
        return true;
    }
    char path[1024];
    const char* named = std::getenv("KUVIX_IMAGE");
    if (named != nullptr && named[0] != 0) {
        std::strncpy(path, named, sizeof path - 1);
        path[sizeof path - 1] = 0;
    } else {
        // Five bytes stay free for ".kuv" and its terminator.
        std::strncpy(path, platform::module_path(), sizeof path - 5);
        path[sizeof path - 5] = 0;
        char* dot = std::strrchr(path, '.');
        char* slash = std::strrchr(path, '\\');
        // Only a dot after the last backslash is an extension; one in a directory name stays.
        if (dot != nullptr && (slash == nullptr || dot > slash)) *dot = 0;
        std::strcat(path, ".kuv");
    }
    return platform::map_file(path, data, size);
}

} // namespace kuvix

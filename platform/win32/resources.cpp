/*
 * Looks up a resource of the running program's own module by type and number and gives a read-only
 * view of it, which needs no freeing.
 */
#include "platform/resources.h"

#include <windows.h>

namespace kuvix {

bool platform::find_resource(const char* type, int id, const uint8_t*& data, uint32_t& size) {
    HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
    if (info == nullptr) return false;
    HGLOBAL loaded = LoadResource(nullptr, info);
    if (loaded == nullptr) return false;
    data = static_cast<const uint8_t*>(LockResource(loaded));
    size = SizeofResource(nullptr, info);
    return data != nullptr;
}

} // namespace kuvix

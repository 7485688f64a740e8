// Host stand-in: resources are registered by the embedding program (tests, tools) instead of linked in.
#include "platform/resources.h"
#include "platform/host_resources.h"

#include <cstring>

namespace kuvix {

namespace {
// Keeps a small table of registered resources that find_resource searches by type and id. Pointers
// are stored, not contents, so type and data must outlive their registration.
struct HostResource {
    const char* type;
    int id;
    const uint8_t* data;
    uint32_t size;
};
HostResource g_resources[8];
int g_count;
} // namespace

void host_register_resource(const char* type, int id, const uint8_t* data, uint32_t size) {
    for (int i = 0; i < g_count; ++i) {
        // Registering the same type and id again replaces the entry, so no duplicate can hide the
        // newer data.
        if (g_resources[i].id == id && std::strcmp(g_resources[i].type, type) == 0) {
            g_resources[i] = {type, id, data, size};
            return;
        }
    }
    // With eight entries taken, a new resource is dropped silently.
    if (g_count < 8) g_resources[g_count++] = {type, id, data, size};
}

void host_clear_resources() {
    g_count = 0;
}

bool platform::find_resource(const char* type, int id, const uint8_t*& data, uint32_t& size) {
    for (int i = 0; i < g_count; ++i) {
        // An entry registered with null data counts as not found.
        if (g_resources[i].id == id && std::strcmp(g_resources[i].type, type) == 0 && g_resources[i].data) {
            data = g_resources[i].data;
            size = g_resources[i].size;
            return true;
        }
    }
    return false;
}

} // namespace kuvix

/*
 * Indexes registered rows by result type and element id for constant-time lookup, and lists those
 * with fused forms separately; it stores pointers, so the tables must outlive their registration.
 */
#include "compiler/elements.h"

#include <algorithm>
#include <cstring>

namespace kuvix {

namespace {
const ElementRow* g_rows[VALUE_TYPE_COUNT][MAX_ELEMENT_ID + 1];
constexpr int FUSED_LIMIT = 32;
const ElementRow* g_fused[FUSED_LIMIT];
int g_fused_count = 0;
} // namespace

void register_elements(const ElementTable& table) {
    for (int32_t i = 0; i < table.count; ++i) {
        const ElementRow& row = table.rows[i];
        if (row.id >= 0 && row.id <= MAX_ELEMENT_ID) g_rows[static_cast<int>(row.result)][row.id] = &row;
        // Once 32 rows are listed, further ones are left out here, though their entry in g_rows
        // stands.
        if (row.fused != nullptr && g_fused_count < FUSED_LIMIT) g_fused[g_fused_count++] = &row;
    }
}

void clear_element_registry() {
    std::memset(g_rows, 0, sizeof g_rows);
    // Old pointers may stay in g_fused, since the span ends at this count.
    g_fused_count = 0;
}

std::span<const ElementRow* const> registered_fused_rows() {
    return {g_fused, static_cast<size_t>(g_fused_count)};
}

const ElementRow* find_element(ValueType type, int32_t id) {
    if (id < 0 || id > MAX_ELEMENT_ID) return nullptr;
    return g_rows[static_cast<int>(type)][id];
}

} // namespace kuvix

#include "compiler/elements.h"

#include <cstring>

namespace kuvix {

namespace {
const ElementRow* g_rows[VALUE_TYPE_COUNT][MAX_ELEMENT_ID + 1];
}

void register_elements(const ElementTable& table) {
    for (int32_t i = 0; i < table.count; ++i) {
        const ElementRow& row = table.rows[i];
        if (row.id >= 0 && row.id <= MAX_ELEMENT_ID) g_rows[static_cast<int>(row.result)][row.id] = &row;
    }
}

void clear_element_registry() {
    std::memset(g_rows, 0, sizeof g_rows);
}

const ElementRow* find_element(ValueType type, int32_t id) {
    if (id < 0 || id > MAX_ELEMENT_ID) return nullptr;
    return g_rows[static_cast<int>(type)][id];
}

} // namespace kuvix

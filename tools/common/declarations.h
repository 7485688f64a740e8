// The declaration keywords of the source format: the value types' rows, looked up by keyword or by
// the variable element a declaration writes.
#pragma once
#include <cstdint>
#include <string>

#include "image/value_types.h"

namespace kuvix::tools {

using DeclType = ValueTypeRow;

inline const DeclType* decl_type_by_keyword(const std::string& word) {
    return value_type_by_keyword(word);
}

inline const DeclType* decl_type_of(int32_t element) {
    return value_type_by_element(element);
}

} // namespace kuvix::tools

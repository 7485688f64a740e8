// The nine declaration keywords of the source format and the variable element and section of each.
#pragma once
#include <cstdint>
#include <string>

#include "image/program_image.h"
#include "image/vocabulary.h"

namespace kuvix::tools {

struct DeclType {
    const char* keyword;
    int32_t element;
    int section;
};

inline constexpr DeclType DECL_TYPES[] = {
    {"number", EL_real, SECTION_REAL},     {"truth", EL_truth_value, SECTION_BOOL},
    {"text", EL_text, SECTION_TEXT},       {"icon", EL_picture, SECTION_PICTURE},
    {"map", EL_map, SECTION_MAP},          {"picture", EL_background, SECTION_BACKGRND},
    {"sprite", EL_sprite, SECTION_SPRITE}, {"sound", EL_sound, SECTION_SOUND},
    {"music", EL_music, SECTION_MUSIC},
};

inline const DeclType* decl_type_by_keyword(const std::string& word) {
    for (const DeclType& t : DECL_TYPES)
        if (word == t.keyword) return &t;
    return nullptr;
}

inline const DeclType* decl_type_of(int32_t element) {
    for (const DeclType& t : DECL_TYPES)
        if (t.element == element) return &t;
    return nullptr;
}

} // namespace kuvix::tools

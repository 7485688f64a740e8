// The ten value types and everything that is tied to one: its variable elements, the image section of
// its constants, its pool and C++ type, its source keyword, its call id and its place in a frame's
// release order. The loader, the compiler, the exec core and the tools all look them up here.
#pragma once
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "foundation/pools.h"
#include "image/program_image.h"
#include "image/vocabulary.h"

namespace kuvix {

enum class ValueType : uint8_t { COMMAND, NUMBER, TRUTH, TEXT, ICON, MAP, PICTURE, SPRITE, SOUND, MUSIC };
constexpr int VALUE_TYPE_COUNT = 10;

struct ValueTypeRow {
    ValueType type;
    const char* keyword;    // the declaration keyword of the source format ("" for commands)
    int32_t element;        // the element of its variables; SLOT_ID_BASE + it is the type's call id
    int32_t second_element; // another element id its variables go by, or -1
    int section;            // the image section of its constants, -1 for commands
    int release_rank;       // a call's release list pops the frame's types in this order (0 first)
};

// One row per type, in the order of ValueType.
inline constexpr ValueTypeRow VALUE_TYPES[VALUE_TYPE_COUNT] = {
    {ValueType::COMMAND, "", EL_function, -1, -1, -1},
    {ValueType::NUMBER, "number", EL_real, -1, SECTION_REAL, 0},
    {ValueType::TRUTH, "truth", EL_truth_value, -1, SECTION_BOOL, 2},
    {ValueType::TEXT, "text", EL_text, -1, SECTION_TEXT, 1},
    {ValueType::ICON, "icon", EL_picture, EL_picture_zero, SECTION_PICTURE, 3},
    {ValueType::MAP, "map", EL_map, -1, SECTION_MAP, 4},
    {ValueType::PICTURE, "picture", EL_background, -1, SECTION_BACKGRND, 5},
    {ValueType::SPRITE, "sprite", EL_sprite, -1, SECTION_SPRITE, 6},
    {ValueType::SOUND, "sound", EL_sound, -1, SECTION_SOUND, 7},
    {ValueType::MUSIC, "music", EL_music, -1, SECTION_MUSIC, 8},
};

constexpr const ValueTypeRow& value_type_row(ValueType type) {
    return VALUE_TYPES[static_cast<int>(type)];
}

// The value types of variables (COMMAND excluded), in the order a frame releases them.
inline constexpr ValueType RELEASE_ORDER[VALUE_TYPE_COUNT - 1] = {
    ValueType::NUMBER,  ValueType::TEXT,   ValueType::TRUTH, ValueType::ICON, ValueType::MAP,
    ValueType::PICTURE, ValueType::SPRITE, ValueType::SOUND, ValueType::MUSIC};
static_assert([] {
    for (int rank = 0; rank < VALUE_TYPE_COUNT - 1; ++rank)
        if (value_type_row(RELEASE_ORDER[rank]).release_rank != rank) return false;
    return true;
}());

// The type whose variables this element declares (EL_real: NUMBER ...); COMMAND when it is none.
constexpr ValueType variable_type(int32_t element) {
    for (const ValueTypeRow& row : VALUE_TYPES)
        if (row.type != ValueType::COMMAND && (row.element == element || row.second_element == element))
            return row.type;
    return ValueType::COMMAND;
}

// The type whose constants this image section holds; COMMAND when it is none.
constexpr ValueType section_value_type(int section) {
    for (const ValueTypeRow& row : VALUE_TYPES)
        if (row.section == section && section >= 0) return row.type;
    return ValueType::COMMAND;
}

// The call id of a type: SLOT_ID_BASE + its variable element (COMMAND: + EL_function).
constexpr int32_t call_id_of(ValueType type) {
    return SLOT_ID_BASE + value_type_row(type).element;
}

// The row of a declaration keyword, or nullptr.
constexpr const ValueTypeRow* value_type_by_keyword(std::string_view keyword) {
    for (const ValueTypeRow& row : VALUE_TYPES)
        if (row.type != ValueType::COMMAND && keyword == row.keyword) return &row;
    return nullptr;
}

// The row of a type's own variable element (not its second element), or nullptr.
constexpr const ValueTypeRow* value_type_by_element(int32_t element) {
    for (const ValueTypeRow& row : VALUE_TYPES)
        if (row.type != ValueType::COMMAND && row.element == element) return &row;
    return nullptr;
}

// The C++ type of each value type and its pool.
template <class V> struct ValueOf;
template <> struct ValueOf<double> {
    static constexpr ValueType type = ValueType::NUMBER;
    static NumberPool& pool() { return number_pool; }
};
template <> struct ValueOf<uint8_t> {
    static constexpr ValueType type = ValueType::TRUTH;
    static BoolPool& pool() { return bool_pool; }
};
template <> struct ValueOf<TextString> {
    static constexpr ValueType type = ValueType::TEXT;
    static TextPool& pool() { return text_pool; }
};
template <> struct ValueOf<IconHandle> {
    static constexpr ValueType type = ValueType::ICON;
    static IconPool& pool() { return icon_pool; }
};
template <> struct ValueOf<MapHandle> {
    static constexpr ValueType type = ValueType::MAP;
    static MapPool& pool() { return map_pool; }
};
template <> struct ValueOf<PictureHandle> {
    static constexpr ValueType type = ValueType::PICTURE;
    static PicturePool& pool() { return picture_pool; }
};
template <> struct ValueOf<SpriteValue> {
    static constexpr ValueType type = ValueType::SPRITE;
    static SpritePool& pool() { return sprite_pool; }
};
template <> struct ValueOf<SoundHandle> {
    static constexpr ValueType type = ValueType::SOUND;
    static SoundPool& pool() { return sound_pool; }
};
template <> struct ValueOf<MusicHandle> {
    static constexpr ValueType type = ValueType::MUSIC;
    static MusicPool& pool() { return music_pool; }
};

// Calls f with a null pointer of the C++ type of a value type (COMMAND: as NUMBER).
template <class F> decltype(auto) with_value_type(ValueType type, F&& f) {
    switch (type) {
    case ValueType::NUMBER: return f(static_cast<double*>(nullptr));
    case ValueType::TRUTH: return f(static_cast<uint8_t*>(nullptr));
    case ValueType::TEXT: return f(static_cast<TextString*>(nullptr));
    case ValueType::ICON: return f(static_cast<IconHandle*>(nullptr));
    case ValueType::MAP: return f(static_cast<MapHandle*>(nullptr));
    case ValueType::PICTURE: return f(static_cast<PictureHandle*>(nullptr));
    case ValueType::SPRITE: return f(static_cast<SpriteValue*>(nullptr));
    case ValueType::SOUND: return f(static_cast<SoundHandle*>(nullptr));
    case ValueType::MUSIC: return f(static_cast<MusicHandle*>(nullptr));
    case ValueType::COMMAND: break;
    }
    return f(static_cast<double*>(nullptr));
}

// The pool of a value type, as the operations every pool has.
template <class F> decltype(auto) with_pool(ValueType type, F&& f) {
    return with_value_type(type, [&](auto* v) -> decltype(auto) {
        return f(ValueOf<std::remove_pointer_t<decltype(v)>>::pool());
    });
}

} // namespace kuvix

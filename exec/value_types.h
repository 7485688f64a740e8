// The nine value types as C++ types: their pools and how an exec function hands a value back.
#pragma once
#include "exec/exec.h"
#include "foundation/pools.h"

namespace kuvix {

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

// Calls F with a null pointer of the C++ type of a value type (command: no call).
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

// Runs the next operand of type V into a value.
inline void run_value(double* out) {
    *out = run_number();
}
inline void run_value(uint8_t* out) {
    *out = run_truth() ? 1 : 0;
}
inline void run_value(TextString* out) {
    run_text(out);
}
inline void run_value(IconHandle* out) {
    run_icon(out);
}
inline void run_value(MapHandle* out) {
    run_map(out);
}
inline void run_value(PictureHandle* out) {
    run_picture(out);
}
inline void run_value(SpriteValue* out) {
    run_sprite(out);
}
inline void run_value(SoundHandle* out) {
    run_sound(out);
}
inline void run_value(MusicHandle* out) {
    run_music(out);
}

} // namespace kuvix

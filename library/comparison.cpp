// Comparisons of numbers, texts and resource objects. A chain compares pairs in order and stops at the
// first pair that fails, jumping over the operands not yet run (each carries the distance to the end of
// the list). With one operand a number is compared with 0, a text or object tested for emptiness.
#include "foundation/language_state.h"
#include "library/operands.h"
#include "library/tables.h"
#include "platform/locale.h"

namespace kuvix {

namespace {

// Stops a failed chain: when operands remain, jumps past them all.
inline uint8_t chain_fails(int32_t remaining) {
    if (remaining > 0) skip_slot();
    return 0;
}

// Each further operand against the first.
uint8_t exec_equal() {
    int32_t n = self().param;
    double first = next_number();
    do
        if (next_number() != first) return chain_fails(n - 1);
    while (--n > 0);
    return 1;
}

// Each operand against its predecessor; Pass(previous, next) says whether the pair is in order.
template <bool (*Pass)(double, double)> uint8_t exec_chain() {
    int32_t n = self().param;
    double previous = next_number();
    do {
        double next = next_number();
        if (!Pass(previous, next)) return chain_fails(n - 1);
        previous = next;
    } while (--n > 0);
    return 1;
}

bool differ(double a, double b) {
    return a != b;
}
bool non_increasing(double a, double b) {
    return b <= a;
}
bool non_decreasing(double a, double b) {
    return b >= a;
}
bool decreasing(double a, double b) {
    return b < a;
}
bool increasing(double a, double b) {
    return b > a;
}

uint8_t exec_is_zero() {
    return next_number() == 0;
}
uint8_t exec_not_zero() {
    return next_number() != 0;
}
uint8_t exec_not_negative() {
    return next_number() >= 0;
}
uint8_t exec_not_positive() {
    return next_number() <= 0;
}
uint8_t exec_positive() {
    return next_number() > 0;
}
uint8_t exec_negative() {
    return next_number() < 0;
}

uint8_t exec_text_equal() {
    int32_t n = self().param;
    TextString first, next;
    run_text(&first);
    do {
        run_text(&next);
        if (next != first) return chain_fails(n - 1);
    } while (--n > 0);
    return 1;
}

uint8_t exec_text_empty() {
    TextString t;
    run_text(&t);
    return t.empty();
}

// Strictly descending by the locale's collation: each text sorts before the one just before it.
uint8_t exec_text_greater() {
    int32_t n = self().param;
    TextString previous, next;
    run_text(&previous);
    do {
        run_text(&next);
        if (platform::collate(language_state.code_page, previous.chars(), previous.length(), next.chars(),
                              next.length()) != platform::COLLATE_GREATER)
            return chain_fails(n - 1);
        previous = next;
    } while (--n > 0);
    return 1;
}

uint8_t exec_text_not_empty() {
    TextString t;
    run_text(&t);
    return !t.empty();
}

// Resource objects compare by identity of the shared record.
template <class V> struct Object;
template <> struct Object<IconHandle> {
    static void run(IconHandle* v) { run_icon(v); }
    static const void* record(const IconHandle& v) { return v.get(); }
    static bool empty(const IconHandle& v) { return v.is_empty(); }
};
template <> struct Object<MapHandle> {
    static void run(MapHandle* v) { run_map(v); }
    static const void* record(const MapHandle& v) { return v.get(); }
    static bool empty(const MapHandle& v) { return v.is_empty(); }
};
template <> struct Object<PictureHandle> {
    static void run(PictureHandle* v) { run_picture(v); }
    static const void* record(const PictureHandle& v) { return v.get(); }
    static bool empty(const PictureHandle& v) { return v.is_empty(); }
};
template <> struct Object<SoundHandle> {
    static void run(SoundHandle* v) { run_sound(v); }
    static const void* record(const SoundHandle& v) { return v.get(); }
    static bool empty(const SoundHandle& v) { return v.is_empty(); }
};
template <> struct Object<MusicHandle> {
    static void run(MusicHandle* v) { run_music(v); }
    static const void* record(const MusicHandle& v) { return v.get(); }
    static bool empty(const MusicHandle& v) { return v.is_empty(); }
};
// A sprite's data object is its shared definition.
template <> struct Object<SpriteValue> {
    static void run(SpriteValue* v) { run_sprite(v); }
    static const void* record(const SpriteValue& v) { return v.definition.get(); }
    static bool empty(const SpriteValue& v) { return v.definition.is_empty(); }
};

template <class V> uint8_t exec_object_equal() {
    int32_t n = self().param;
    V first, next;
    Object<V>::run(&first);
    do {
        Object<V>::run(&next);
        if (Object<V>::record(next) != Object<V>::record(first)) return chain_fails(n - 1);
    } while (--n > 0);
    return 1;
}

template <class V> uint8_t exec_object_empty() {
    V v;
    Object<V>::run(&v);
    return Object<V>::empty(v);
}

template <class V> constexpr ElementRow object_row(int32_t id, ValueType type) {
    return list(id, exec_object_equal<V>, exec_object_empty<V>, type);
}

constexpr ValueType N = ValueType::NUMBER;

const ElementRow COMPARISON_ROWS[] = {
    list(EL_equal, exec_equal, exec_is_zero, N),
    list(EL_not_equal, exec_chain<differ>, exec_not_zero, N),
    list(EL_greater_equal, exec_chain<non_increasing>, exec_not_negative, N),
    list(EL_less_equal, exec_chain<non_decreasing>, exec_not_positive, N),
    list(EL_greater, exec_chain<decreasing>, exec_positive, N),
    list(EL_less, exec_chain<increasing>, exec_negative, N),
    list(EL_text_equal, exec_text_equal, exec_text_empty, ValueType::TEXT),
    list(EL_text_greater, exec_text_greater, exec_text_not_empty, ValueType::TEXT),
    object_row<IconHandle>(EL_icon_equal, ValueType::ICON),
    object_row<MapHandle>(EL_map_equal, ValueType::MAP),
    object_row<PictureHandle>(EL_picture_equal, ValueType::PICTURE),
    object_row<SpriteValue>(EL_sprite_equal, ValueType::SPRITE),
    object_row<SoundHandle>(EL_sound_equal, ValueType::SOUND),
    object_row<MusicHandle>(EL_music_equal, ValueType::MUSIC),
};

} // namespace

const ElementTable COMPARISON_ELEMENTS = element_table(COMPARISON_ROWS);

} // namespace kuvix

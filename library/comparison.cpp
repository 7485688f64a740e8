// Comparisons of numbers, texts and resource objects. A chain compares pairs in order and stops at the
// first pair that fails, leaving the operands not yet run unrun. With one operand a number is compared with
// 0, a text or object tested for emptiness.
#include "exec/exec.h"
#include "exec/number_ops.h"
#include "foundation/language_state.h"
#include "library/tables.h"
#include "platform/locale.h"

namespace kuvix {

namespace {

// Each further operand against the first.
uint8_t exec_equal(const ExecItem* self) {
    // param counts the operands after the first and must be at least 1. Each op.number() runs one
    // more operand, so for 5, 7, 5 the function returns 0 at the 7 and never runs the last one.
    // Not-a-number is unequal even to itself and gives 0.
    Operands op(self);
    int32_t n = self->param;
    double first = op.number();
    do
        if (op.number() != first) return 0;
    while (--n > 0);
    return 1;
}

// Each operand against its predecessor; Pass(previous, next) says whether the pair is in order.
template <bool (*Pass)(double, double)> uint8_t exec_chain(const ExecItem* self) {
    // Every operand is run once and used in up to two pairs, as next and then as previous.
    // Increasing over 1, 3, 2 passes the first pair and fails on the second.
    Operands op(self);
    int32_t n = self->param;
    double previous = op.number();
    do {
        double next = op.number();
        if (!Pass(previous, next)) return 0;
        previous = next;
    } while (--n > 0);
    return 1;
}

// As exec_chain compares neighbours only, 1, 2, 1 passes as not equal although the first and last
// operands match.
bool differ(double a, double b) {
    return a != b;
}
// Like the other three order tests below, this is false when either number is not-a-number, which
// ends the chain with 0.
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

// This and the next five functions are the one-operand forms, comparing with 0. Negative zero
// counts as zero. Not-a-number gives 1 from exec_not_zero and 0 from the others.
uint8_t exec_is_zero(const ExecItem* self) {
    Operands op(self);
    return op.number() == 0;
}
uint8_t exec_not_zero(const ExecItem* self) {
    Operands op(self);
    return op.number() != 0;
}
uint8_t exec_not_negative(const ExecItem* self) {
    Operands op(self);
    return op.number() >= 0;
}
uint8_t exec_not_positive(const ExecItem* self) {
    Operands op(self);
    return op.number() <= 0;
}
uint8_t exec_positive(const ExecItem* self) {
    Operands op(self);
    return op.number() > 0;
}
uint8_t exec_negative(const ExecItem* self) {
    Operands op(self);
    return op.number() < 0;
}

// Keeps the first text for the whole loop and reads every later one into next, so a mismatch is
// always against the first operand.
uint8_t exec_text_equal(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    TextString first, next;
    op.text(&first);
    do {
        op.text(&next);
        if (next != first) return 0;
    } while (--n > 0);
    return 1;
}

uint8_t exec_text_empty(const ExecItem* self) {
    Operands op(self);
    TextString t;
    op.text(&t);
    return t.empty();
}

// Strictly descending by the locale's collation: each text sorts before the one just before it.
uint8_t exec_text_greater(const ExecItem* self) {
    // The collation uses the code page held in language_state at the time of the call, so the same
    // texts may order differently under another one. Texts that collate as equal fail too: "b",
    // "b" gives 0.
    Operands op(self);
    int32_t n = self->param;
    TextString previous, next;
    op.text(&previous);
    do {
        op.text(&next);
        if (platform::collate(language_state.code_page, previous.chars(), previous.length(), next.chars(),
                              next.length()) != platform::COLLATE_GREATER)
            return 0;
        // The text just read becomes the left side of the next pair; without this every text would
        // be compared with the first.
        previous = next;
    } while (--n > 0);
    return 1;
}

uint8_t exec_text_not_empty(const ExecItem* self) {
    Operands op(self);
    TextString t;
    op.text(&t);
    return !t.empty();
}

// Resource objects compare by identity of the shared record.
template <class V> struct Object;
// These specializations give the object handlers one interface: record returns the address that
// stands for the object's identity, and empty tells whether there is an object. Two handles with
// separate records are unequal even if their contents match.
template <> struct Object<IconHandle> {
    static const void* record(const IconHandle& v) { return v.get(); }
    static bool empty(const IconHandle& v) { return v.is_empty(); }
};
template <> struct Object<MapHandle> {
    static const void* record(const MapHandle& v) { return v.get(); }
    static bool empty(const MapHandle& v) { return v.is_empty(); }
};
template <> struct Object<PictureHandle> {
    static const void* record(const PictureHandle& v) { return v.get(); }
    static bool empty(const PictureHandle& v) { return v.is_empty(); }
};
template <> struct Object<SoundHandle> {
    static const void* record(const SoundHandle& v) { return v.get(); }
    static bool empty(const SoundHandle& v) { return v.is_empty(); }
};
template <> struct Object<MusicHandle> {
    static const void* record(const MusicHandle& v) { return v.get(); }
    static bool empty(const MusicHandle& v) { return v.is_empty(); }
};
// A sprite's data object is its shared definition.
template <> struct Object<SpriteValue> {
    // Two sprites that share a definition are equal, whatever else their values hold.
    static const void* record(const SpriteValue& v) { return v.definition.get(); }
    static bool empty(const SpriteValue& v) { return v.definition.is_empty(); }
};

// Compares record addresses, never contents, and each against the first operand. Two operands that
// refer to the same record are equal; the first different record ends the loop and leaves the
// remaining operands unrun.
template <class V> uint8_t exec_object_equal(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    V first, next;
    op.value(&first);
    do {
        op.value(&next);
        if (Object<V>::record(next) != Object<V>::record(first)) return 0;
    } while (--n > 0);
    return 1;
}

// The one-operand form: reads a single value and asks its Object specialization whether it is
// empty.
template <class V> uint8_t exec_object_empty(const ExecItem* self) {
    V v;
    Operands(self).value(&v);
    return Object<V>::empty(v);
}

// Pairs the two object handlers for one C++ type. type has to be the value type that belongs to V,
// because both handlers read their operands as V.
template <class V> constexpr ElementRow object_row(int32_t id, ValueType type) {
    return list<exec_object_equal<V>, exec_object_empty<V>>(id, type);
}

constexpr ValueType N = ValueType::NUMBER;

// Only the number comparisons have fused forms; the text and object rows below are registered
// without them.
constexpr FusedForms EQUAL_FORMS = fused_forms<Equal>();
constexpr FusedForms NOT_EQUAL_FORMS = fused_forms<NotEqual>();
constexpr FusedForms GREATER_EQUAL_FORMS = fused_forms<GreaterEqual>();
constexpr FusedForms LESS_EQUAL_FORMS = fused_forms<LessEqual>();
constexpr FusedForms GREATER_FORMS = fused_forms<Greater>();
constexpr FusedForms LESS_FORMS = fused_forms<Less>();

// The predicates are named for the direction of the whole chain, so greater_equal pairs with
// non_increasing: 5, 5, 3 passes because no operand exceeds the one before it. The second handler
// in a row serves the one-operand case, which for texts and objects tests emptiness: text_equal is
// true for an empty text, text_greater for one that is not.
const ElementRow COMPARISON_ROWS[] = {
    list<exec_equal, exec_is_zero>(EL_equal, N, &EQUAL_FORMS),
    list<exec_chain<differ>, exec_not_zero>(EL_not_equal, N, &NOT_EQUAL_FORMS),
    list<exec_chain<non_increasing>, exec_not_negative>(EL_greater_equal, N, &GREATER_EQUAL_FORMS),
    list<exec_chain<non_decreasing>, exec_not_positive>(EL_less_equal, N, &LESS_EQUAL_FORMS),
    list<exec_chain<decreasing>, exec_positive>(EL_greater, N, &GREATER_FORMS),
    list<exec_chain<increasing>, exec_negative>(EL_less, N, &LESS_FORMS),
    list<exec_text_equal, exec_text_empty>(EL_text_equal, ValueType::TEXT),
    list<exec_text_greater, exec_text_not_empty>(EL_text_greater, ValueType::TEXT),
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

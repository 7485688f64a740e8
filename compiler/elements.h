// Element registration. Each subsystem declares its elements in one table of rows: the element id,
// what it yields, how it compiles and the exec functions it runs. The compile functions handle every
// row by its form; only structural elements bring their own compile function.
//
// A row for an element that acts as a value and as a command is two rows (one per result type).
#pragma once
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>

#include "exec/exec.h"
#include "exec/fused.h"
#include "image/vocabulary.h"

namespace kuvix {

enum class CompileForm : uint8_t {
    NULLARY,  // append(fn)
    CONSTANT, // a number constant item of the row's value
    OPERAND,  // append(fn), then the node's first child as the operand type
    SLOTS,    // append(fn), then each named slot in its fixed order, absent ones by their defaults
    LIST,     // a list header over the node's children: fn for two or more, single for one
    CUSTOM,   // the row's own compile function
};

struct SlotSpec {
    int32_t element; // the slot child's element id (the slot is addressed as 20000 + it)
    ValueType type;
    double fallback; // number default; truth: non-zero is true
};

using CompileFn = bool (*)(int32_t node);

struct ElementRow {
    int32_t id;
    ValueType result;
    CompileForm form;
    ExecFn fn;
    ExecFn single;     // LIST: the function for one operand
    ValueType operand; // OPERAND, LIST: the operand type
    const SlotSpec* slots;
    int32_t slot_count;
    CompileFn compile; // CUSTOM
    // LIST of numbers: the forms that run two known operands in place (nullptr: none).
    const FusedForms* fused = nullptr;
    // SLOTS: given the compiled item, may put a faster function of the same effect in its place.
    void (*refine)(int32_t item) = nullptr;
    double value = 0; // CONSTANT
};

// The item function of an element function F, with its result type. An element function is plain C++,
// `R f(const ExecItem* self)` with R double (a number), uint8_t (a truth value) or void (a command), or
// `void f(const ExecItem* self, T* out)` for a text or resource T; where its type is not already an
// item function's, a wrapper with the items' calling convention calls it (inlined, as the row sits in
// the same file). Any other signature does not compile.
struct ElementFunction {
    ExecFn fn;
    ValueType type;
};

template <auto F> KUVIX_EXEC ExecNumber number_item(const ExecItem* self) {
    return exec_number(F(self));
}
template <auto F> KUVIX_EXEC uint8_t truth_item(const ExecItem* self) {
    return F(self);
}
template <auto F> KUVIX_EXEC void command_item(const ExecItem* self) {
    F(self);
}
template <auto F, class T> KUVIX_EXEC void slot_item(const ExecItem* self, T* out) {
    F(self, out);
}

// A function of a text or resource result T: F itself when it is already an item function, else the
// wrapper. Fn is formed here: the convention's attribute does not survive as a template argument.
template <auto F, class T> constexpr bool is_slot_function() {
    using Fn = void(KUVIX_EXEC*)(const ExecItem*, T*);
    return requires {
        Fn{F};
    }
    || requires(const ExecItem* self, T* out) {
        F(self, out);
    };
}
template <auto F, class T> constexpr ExecFn slot_function() {
    using Fn = void(KUVIX_EXEC*)(const ExecItem*, T*);
    if constexpr (requires { Fn{F}; })
        return Fn{F};
    else
        return Fn{slot_item<F, T>};
}

template <auto F> constexpr ElementFunction element_function() {
    constexpr const ExecItem* item = nullptr;
    if constexpr (requires { NumberFn{F}; })
        return {NumberFn{F}, ValueType::NUMBER};
    else if constexpr (requires {
                           { F(item) } -> std::same_as<double>;
                       })
        return {NumberFn{number_item<F>}, ValueType::NUMBER};
    else if constexpr (requires { TruthFn{F}; })
        return {TruthFn{F}, ValueType::TRUTH};
    else if constexpr (requires {
                           { F(item) } -> std::same_as<uint8_t>;
                       })
        return {TruthFn{truth_item<F>}, ValueType::TRUTH};
    else if constexpr (requires { CommandFn{F}; })
        return {CommandFn{F}, ValueType::COMMAND};
    else if constexpr (requires {
                           { F(item) } -> std::same_as<void>;
                       })
        return {CommandFn{command_item<F>}, ValueType::COMMAND};
    else if constexpr (is_slot_function<F, TextString>())
        return {slot_function<F, TextString>(), ValueType::TEXT};
    else if constexpr (is_slot_function<F, IconHandle>())
        return {slot_function<F, IconHandle>(), ValueType::ICON};
    else if constexpr (is_slot_function<F, MapHandle>())
        return {slot_function<F, MapHandle>(), ValueType::MAP};
    else if constexpr (is_slot_function<F, PictureHandle>())
        return {slot_function<F, PictureHandle>(), ValueType::PICTURE};
    else if constexpr (is_slot_function<F, SpriteValue>())
        return {slot_function<F, SpriteValue>(), ValueType::SPRITE};
    else if constexpr (is_slot_function<F, SoundHandle>())
        return {slot_function<F, SoundHandle>(), ValueType::SOUND};
    else if constexpr (is_slot_function<F, MusicHandle>())
        return {slot_function<F, MusicHandle>(), ValueType::MUSIC};
    else
        static_assert(sizeof(F) == 0, "not an element function: see element_function");
}

// The item function of F, for custom compile functions that append it themselves.
template <auto F> inline constexpr ExecFn item_fn = element_function<F>().fn;

// Row builders; the result type follows from the element function's type.
template <auto F> constexpr ElementRow nullary(int32_t id) {
    constexpr ElementFunction f = element_function<F>();
    return {id, f.type, CompileForm::NULLARY, f.fn, {}, ValueType::COMMAND, nullptr, 0, nullptr};
}
template <auto F> constexpr ElementRow operand(int32_t id, ValueType type) {
    constexpr ElementFunction f = element_function<F>();
    return {id, f.type, CompileForm::OPERAND, f.fn, {}, type, nullptr, 0, nullptr};
}
template <auto F, int N>
constexpr ElementRow slots(int32_t id, const SlotSpec (&slot_specs)[N],
                           void (*refine)(int32_t item) = nullptr) {
    constexpr ElementFunction f = element_function<F>();
    return {id,      f.type, CompileForm::SLOTS, f.fn, {}, ValueType::COMMAND, slot_specs, N, nullptr,
            nullptr, refine};
}
// An n-ary element: Many for two or more operands, One for a single one (both of one result type).
template <auto Many, auto One>
constexpr ElementRow list(int32_t id, ValueType type, const FusedForms* fused = nullptr) {
    constexpr ElementFunction many = element_function<Many>();
    constexpr ElementFunction one = element_function<One>();
    static_assert(many.type == one.type, "both functions of a list row give the same type");
    return {id, many.type, CompileForm::LIST, many.fn, one.fn, type, nullptr, 0, nullptr, fused};
}
// A number that needs no code: compiled as a number constant, which fused items read in place.
constexpr ElementRow constant(int32_t id, double value) {
    return {id,
            ValueType::NUMBER,
            CompileForm::CONSTANT,
            {},
            {},
            ValueType::COMMAND,
            nullptr,
            0,
            nullptr,
            nullptr,
            nullptr,
            value};
}
constexpr ElementRow custom(int32_t id, ValueType result, CompileFn compile) {
    return {id, result, CompileForm::CUSTOM, {}, {}, ValueType::COMMAND, nullptr, 0, compile};
}

struct ElementTable {
    const ElementRow* rows;
    int32_t count;
};

template <int N> constexpr ElementTable element_table(const ElementRow (&rows)[N]) {
    return {rows, N};
}

constexpr int32_t MAX_ELEMENT_ID = 1023;

// Adds a table's rows; a later row for the same id and result type replaces an earlier one.
void register_elements(const ElementTable& table);
void clear_element_registry();

// Every registered operator row that offers fused forms.
std::span<const ElementRow* const> registered_fused_rows();

// The row for an element read as this type, or nullptr.
const ElementRow* find_element(ValueType type, int32_t id);

} // namespace kuvix

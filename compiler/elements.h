// Element registration. Each subsystem declares its elements in one table of rows: the element id,
// what it yields, how it compiles and the exec functions it runs. The compile functions handle every
// row by its form; only structural elements bring their own compile function.
//
// A row for an element that acts as a value and as a command is two rows (one per result type).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

#include "exec/exec.h"
#include "exec/fused.h"
#include "image/vocabulary.h"

namespace kuvix {

enum class CompileForm : uint8_t {
    NULLARY, // append(fn)
    OPERAND, // append(fn), then the node's first child as the operand type
    SLOTS,   // append(fn), then each named slot in its fixed order, absent ones by their defaults
    LIST,    // a list header over the node's children: fn for two or more, single for one
    CUSTOM,  // the row's own compile function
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
};

template <class F> constexpr ValueType result_of();
template <> constexpr ValueType result_of<CommandFn>() {
    return ValueType::COMMAND;
}
template <> constexpr ValueType result_of<NumberFn>() {
    return ValueType::NUMBER;
}
template <> constexpr ValueType result_of<TruthFn>() {
    return ValueType::TRUTH;
}
template <> constexpr ValueType result_of<TextFn>() {
    return ValueType::TEXT;
}
template <> constexpr ValueType result_of<IconFn>() {
    return ValueType::ICON;
}
template <> constexpr ValueType result_of<MapFn>() {
    return ValueType::MAP;
}
template <> constexpr ValueType result_of<PictureFn>() {
    return ValueType::PICTURE;
}
template <> constexpr ValueType result_of<SpriteFn>() {
    return ValueType::SPRITE;
}
template <> constexpr ValueType result_of<SoundFn>() {
    return ValueType::SOUND;
}
template <> constexpr ValueType result_of<MusicFn>() {
    return ValueType::MUSIC;
}

// Row builders; the result type follows from the exec function's type.
template <class F> constexpr ElementRow nullary(int32_t id, F fn) {
    return {id, result_of<F>(), CompileForm::NULLARY, fn, {}, ValueType::COMMAND, nullptr, 0, nullptr};
}
template <class F> constexpr ElementRow operand(int32_t id, F fn, ValueType type) {
    return {id, result_of<F>(), CompileForm::OPERAND, fn, {}, type, nullptr, 0, nullptr};
}
template <class F, int N> constexpr ElementRow slots(int32_t id, F fn, const SlotSpec (&slot_specs)[N]) {
    return {id, result_of<F>(), CompileForm::SLOTS, fn, {}, ValueType::COMMAND, slot_specs, N, nullptr};
}
template <class F>
constexpr ElementRow list(int32_t id, F many, F one, ValueType type, const FusedForms* fused = nullptr) {
    return {id, result_of<F>(), CompileForm::LIST, many, one, type, nullptr, 0, nullptr, fused};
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

// The fused forms of every registered operator row.
std::span<const FusedForms* const> registered_fused_forms();

// The row for an element read as this type, or nullptr.
const ElementRow* find_element(ValueType type, int32_t id);

} // namespace kuvix

#include "exec/calls.h"

#include <type_traits>

namespace kuvix {

namespace {

// The body's list, within the depth limit; a return ends only the call it is in.
inline void run_body(int32_t code_start) {
    if (--call_depth_budget >= 0) run_commands(exec_buffer + code_start);
    ++call_depth_budget;
    run_flags &= RUN_QUIT;
}

// [call] [setup list] [release list]: the setup list pushes the frame, the body runs on it.
inline const ExecItem* enter_and_run(const ExecItem* self) {
    Operands op(self);
    run_command(op.take()); // the setup list: the frame is now on top of every pool
    run_body(self->param);
    return op.at; // the release list
}

KUVIX_EXEC void call_command(const ExecItem* self) {
    run_command(enter_and_run(self));
}

// Value calls read their result local before the frame is released.
template <class V> KUVIX_EXEC auto call_by_value(const ExecItem* self) {
    const ExecItem* release = enter_and_run(self);
    V value = ValueOf<V>::pool().get(ValueOf<V>::pool().count() - self->param2);
    run_command(release);
    if constexpr (std::is_same_v<V, double>)
        return exec_number(value);
    else
        return value;
}

template <class V> KUVIX_EXEC void call_slot(const ExecItem* self, V* out) {
    const ExecItem* release = enter_and_run(self);
    *out = ValueOf<V>::pool().get(ValueOf<V>::pool().count() - self->param2);
    run_command(release);
}

template <class V> KUVIX_EXEC void push_copy(const ExecItem* self) {
    ValueOf<V>::pool().push_copy(self->param);
}
template <class V> KUVIX_EXEC void push_copies(const ExecItem* self) {
    ValueOf<V>::pool().push_copies(self->param, self->param2);
}
template <class V> KUVIX_EXEC void push_value(const ExecItem* self) {
    V value{};
    Operands(self).value(&value);
    ValueOf<V>::pool().push(value);
}
template <class V> KUVIX_EXEC void pop(const ExecItem* self) {
    ValueOf<V>::pool().pop(self->param);
}

template <class V> ExecFn call_of() {
    if constexpr (std::is_same_v<V, double> || std::is_same_v<V, uint8_t>)
        return call_by_value<V>;
    else
        return call_slot<V>;
}

template <class F> ExecFn for_type(ValueType type, F f) {
    return with_value_type(type, [&](auto* v) { return f(v); });
}

} // namespace

ExecFn call_function(ValueType type) {
    if (type == ValueType::COMMAND) return call_command;
    return for_type(type, [](auto* v) { return call_of<std::remove_pointer_t<decltype(v)>>(); });
}

KUVIX_EXEC void exec_call_frameless(const ExecItem* self) {
    run_body(self->param);
}

// [call] [argument...]: each argument pushed onto the number pool as it is evaluated, so that a later
// argument's frame offsets (compiled with the pending depth) find the caller's locals.
// Pushes the frame's numbers, runs the body and gives the number of items to pop.
inline int32_t run_number_frame(const ExecItem* self) {
    int32_t pushed = 0;
    for (Operands op(self); op.at < self + self->size; ++pushed) number_pool.push(op.number());
    run_body(self->param);
    return pushed;
}

KUVIX_EXEC ExecNumber exec_call_numbers(const ExecItem* self) {
    int32_t pushed = run_number_frame(self);
    double result = number_pool.get(number_pool.count() - self->param2);
    number_pool.pop(pushed);
    return exec_number(result);
}

KUVIX_EXEC void exec_call_numbers_command(const ExecItem* self) {
    number_pool.pop(run_number_frame(self));
}

bool is_call_function(ExecFn fn) {
    if (fn == ExecFn(exec_call_frameless) || fn == ExecFn(exec_call_numbers) ||
        fn == ExecFn(exec_call_numbers_command))
        return true;
    for (const ValueTypeRow& row : VALUE_TYPES)
        if (fn == call_function(row.type)) return true;
    return false;
}

ExecFn frame_push_copy(ValueType type) {
    return for_type(type, [](auto* v) { return ExecFn(push_copy<std::remove_pointer_t<decltype(v)>>); });
}
ExecFn frame_push_copies(ValueType type) {
    return for_type(type, [](auto* v) { return ExecFn(push_copies<std::remove_pointer_t<decltype(v)>>); });
}
ExecFn frame_push_value(ValueType type) {
    return for_type(type, [](auto* v) { return ExecFn(push_value<std::remove_pointer_t<decltype(v)>>); });
}
ExecFn frame_pop(ValueType type) {
    return for_type(type, [](auto* v) { return ExecFn(pop<std::remove_pointer_t<decltype(v)>>); });
}

KUVIX_EXEC void exec_list_push(const ExecItem* self) {
    list_pool.push_copy(self->param);
}
KUVIX_EXEC void exec_list_pop(const ExecItem* self) {
    list_pool.pop(self->param);
}

KUVIX_EXEC void exec_frame_list(const ExecItem* self) {
    for (Operands op(self); op.at < self + self->size;) op.command();
}

} // namespace kuvix

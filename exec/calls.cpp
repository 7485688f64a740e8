#include "exec/calls.h"

#include "exec/value_types.h"

#include <type_traits>

namespace kuvix {

namespace {

// Runs the setup list and the body; returns the release list.
inline const ExecItem* enter_and_run(int32_t code_start) {
    run_command(); // the setup list: the frame is now on top of every pool
    const ExecItem* release = current_item;
    if (--call_depth_budget >= 0) {
        const ExecItem* body = exec_buffer + code_start;
        current_item = body + 1;
        body->fn.command();
    }
    ++call_depth_budget;
    run_flags &= RUN_QUIT;
    return release;
}

inline void release_frame(const ExecItem* release) {
    current_item = release + 1;
    release->fn.command();
}

void call_command() {
    release_frame(enter_and_run(self().param));
}

// Value calls read their result local before the frame is released.
template <class V> V call_by_value() {
    const ExecItem& item = self();
    int32_t result = item.param2;
    const ExecItem* release = enter_and_run(item.param);
    V value = ValueOf<V>::pool().get(ValueOf<V>::pool().count() - result);
    release_frame(release);
    return value;
}

template <class V> void call_slot(V* out) {
    const ExecItem& item = self();
    int32_t result = item.param2;
    const ExecItem* release = enter_and_run(item.param);
    *out = ValueOf<V>::pool().get(ValueOf<V>::pool().count() - result);
    release_frame(release);
}

template <class V> void push_copy() {
    ValueOf<V>::pool().push_copy(self().param);
}
template <class V> void push_copies() {
    const ExecItem& item = self();
    ValueOf<V>::pool().push_copies(item.param, item.param2);
}
template <class V> void push_value() {
    V value{};
    run_value(&value);
    ValueOf<V>::pool().push(value);
}
template <class V> void pop() {
    ValueOf<V>::pool().pop(self().param);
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

void exec_call_frameless() {
    const ExecItem* after = current_item;
    int32_t code_start = self().param;
    if (--call_depth_budget >= 0) {
        const ExecItem* body = exec_buffer + code_start;
        current_item = body + 1;
        body->fn.command();
    }
    ++call_depth_budget;
    current_item = after;
    run_flags &= RUN_QUIT;
}

bool is_call_function(ExecFn fn) {
    if (fn == ExecFn(exec_call_frameless)) return true;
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

void exec_list_push() {
    list_pool.push_copy(self().param);
}
void exec_list_pop() {
    list_pool.pop(self().param);
}

void exec_frame_list() {
    for (int32_t n = self().param; n >= 0; --n) run_command();
}

} // namespace kuvix

/*
 * Supplies the functions that read and write variables, and those that get and set a list's index
 * and step. variable_reader and variable_setter turn a value type and a form into one template
 * instantiation: its finder works out the pool index, its Checked flag decides whether that index
 * is tested. A run finds its target, loads or stores, then advances the list the element came
 * from. Locals are counted back from the top of their pool, so their index depends on the pool's
 * count at that moment.
 */
#include "exec/variables.h"

#include "foundation/integers.h"

#include <type_traits>

namespace kuvix {

namespace {

// Where the item's variable lives: the pool index and the ListPool index of its list (-1 if none).
struct Target {
    int32_t index;
    int32_t list;
};

template <class V> Target find_global(const ExecItem* item) {
    return {item->param, -1};
}

// The list's current index is added to its first item's place: param 10 with index 2 gives pool
// index 12.
template <class V> Target find_global_list(const ExecItem* item) {
    const ListDescriptor& list = list_pool.get(item->param2);
    return {item->param + list.index, item->param2};
}

// With 20 items in the pool, param 3 means index 17. A missing frame can make the result negative,
// which is why local forms run with Checked set.
template <class V> Target find_local(const ExecItem* item) {
    return {ValueOf<V>::pool().count() - item->param, -1};
}

// Two offsets are counted from two tops: param2 finds the descriptor in ListPool, param the first
// item in the value pool. With 30 items, param 5 and list index 2, the element is 30 - 5 + 2 = 27.
template <class V> Target find_local_list(const ExecItem* item) {
    int32_t list = list_pool.count() - item->param2;
    return {ValueOf<V>::pool().count() - item->param + list_pool.get(list).index, list};
}

// The unsigned comparison rejects a negative index and one past the end in a single test.
inline void advance(int32_t list) {
    if (static_cast<uint32_t>(list) < static_cast<uint32_t>(list_pool.count())) list_advance(list_pool[list]);
}

// Globals sit at the bottom of their pools for the whole run and the compiler checked their indices;
// locals are checked, since a program whose main call failed to compile runs without a frame.
template <class Pool> inline const auto& item_of(const Pool& pool, int32_t index, bool checked) {
    return checked ? pool.get(index) : pool[index];
}

using Finder = Target (*)(const ExecItem*);

template <Finder Find, bool Checked> KUVIX_EXEC ExecNumber read_number(const ExecItem* self) {
    Target t = Find(self);
    double v = item_of(number_pool, t.index, Checked);
    if (t.list >= 0) advance(t.list);
    return exec_number(v);
}

template <Finder Find, bool Checked> KUVIX_EXEC uint8_t read_truth(const ExecItem* self) {
    Target t = Find(self);
    uint8_t v = item_of(bool_pool, t.index, Checked);
    if (t.list >= 0) advance(t.list);
    return v;
}

template <class V, Finder Find, bool Checked> KUVIX_EXEC void read_slot(const ExecItem* self, V* out) {
    Target t = Find(self);
    *out = item_of(ValueOf<V>::pool(), t.index, Checked);
    if (t.list >= 0) advance(t.list);
}

// The target is taken before the value is evaluated; the list advances after the store.
template <class V, Finder Find, bool Checked> KUVIX_EXEC void write(const ExecItem* self) {
    // Evaluating the value may advance this same list, but the store keeps the element chosen
    // here. With size 5, index 2 and step 1, assigning the list to itself reads element 2 and
    // moves to 3, stores into 2, then moves to 4.
    Target t = Find(self);
    V value{};
    Operands(self).value(&value);
    auto& pool = ValueOf<V>::pool(); // after the value: evaluating it may have grown the pool
    // A local without a slot drops the value, though its operand has already run with any side
    // effects.
    if (!Checked || static_cast<uint32_t>(t.index) < static_cast<uint32_t>(pool.count())) {
        if constexpr (std::is_same_v<V, SpriteValue>)
            g_store_sprite(t.index, value);
        else
            pool[t.index] = std::move(value);
    }
    if (t.list >= 0) advance(t.list);
}

void copy_sprite(int32_t index, SpriteValue& value) {
    sprite_pool[index] = std::move(value);
}

} // namespace

void (*g_store_sprite)(int32_t index, SpriteValue& value) = copy_sprite;

KUVIX_EXEC ExecNumber exec_read_global_number(const ExecItem* self) {
    return exec_number(number_pool[self->param]);
}

namespace {

// Checked is true for the two local forms and false for the global ones; setter must pair them the
// same way. Numbers and truths are returned directly, the other types through an out pointer.
template <class V> ExecFn reader(VariableForm form) {
    switch (form) {
    case VariableForm::GLOBAL:
        if constexpr (std::is_same_v<V, double>)
            return exec_read_global_number;
        else if constexpr (std::is_same_v<V, uint8_t>)
            return read_truth<find_global<V>, false>;
        else
            return read_slot<V, find_global<V>, false>;
    case VariableForm::GLOBAL_LIST:
        if constexpr (std::is_same_v<V, double>)
            return read_number<find_global_list<V>, false>;
        else if constexpr (std::is_same_v<V, uint8_t>)
            return read_truth<find_global_list<V>, false>;
        else
            return read_slot<V, find_global_list<V>, false>;
    case VariableForm::LOCAL:
        if constexpr (std::is_same_v<V, double>)
            return read_number<find_local<V>, true>;
        else if constexpr (std::is_same_v<V, uint8_t>)
            return read_truth<find_local<V>, true>;
        else
            return read_slot<V, find_local<V>, true>;
    case VariableForm::LOCAL_LIST:
        if constexpr (std::is_same_v<V, double>)
            return read_number<find_local_list<V>, true>;
        else if constexpr (std::is_same_v<V, uint8_t>)
            return read_truth<find_local_list<V>, true>;
        else
            return read_slot<V, find_local_list<V>, true>;
    }
    return {};
}

template <class V> ExecFn setter(VariableForm form) {
    switch (form) {
    case VariableForm::GLOBAL: return write<V, find_global<V>, false>;
    case VariableForm::GLOBAL_LIST: return write<V, find_global_list<V>, false>;
    case VariableForm::LOCAL: return write<V, find_local<V>, true>;
    case VariableForm::LOCAL_LIST: return write<V, find_local_list<V>, true>;
    }
    return {};
}

} // namespace

namespace {

inline ListDescriptor* global_list(const ExecItem* self) {
    int32_t i = self->param2;
    return static_cast<uint32_t>(i) < static_cast<uint32_t>(list_pool.count()) ? &list_pool[i] : nullptr;
}
// With 4 lists, param2 1 is the topmost, index 3; param2 0 gives 4, out of range, hence null.
inline ListDescriptor* local_list(const ExecItem* self) {
    int32_t i = list_pool.count() - self->param2;
    return static_cast<uint32_t>(i) < static_cast<uint32_t>(list_pool.count()) ? &list_pool[i] : nullptr;
}

using ListFinder = ListDescriptor* (*)(const ExecItem*);

// Reading the index leaves the list where it is, unlike reading an element. Without a list the
// result is 0.
template <ListFinder Find> KUVIX_EXEC ExecNumber exec_read_index(const ExecItem* self) {
    ListDescriptor* list = Find(self);
    return exec_number(list != nullptr ? list->index : 0);
}
template <ListFinder Find> KUVIX_EXEC ExecNumber exec_read_step(const ExecItem* self) {
    ListDescriptor* list = Find(self);
    return exec_number(list != nullptr ? list->step : 0);
}

// The index wraps instead of failing: in a list of 5, setting -1 selects 4 and setting 7 selects
// 2.
template <ListFinder Find> KUVIX_EXEC void exec_set_index(const ExecItem* self) {
    ListDescriptor* list = Find(self);
    set_list_index(list, Operands(self).number());
}
template <ListFinder Find> KUVIX_EXEC void exec_set_step(const ExecItem* self) {
    ListDescriptor* list = Find(self);
    int64_t value = to_count(Operands(self).number());
    // The remainder keeps its sign, so a list can step backwards: for size 5, 7 becomes 2 and -7
    // becomes -2. A size of 0 or 1 always gives step 0, which list_advance treats as standing
    // still.
    if (list != nullptr) list->step = static_cast<int32_t>(value % (list->size > 0 ? list->size : 1));
}

} // namespace

ExecFn list_reader(bool step, bool local) {
    if (step) return local ? ExecFn(exec_read_step<local_list>) : ExecFn(exec_read_step<global_list>);
    return local ? ExecFn(exec_read_index<local_list>) : ExecFn(exec_read_index<global_list>);
}

ExecFn list_setter(bool step, bool local) {
    if (step) return local ? ExecFn(exec_set_step<local_list>) : ExecFn(exec_set_step<global_list>);
    return local ? ExecFn(exec_set_index<local_list>) : ExecFn(exec_set_index<global_list>);
}

// The lambda's pointer argument only carries the C++ type for the value type; it is not
// dereferenced.
ExecFn variable_reader(ValueType type, VariableForm form) {
    return with_value_type(type,
                           [form](auto* v) { return reader<std::remove_pointer_t<decltype(v)>>(form); });
}

ExecFn variable_setter(ValueType type, VariableForm form) {
    return with_value_type(type,
                           [form](auto* v) { return setter<std::remove_pointer_t<decltype(v)>>(form); });
}

} // namespace kuvix

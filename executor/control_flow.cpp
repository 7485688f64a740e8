// Control flow: if, while, repeat, break, return, wait, branch and the list index and step.
// Each element's row, compile case and exec function sit together here.
#include "compiler/compile.h"
#include "compiler/fuse.h"
#include "exec/expression.h"
#include "exec/fused.h"
#include "exec/loop_round.h"
#include "exec/variables.h"
#include "executor/message_loop.h"
#include "executor/tables.h"
#include "foundation/integers.h"

#include <utility>

#include <cmath>
#include <type_traits>

namespace kuvix {

namespace {

// How if and while test their condition item: by its call, or, for the forms the compiler picks, by
// making a comparison of two literals or variables, or running an expression item's code, here.
inline bool test_by_call(const ExecItem* condition) {
    return run_truth(condition);
}
template <class Op, OperandKind A, OperandKind B> inline bool test_compare(const ExecItem* condition) {
    return Op::apply(load<A>(condition + 1), load<B>(condition + 2));
}
inline bool test_expression(const ExecItem* condition) {
    return run_expression(condition->param) != 0;
}
using ConditionTest = bool (*)(const ExecItem*);

// if: [if] [condition] [then slot] [else slot]
template <ConditionTest Test> KUVIX_EXEC void exec_if(const ExecItem* self) {
    const ExecItem* condition = self + 1;
    const ExecItem* then_slot = condition + condition->size;
    run_commands(Test(condition) ? then_slot : then_slot + then_slot->size);
}

// while: [while] [condition] [body slot]
template <ConditionTest Test> KUVIX_EXEC void exec_while(const ExecItem* self) {
    const ExecItem* condition = self + 1;
    const ExecItem* body = condition + condition->size;
    LoopRound round;
    while (Test(condition)) {
        run_commands(body);
        if (!round.finish()) return;
    }
}

// The compare forms of one comparison, by the kinds of its two leaf operands.
struct CompareForms {
    ExecFn condition[3][3]; // the fused comparison the condition item holds
    ExecFn if_form[3][3];
    ExecFn while_form[3][3];
};

template <class Op, int... I> constexpr CompareForms compare_forms(std::integer_sequence<int, I...>) {
    CompareForms f{};
    ((f.condition[I / 3][I % 3] = ExecFn(binary<Op, OperandKind(I / 3), OperandKind(I % 3)>)), ...);
    ((f.if_form[I / 3][I % 3] = ExecFn(exec_if<test_compare<Op, OperandKind(I / 3), OperandKind(I % 3)>>)),
     ...);
    ((f.while_form[I / 3][I % 3] =
          ExecFn(exec_while<test_compare<Op, OperandKind(I / 3), OperandKind(I % 3)>>)),
     ...);
    return f;
}
template <class Op> constexpr CompareForms compare_forms() {
    return compare_forms<Op>(std::make_integer_sequence<int, 9>());
}

constexpr CompareForms COMPARE_FORMS[] = {compare_forms<Equal>(),        compare_forms<NotEqual>(),
                                          compare_forms<GreaterEqual>(), compare_forms<LessEqual>(),
                                          compare_forms<Greater>(),      compare_forms<Less>()};

// A compiled if or while takes the compare form when its condition allows it.
// Either way, number blocks may run it as code.
template <bool While> ExecFn conditional_form(const ExecItem& condition) {
    if (condition.fn == ExecFn(exec_truth_expression))
        return While ? ExecFn(exec_while<test_expression>) : ExecFn(exec_if<test_expression>);
    if (condition.size == 3) // a comparison of two leaves
        for (const CompareForms& forms : COMPARE_FORMS)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    if (condition.fn == forms.condition[a][b])
                        return While ? forms.while_form[a][b] : forms.if_form[a][b];
    return While ? ExecFn(exec_while<test_by_call>) : ExecFn(exec_if<test_by_call>);
}
template <bool While> void refine_conditional(int32_t item) {
    exec_buffer[item].fn = conditional_form<While>(exec_buffer[item + 1]);
    note_control_shape(exec_buffer[item].fn, While ? ControlShape::WHILE : ControlShape::IF);
}

// repeat: [repeat] [count] [body slot]; the count's magnitude, rounded, is the number of rounds.
KUVIX_EXEC void exec_repeat(const ExecItem* self) {
    Operands op(self);
    int64_t count = to_count(op.number());
    if (count < 0) count = -count;
    const ExecItem* body = op.at;
    LoopRound round;
    for (int64_t i = 0; i < count; ++i) {
        run_commands(body);
        if (!round.finish()) return;
    }
}

void refine_repeat(int32_t item) {
    note_control_shape(exec_buffer[item].fn, ControlShape::REPEAT);
}

KUVIX_EXEC void exec_break(const ExecItem*) {
    run_flags |= RUN_BREAK;
}
KUVIX_EXEC void exec_return(const ExecItem*) {
    run_flags |= RUN_RETURN;
}

constexpr double TICKS_PER_SECOND = 18.20648;

KUVIX_EXEC void exec_wait_tick(const ExecItem*) {
    render_3d_frame();
    wait_ticks(1);
}

KUVIX_EXEC void exec_wait_seconds(const ExecItem* self) {
    int64_t ticks = to_count(Operands(self).number() * TICKS_PER_SECOND);
    render_3d_frame();
    if (ticks > 0) {
        wait_ticks(ticks > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ticks));
        return;
    }
    pump_pending_messages();
    refresh_display();
    if (paused && run_flags == 0) wait_ticks(0); // holds, tick by tick, until the pause ends
}

bool compile_wait(int32_t node) {
    if (compile_operand(node, ValueType::NUMBER, exec_wait_seconds)) return true;
    exec_append(exec_wait_tick);
    return true;
}

// branch: [header: case count] [tested] [one group of values per case...] [default] [case lists...]
// The values are tried in order until one equals the tested value; its case runs, else the default.
inline bool branch_equal(double a, double b) {
    return a == b || std::isnan(a) || std::isnan(b);
}
inline bool branch_equal(uint8_t a, uint8_t b) {
    return a == b;
}
inline bool branch_equal(const TextString& a, const TextString& b) {
    return a == b;
}
inline bool branch_equal(const SpriteValue& a, const SpriteValue& b) {
    return a.definition == b.definition;
}
template <class R> inline bool branch_equal(const Handle<R>& a, const Handle<R>& b) {
    return a == b;
}

template <class V> KUVIX_EXEC void exec_branch(const ExecItem* self) {
    int32_t cases = self->param;
    Operands op(self);
    V tested{};
    op.value(&tested);
    int32_t chosen = -1;
    for (int32_t c = 0; c < cases; ++c) {
        Operands group(op.take());
        if (chosen >= 0) continue;
        while (group.at < op.at) {
            V value{};
            group.value(&value);
            if (branch_equal(tested, value)) {
                chosen = c;
                break;
            }
        }
    }
    if (chosen < 0) {
        op.command(); // the default
        return;
    }
    op.skip();
    for (int32_t c = 0; c < chosen; ++c) op.skip();
    op.command();
}

constexpr ValueType BRANCH_TYPES[] = {ValueType::NUMBER,  ValueType::TRUTH,  ValueType::ICON,
                                      ValueType::MAP,     ValueType::SPRITE, ValueType::MUSIC,
                                      ValueType::PICTURE, ValueType::SOUND,  ValueType::TEXT};

ExecFn branch_function(ValueType type) {
    return with_value_type(type,
                           [](auto* v) { return ExecFn(exec_branch<std::remove_pointer_t<decltype(v)>>); });
}

// The direct children of node with this element id that have children, in order.
template <class F> void for_children(int32_t node, int32_t element, F f) {
    const Forest& p = g_tree.program;
    if (!p.has_children(node)) return;
    for (int32_t child = node + 1; p.contains(child); child = p.next_sibling(child)) {
        if (p.nodes[child].element_id == element && p.has_children(child) && !node_is_off(p.nodes[child]))
            f(child);
        if (!p.has_sibling(child)) break;
    }
}

bool compile_branch(int32_t node) {
    int32_t header = exec_append(exec_nothing, 0);
    bool tested = false;
    ValueType type = ValueType::NUMBER;
    for_children(node, EL_branch_value, [&](int32_t value) {
        for (ValueType t : BRANCH_TYPES) {
            if (tested) return;
            if (compile_value(t, value + 1)) {
                tested = true;
                type = t;
            }
        }
    });
    if (!tested) return false;
    exec_buffer[header].fn = branch_function(type);

    for_children(node, EL_branch_case, [&](int32_t branch_case) {
        int32_t group = exec_append(exec_nothing); // never run: only the branch walks its values
        for_children(branch_case, EL_branch_case_value,
                     [&](int32_t value) { compile_value(type, value + 1); });
        exec_close(group);
        exec_increment_param(header);
    });
    compile_command_slot(node, SLOT_ID_BASE + EL_branch_default);
    for_children(node, EL_branch_case, [&](int32_t branch_case) {
        compile_list(branch_case, ValueType::COMMAND, exec_list, exec_single);
    });
    return true;
}

// The list a list_index or list_auto node refers to: the global descriptor, or the local one counted
// from the top of ListPool. Returns false when the node names no list.
bool resolve_list(int32_t node, bool& local, int32_t& ref) {
    const ProgramTreeNode& n = g_tree.program.nodes[node];
    if (n.ref_kind == REF_GLOBAL && g_tree.global.contains(n.ref_index)) {
        local = false;
        ref = g_tree.global.info[n.ref_index].list_index;
        return ref >= 0;
    }
    if (n.ref_kind == REF_LOCAL && g_tree.local.contains(n.ref_index)) {
        local = true;
        ref = g_tree.local.info[n.ref_index].list_frame_offset;
        if (ref < 1) return false;
        ref += pending_list_depth;
        return true;
    }
    return false;
}

template <bool Step> bool compile_list_reader(int32_t node) {
    bool local;
    int32_t ref;
    if (!resolve_list(node, local, ref)) return false;
    exec_append(list_reader(Step, local), 0, ref);
    return true;
}

template <bool Step> bool compile_list_setter(int32_t node) {
    bool local;
    int32_t ref;
    if (!resolve_list(node, local, ref)) return false;
    return compile_operand(node, ValueType::NUMBER, list_setter(Step, local), 0, ref);
}

constexpr SlotSpec IF_SLOTS[] = {{EL_if_cond, ValueType::TRUTH, 1},
                                 {EL_if_then, ValueType::COMMAND, 0},
                                 {EL_if_else, ValueType::COMMAND, 0}};
constexpr SlotSpec WHILE_SLOTS[] = {{EL_while_cond, ValueType::TRUTH, 0},
                                    {EL_while_body, ValueType::COMMAND, 0}};
constexpr SlotSpec REPEAT_SLOTS[] = {{EL_repeat_num, ValueType::NUMBER, 0},
                                     {EL_while_body, ValueType::COMMAND, 0}};

const ElementRow CONTROL_ROWS[] = {
    slots<exec_if<test_by_call>>(EL_if, IF_SLOTS, refine_conditional<false>),
    slots<exec_while<test_by_call>>(EL_while, WHILE_SLOTS, refine_conditional<true>),
    slots<exec_repeat>(EL_repeat, REPEAT_SLOTS, refine_repeat),
    nullary<exec_break>(EL_break),
    nullary<exec_return>(EL_return),
    custom(EL_wait, ValueType::COMMAND, compile_wait),
    custom(EL_branch, ValueType::COMMAND, compile_branch),
    custom(EL_list_index, ValueType::NUMBER, compile_list_reader<false>),
    custom(EL_list_auto, ValueType::NUMBER, compile_list_reader<true>),
    custom(EL_list_index, ValueType::COMMAND, compile_list_setter<false>),
    custom(EL_list_auto, ValueType::COMMAND, compile_list_setter<true>),
};

} // namespace

const ElementTable CONTROL_ELEMENTS = element_table(CONTROL_ROWS);

} // namespace kuvix

// The compile driver and the shared forms: lists, slots, operands, variables and user-function calls.
#include "compiler/compile.h"

#include "compiler/fuse.h"
#include "exec/calls.h"
#include "exec/constants.h"
#include "exec/variables.h"
#include "foundation/item_pool.h"
#include "foundation/pools.h"

namespace kuvix {

// Turns the program tree into a flat exec buffer in which an item is followed by the items of its
// operands. compile_program compiles each top-level body; compile_command and compile_value choose
// between variables, calls, constants and element rows, which recurse through the operand, list
// and slot forms. Items are appended before their operands, and a form that fails is cut off again
// by exec_truncate. The pending depths count what calls under construction have pushed so far;
// resolve_variable adds them to local offsets, so each call must leave them as it found them.
int32_t pending_depth[VALUE_TYPE_COUNT];
// Counts pushed lists, not their values; the values go into pending_depth of their type.
int32_t pending_list_depth;

namespace {

const Forest& program() {
    return g_tree.program;
}

int32_t pool_count(ValueType type) {
    return with_pool(type, [](auto& pool) { return pool.count(); });
}

// Where a variable reference points, as the four item variants address it.
struct VariableRef {
    VariableForm form;
    // The pool index for the two global forms, the frame offset for the two local ones.
    int32_t param;
    // The list index or the list's frame offset; -1 for a variable outside any list.
    int32_t param2;
};

// Leaves ref untouched and returns false when the reference leads to no node of its forest or to
// no item in the pool of this type.
bool resolve_variable(ValueType type, int32_t node, VariableRef& ref) {
    const ProgramTreeNode& n = program().nodes[node];
    if (n.ref_kind == REF_GLOBAL) {
        const Forest& g = g_tree.global;
        if (!g.contains(n.ref_index)) return false;
        const NodeInfo& info = g.info[n.ref_index];
        if (info.pool_index < 0 || info.pool_index >= pool_count(type)) return false;
        ref = info.list_index < 0 ? VariableRef{VariableForm::GLOBAL, info.pool_index, -1}
                                  : VariableRef{VariableForm::GLOBAL_LIST, info.pool_index, info.list_index};
        return true;
    }
    if (n.ref_kind == REF_LOCAL) {
        const Forest& l = g_tree.local;
        if (!l.contains(n.ref_index)) return false;
        const NodeInfo& info = l.info[n.ref_index];
        if (info.pool_index < 0 || info.pool_index >= pool_count(type) || info.frame_offset < 1) return false;
        // Offsets count back from the top of the frame, so values already pushed for an unfinished
        // call move the local further away: offset 2 with three numbers pending becomes 5.
        int32_t offset = info.frame_offset + pending_depth[static_cast<int>(type)];
        ref = info.list_frame_offset < 1 ? VariableRef{VariableForm::LOCAL, offset, -1}
                                         : VariableRef{VariableForm::LOCAL_LIST, offset,
                                                       info.list_frame_offset + pending_list_depth};
        return true;
    }
    return false;
}

bool compile_reader(ValueType type, int32_t node) {
    VariableRef ref;
    if (!resolve_variable(type, node, ref)) return false;
    exec_append(variable_reader(type, ref.form), ref.param, ref.param2);
    return true;
}

bool compile_assignment(ValueType type, int32_t node) {
    VariableRef ref;
    if (!resolve_variable(type, node, ref)) return false;
    // The index the setter is about to get, since compile_operand appends it before the value. The
    // fuse functions need it once the value stands behind it.
    int32_t setter = exec_count;
    if (!compile_operand(node, type, variable_setter(type, ref.form), ref.param, ref.param2)) return false;
    if (type == ValueType::NUMBER && g_fuse_items) fuse_assignment(setter, ref.form);
    if (type == ValueType::TEXT && g_fuse_items) fuse_text_append(setter, ref.form);
    return true;
}

// The result local of a value call: the first node of the output group's subtree with the call id.
int32_t find_result_offset(int32_t definition, ValueType type) {
    const Forest& l = g_tree.local;
    if (!l.has_children(definition)) return -1;
    // Nodes lie in preorder, a first child directly after its parent, so a subtree is an unbroken
    // range of indices and end is the first index beyond it.
    int32_t end = definition + l.info[definition].subtree_size;
    for (int32_t child = definition + 1; child < end && l.contains(child); child = l.next_sibling(child)) {
        if (l.nodes[child].element_id == EL_oparam) {
            int32_t group_end = child + l.info[child].subtree_size;
            for (int32_t k = child + 1; k < group_end && l.contains(k); ++k)
                if (l.nodes[k].element_id == call_id_of(type) - SLOT_ID_BASE) return l.info[k].frame_offset;
            // The first output group decides; later ones are not searched.
            return -1;
        }
        if (!l.has_sibling(child)) break;
    }
    return -1;
}

// The argument for a local of the callee among the call node's children, or -1.
int32_t find_argument(int32_t call, int32_t local) {
    const Forest& p = program();
    if (call < 0 || !p.has_children(call)) return -1;
    for (int32_t child = call + 1; p.contains(child); child = p.next_sibling(child)) {
        const ProgramTreeNode& c = p.nodes[child];
        if (c.ref_kind == REF_LOCAL && c.ref_index == local && p.has_children(child)) return child;
        if (!p.has_sibling(child)) break;
    }
    return -1;
}

// A definition whose body is a top-level PROGRAM node: only those get a code start.
bool is_function_body(const ProgramTreeNode& definition) {
    const Forest& p = program();
    return definition.data_section == SECTION_PROGRAM && p.contains(definition.data_index) &&
           p.info[definition.data_index].parent == -1;
}

// A frame of single numbers only (no lists, no other types): the call pushes it itself, each local's
// argument or default as it is evaluated.
bool compile_number_call(int32_t node, int32_t definition, int32_t code, ValueType type, int32_t result) {
    if (type != ValueType::NUMBER && type != ValueType::COMMAND) return false;
    const Forest& l = g_tree.local;
    int32_t end = definition + l.info[definition].subtree_size;
    // This pass only checks and appends nothing, so on false compile_call can still build the
    // general form from the same place.
    for (int32_t k = definition; k < end && l.contains(k); ++k) {
        const NodeInfo& info = l.info[k];
        if (l.nodes[k].element_id == EL_list) return false;
        ValueType vt = variable_type(l.nodes[k].element_id);
        if (vt == ValueType::COMMAND || info.pool_index < 0) continue;
        if (vt != ValueType::NUMBER || info.list_index >= 0) return false;
    }
    int32_t call =
        exec_append(type == ValueType::NUMBER ? ExecFn(exec_call_numbers) : ExecFn(exec_call_numbers_command),
                    code, result);
    int32_t pushed = 0;
    for (int32_t k = definition; k < end && l.contains(k); ++k) {
        const NodeInfo& info = l.info[k];
        // Must skip the same locals as the checking pass, as each one left pushes one number onto
        // the frame.
        if (variable_type(l.nodes[k].element_id) != ValueType::NUMBER || info.pool_index < 0) continue;
        int32_t argument = find_argument(node, k);
        // argument + 1 is the argument's first child, its value. A value that fails has already
        // been truncated, so the default takes its place and the frame keeps its size.
        if (argument < 0 || !compile_value(ValueType::NUMBER, argument + 1)) {
            // The default is the local's own pool item, read like a global; 0 stands in if the
            // index is beyond the pool.
            if (info.pool_index < number_pool.count())
                exec_append(variable_reader(ValueType::NUMBER, VariableForm::GLOBAL), info.pool_index);
            else
                exec_append_number(0);
        }
        // The next argument runs with this number already on the frame: for the third argument a
        // caller's local at offset 1 is read at offset 3.
        ++pending_depth[static_cast<int>(ValueType::NUMBER)];
        ++pushed;
    }
    pending_depth[static_cast<int>(ValueType::NUMBER)] -= pushed;
    exec_close(call);
    return true;
}

// Node -1 asks for the start call, which takes definition 0 of the local forest and finds no
// arguments. A global reference leads through data_index to its definition in the local forest; a
// reference to a local can only be run as a command.
bool compile_call(int32_t node, ValueType type) {
    const Forest& p = program();
    const Forest& l = g_tree.local;
    int32_t definition = 0;
    if (node >= 0) {
        const ProgramTreeNode& n = p.nodes[node];
        if (n.ref_kind == REF_GLOBAL) {
            const Forest& g = g_tree.global;
            if (!g.contains(n.ref_index) || g.nodes[n.ref_index].data_section != SECTION_LOCAL) return false;
            definition = g.nodes[n.ref_index].data_index;
        } else if (n.ref_kind == REF_LOCAL) {
            if (!l.contains(n.ref_index) || type != ValueType::COMMAND) return false;
            const ProgramTreeNode& d = l.nodes[n.ref_index];
            if (!is_function_body(d)) return false;
            // Carries the body alone: no result offset and no setup or release list goes with it.
            exec_append(exec_call_frameless, d.data_index);
            return true;
        } else {
            return false;
        }
    }
    if (!l.contains(definition)) return false;
    const ProgramTreeNode& d = l.nodes[definition];
    if (!is_function_body(d)) return false;
    int32_t result = -1;
    if (type != ValueType::COMMAND) {
        result = find_result_offset(definition, type);
        // Frame offsets start at 1, so this catches both the -1 of a failed search and a result
        // local without a place.
        if (result < 1) return false;
    }

    if (compile_number_call(node, definition, d.data_index, type, result)) return true;

    // The general form is the call item followed by two lists, setup to push the frame and release
    // to pop it. The body is given as a node index until compile_program puts in its code start.
    int32_t call = exec_append(call_function(type), d.data_index, result);
    // The param starts at -1 and rises with each step, so it ends as the count less one: three
    // steps give 2.
    int32_t setup = exec_append(exec_frame_list, -1);
    int32_t counts[VALUE_TYPE_COUNT] = {};
    int32_t lists = 0;
    int32_t end = definition + l.info[definition].subtree_size;
    for (int32_t k = definition; k < end && l.contains(k); ++k) {
        const ProgramTreeNode& local = l.nodes[k];
        const NodeInfo& info = l.info[k];
        if (local.element_id == EL_list) {
            exec_append(exec_list_push, info.list_index);
            exec_increment_param(setup);
            ++pending_list_depth;
            ++lists;
            continue;
        }
        ValueType vt = variable_type(local.element_id);
        if (vt == ValueType::COMMAND || info.pool_index < 0) continue;
        // A list local stands for all its values, pushed together; a list of one value is treated
        // like a single variable and can take an argument.
        int32_t n = info.list_index >= 0 ? list_pool.get(info.list_index).size : 1;
        bool passed = false;
        if (n == 1) {
            int32_t argument = find_argument(node, k);
            // On failure compile_operand removes its push item as well, so the copy of the default
            // below starts from a clean position.
            if (argument >= 0) passed = compile_operand(argument, vt, frame_push_value(vt));
        }
        if (!passed) {
            if (n != 1)
                exec_append(frame_push_copies(vt), info.pool_index, n);
            else
                exec_append(frame_push_copy(vt), info.pool_index);
        }
        exec_increment_param(setup);
        // Raised only after the argument is compiled, because its value is evaluated before it is
        // on the frame. A list of five values moves later offsets by five.
        pending_depth[static_cast<int>(vt)] += n;
        counts[static_cast<int>(vt)] += n;
    }

    exec_close(setup);

    int32_t release = exec_append(exec_frame_list, -1);
    // One pop per type takes all its values: two numbers and a text need two items. Lowering the
    // depths here cancels what the setup loop added.
    for (ValueType vt : RELEASE_ORDER) {
        int32_t c = counts[static_cast<int>(vt)];
        if (c == 0) continue;
        exec_append(frame_pop(vt), c);
        exec_increment_param(release);
        pending_depth[static_cast<int>(vt)] -= c;
    }
    if (lists != 0) {
        // All lists go in one item, after the values.
        exec_append(exec_list_pop, lists);
        exec_increment_param(release);
        pending_list_depth -= lists;
    }
    exec_close(release);
    exec_close(call);
    return true;
}

bool compile_row(const ElementRow& row, int32_t node) {
    switch (row.form) {
    case CompileForm::NULLARY: exec_append(row.fn); return true;
    case CompileForm::CONSTANT: exec_append_number(row.value); return true;
    case CompileForm::OPERAND: return compile_operand(node, row.operand, row.fn);
    case CompileForm::LIST: {
        // compile_list appends its header first, so this is the index at which fuse_operator finds
        // the finished list.
        int32_t header = exec_count;
        if (!compile_list(node, row.operand, row.fn, row.single)) return false;
        if (row.fused != nullptr && g_fuse_items) fuse_operator(header, *row.fused, row.result);
        return true;
    }
    case CompileForm::CUSTOM: return row.compile(node);
    case CompileForm::SLOTS: {
        int32_t item = exec_count;
        // The result needs no check, as compile_slots fills every slot it cannot compile.
        compile_slots(node, row.fn, row.slots, row.slot_count);
        if (row.refine != nullptr && g_fuse_items) row.refine(item);
        return true;
    }
    }
    return false;
}

// A literal or constant of the type, compiled in place; false when the element is none.
bool compile_constant(ValueType type, int32_t node) {
    const ProgramTreeNode& n = program().nodes[node];
    int32_t id = n.element_id;
    switch (type) {
    case ValueType::NUMBER:
        if (id == EL_num) {
            exec_append_number(evaluate_number_literal(program(), node));
            return true;
        }
        if (id >= EL_digit_0 && id <= EL_digit_9) {
            // The digit ids are consecutive, so the distance from EL_digit_0 is the value.
            exec_append_number(id - EL_digit_0);
            return true;
        }
        return false;
    case ValueType::TRUTH:
        if (id == EL_true || id == EL_false) {
            exec_append(id == EL_true ? exec_true : exec_false);
            return true;
        }
        return false;
    case ValueType::TEXT:
        if (id == EL_text_const) {
            // A pool item of its own that keeps the text number, so a language change replaces it too.
            int32_t item = text_pool.push_copy(n.text_index);
            exec_append(variable_reader(ValueType::TEXT, VariableForm::GLOBAL), item);
            return true;
        }
        return false;
    default: return false;
    }
}

} // namespace

// contains must come first, as it guards the index into nodes.
bool node_usable(int32_t node) {
    return program().contains(node) && !node_is_off(program().nodes[node]);
}

// On success the buffer holds the whole value from saved on; on failure it is cut back to saved,
// so callers can try another form or a default at the same place.
bool compile_value(ValueType type, int32_t node) {
    if (type == ValueType::COMMAND) return compile_command(node);
    if (!node_usable(node)) return false;
    const ProgramTreeNode& n = program().nodes[node];
    int32_t saved = exec_count;
    bool ok;
    if (n.ref_kind == REF_GLOBAL || n.ref_kind == REF_LOCAL) {
        if (n.element_id == EL_function)
            ok = compile_call(node, type);
        else if (variable_type(n.element_id) == type)
            ok = compile_reader(type, node);
        else {
            // A reference of another type than the one wanted is no plain read; only an element
            // row for the wanted type can make a value of it.
            const ElementRow* row = find_element(type, n.element_id);
            ok = row != nullptr && compile_row(*row, node);
        }
    } else if (n.ref_kind != REF_ELEMENT) {
        ok = false;
    } else if (compile_constant(type, node)) {
        ok = true;
    } else {
        const ElementRow* row = find_element(type, n.element_id);
        ok = row != nullptr && compile_row(*row, node);
    }
    if (ok)
        exec_close(saved);
    else
        exec_truncate(saved);
    return ok;
}

// Unlike in compile_value, a reference to a variable means an assignment here, with the variable's
// own type deciding the setter. Functions are tested first, so a call is not taken for one.
bool compile_command(int32_t node) {
    if (!node_usable(node)) return false;
    const ProgramTreeNode& n = program().nodes[node];
    int32_t saved = exec_count;
    bool ok = false;
    if (n.ref_kind == REF_GLOBAL || n.ref_kind == REF_LOCAL) {
        ValueType vt = variable_type(n.element_id);
        if (n.element_id == EL_function)
            ok = compile_call(node, ValueType::COMMAND);
        else if (vt != ValueType::COMMAND)
            ok = compile_assignment(vt, node);
        else if (const ElementRow* row = find_element(ValueType::COMMAND, n.element_id))
            ok = compile_row(*row, node);
    } else if (n.ref_kind == REF_ELEMENT) {
        if (const ElementRow* row = find_element(ValueType::COMMAND, n.element_id))
            ok = compile_row(*row, node);
    }
    if (ok)
        exec_close(saved);
    else
        exec_truncate(saved);
    return ok;
}

// Only the first child, at node + 1, is the operand. The item is appended before it, so a missing
// or failing operand takes the item away too.
bool compile_operand(int32_t node, ValueType type, ExecFn fn, int32_t param, int32_t param2) {
    int32_t item = exec_append(fn, param, param2);
    if (program().has_children(node) && compile_value(type, node + 1)) {
        exec_close(item);
        return true;
    }
    exec_truncate(item);
    return false;
}

// Compiles the children of node as entries of one list. Groups are opened in place: their members
// count as entries of this list and the group itself gets no item.
bool compile_list(int32_t node, ValueType type, ExecFn list_fn, ExecFn single_fn) {
    const Forest& p = program();
    int32_t header = exec_append(list_fn, -1);
    IntArray groups; // the groups being walked
    if (p.has_children(node)) {
        int32_t at = node + 1;
        while (p.contains(at)) {
            if (p.nodes[at].element_id == EL_group && p.has_children(at)) {
                groups.push(at);
                ++at;
                continue;
            }
            // An entry that does not compile leaves no item and is not counted; the list goes on
            // without it.
            if (compile_value(type, at)) exec_increment_param(header);
            while (!p.has_sibling(at) && groups.count > 0) at = groups.items[--groups.count];
            // The loop above has climbed out of every group that ended here, so a missing sibling
            // now means the end of the list itself.
            if (!p.has_sibling(at)) break;
            at = p.next_sibling(at);
        }
    }
    groups.clear();
    exec_close(header);
    if (type == ValueType::COMMAND && g_fuse_items) fuse_number_blocks(header);
    // The param holds the count less one, so an untouched -1 means no entries.
    int32_t compiled = exec_buffer[header].param + 1;
    if (compiled == 0) {
        // An empty command list is valid and does nothing. With any other single form an empty
        // list fails, so that the caller can fall back.
        if (single_fn == ExecFn(exec_single)) {
            exec_buffer[header].fn = exec_nothing;
            exec_buffer[header].param = 0;
            return true;
        }
        exec_truncate(header);
        return false;
    }
    // One entry needs no loop, so the header takes the single form; the entry stays where it is.
    if (compiled == 1) exec_buffer[header].fn = single_fn;
    return true;
}

// Appends one command form in every case, with exec_nothing for a missing slot, so the operands
// after it keep their places.
void compile_command_slot(int32_t node, int32_t slot_id) {
    const Forest& p = program();
    bool done = false;
    if (p.contains(node) && p.has_children(node)) {
        for (int32_t child = node + 1; p.contains(child); child = p.next_sibling(child)) {
            if (p.nodes[child].element_id == slot_id - SLOT_ID_BASE && p.has_children(child) &&
                compile_list(child, ValueType::COMMAND, exec_list, exec_single)) {
                done = true;
                break;
            }
            if (!p.has_sibling(child)) break;
        }
    }
    if (!done) exec_append(exec_nothing);
}

// The slots follow the item in table order, one form each, whatever order the children have. Since
// missing ones are filled, this never fails.
bool compile_slots(int32_t node, ExecFn fn, const SlotSpec* slots, int32_t count) {
    int32_t item = exec_append(fn);
    for (int32_t i = 0; i < count; ++i) {
        const SlotSpec& slot = slots[i];
        if (slot.type == ValueType::COMMAND)
            compile_command_slot(node, SLOT_ID_BASE + slot.element);
        else
            compile_slot(node, SLOT_ID_BASE + slot.element, slot.type, slot.fallback);
    }
    exec_close(item);
    return true;
}

// A matching child whose value fails does not end the search; a later sibling may still supply the
// slot. Only numbers and truths use fallback, where any value but 0 means true.
void compile_slot(int32_t node, int32_t slot_id, ValueType type, double fallback) {
    const Forest& p = program();
    if (p.contains(node) && p.has_children(node)) {
        for (int32_t child = node + 1; p.contains(child); child = p.next_sibling(child)) {
            if (p.nodes[child].element_id == slot_id - SLOT_ID_BASE && p.has_children(child) &&
                compile_value(type, child + 1))
                return;
            if (!p.has_sibling(child)) break;
        }
    }
    switch (type) {
    case ValueType::NUMBER: exec_append_number(fallback); break;
    case ValueType::TRUTH: exec_append(fallback != 0 ? exec_true : exec_false); break;
    case ValueType::TEXT: exec_append(exec_empty_text); break;
    case ValueType::ICON: exec_append(exec_empty_icon); break;
    // Reads pool item 0 in place of an empty map.
    case ValueType::MAP: exec_append(variable_reader(ValueType::MAP, VariableForm::GLOBAL), 0); break;
    case ValueType::PICTURE: exec_append(exec_empty_picture); break;
    case ValueType::SOUND: exec_append(exec_empty_sound); break;
    case ValueType::SPRITE: // no slot form of its own: sprite 0, which always exists, stands in
        exec_append(variable_reader(ValueType::SPRITE, VariableForm::GLOBAL), 0);
        break;
    case ValueType::MUSIC: exec_append(exec_empty_music); break;
    case ValueType::COMMAND: exec_append(exec_nothing); break;
    }
}

void compile_program() {
    const Forest& p = program();
    for (int32_t top = 0; p.contains(top); top = p.next_sibling(top)) {
        // Set before the list is compiled, so it is the index of the list's header. Even an empty
        // body leaves exec_nothing there for calls to reach.
        p.info[top].code_start = exec_count;
        compile_list(top, ValueType::COMMAND, exec_list, exec_single);
        if (p.info[top].subtree_size < 1) break;
    }
    exec_start = exec_count;
    // Without a usable start definition, anything appended for the call is dropped and exec_start
    // goes back to 0.
    if (!compile_call(-1, ValueType::COMMAND)) {
        exec_truncate(exec_start);
        exec_start = 0;
    }
    // Calls hold a PROGRAM node until every body has its code start.
    for (int32_t i = 0; i < exec_count; ++i) {
        ExecItem& item = exec_buffer[i];
        // Waiting until now lets a body call itself or one compiled later. A call to node 40 whose
        // code starts at item 120 changes from 40 to 120; each item is visited once, so the new
        // number is not taken for a node again.
        if (is_call_function(item.fn) && p.contains(item.param)) item.param = p.info[item.param].code_start;
    }
}

} // namespace kuvix

#include "compiler/fuse.h"

#include "exec/expression.h"
#include "exec/fused.h"
#include "foundation/integers.h"
#include "foundation/pools.h"

namespace kuvix {

namespace {

// The operator an item runs, if it is one of a fused row's forms or its generic n-ary function.
struct OperatorItem {
    ExprOperator code;
    int32_t operands;
    bool whole; // mod by a whole literal: the divisor is the item's param2
};

bool operator_of(const ExecItem& item, OperatorItem& found) {
    for (const ElementRow* row : registered_fused_rows()) {
        const FusedForms& forms = *row->fused;
        if (item.fn == row->fn) {
            found = {forms.code, item.param + 1, false};
            return true;
        }
        for (int a = 0; a < OPERAND_KINDS; ++a) {
            if (forms.by_whole[a].command != nullptr && item.fn == forms.by_whole[a]) {
                found = {forms.code, 2, true};
                return true;
            }
            for (int b = 0; b < OPERAND_KINDS; ++b)
                if (item.fn == forms.binary[a][b]) {
                    found = {forms.code, 2, false};
                    return true;
                }
        }
    }
    return false;
}

bool is_comparison(ExprOperator code) {
    return code >= OP_EQ;
}

// Code names a global list only when it exists now: global lists stay while the program runs, so the
// code need not look again.
bool list_exists(int32_t list) {
    return static_cast<uint32_t>(list) < static_cast<uint32_t>(list_pool.count());
}

// Appends the code of the tree at item (its value in the accumulator); false when some part of it is
// not a leaf or a number operator, or it grows past the limits.
struct Emitter {
    int32_t depth = 0;
    int32_t operators = 0;
    bool top = true;         // a comparison may only head the tree
    bool reads_list = false; // a list element is read: its list moves on

    bool emit(const ExecItem* item) {
        OperandKind kind = operand_kind(*item);
        if (kind != OperandKind::ITEM) return leaf(EXPR_LOAD, kind, *item);
        if (item->fn == variable_reader(ValueType::NUMBER, VariableForm::GLOBAL_LIST)) {
            if (!list_exists(item->param2)) return false;
            expression_append({EXPR_LOAD_LIST, item->param, item->param2});
            reads_list = true;
            ++operators; // a read worth a call
            return within_limits();
        }
        if (item->fn == ExecFn(exec_number_expression) ||
            item->fn == ExecFn(exec_truth_expression)) { // a subtree made into an expression already
            if (depth + expression_depth(item->param, item->param2) > EXPR_STACK_LIMIT) return false;
            for (int32_t i = 0; i < item->param2 - 1; ++i) { // all but its end
                ExprOp copied = g_expressions.ops[item->param + i];
                if (copied.code == EXPR_LOAD_LIST) reads_list = true;
                expression_append(copied);
            }
            operators += 2;
            return within_limits();
        }
        OperatorItem op;
        if (!operator_of(*item, op)) return false;
        if (is_comparison(op.code) && (!top || op.operands != 2)) return false;
        top = false;
        ++operators;
        uint16_t base = static_cast<uint16_t>(EXPR_OPERATORS + op.code * FORMS);
        const ExecItem* operand = item + 1;
        int32_t k = 1;
        const ExecItem* second = operand + operand->size;
        OperandKind first = operand_kind(*operand);
        OperandKind second_kind = operand_kind(*second);
        if (first != OperandKind::ITEM && !op.whole && second_kind != OperandKind::ITEM) {
            // two leaves: one pair
            int32_t arg = leaf_arg(first, *operand), arg2 = leaf_arg(second_kind, *second);
            expression_append({static_cast<uint16_t>(EXPR_PAIRS + op.code * 9 + static_cast<int>(first) * 3 +
                                                     static_cast<int>(second_kind)),
                               arg, arg2});
            operand = second;
            k = 2;
        } else if (first != OperandKind::ITEM && !op.whole && second_kind == OperandKind::ITEM) {
            // leaf op tree: the tree first, then the leaf on the left
            if (!emit(second)) return false;
            if (!leaf(static_cast<uint16_t>(base + FORM_LEFT_LITERAL), first, *operand)) return false;
            operand = second;
            k = 2;
        } else if (!emit(operand)) {
            return false;
        }
        for (; k < op.operands; ++k) {
            operand += operand->size;
            if (op.whole) {
                expression_append({EXPR_MOD_WHOLE, expression_divisor(static_cast<uint32_t>(item->param2))});
                continue;
            }
            OperandKind b = operand_kind(*operand);
            if (b != OperandKind::ITEM) {
                if (!leaf(base, b, *operand)) return false;
                continue;
            }
            if (++depth > EXPR_STACK_LIMIT) return false;
            expression_append({EXPR_PUSH, 0});
            if (!emit(operand)) return false;
            --depth;
            expression_append({static_cast<uint16_t>(base + FORM_STACK), 0});
        }
        return within_limits();
    }

    static int32_t leaf_arg(OperandKind kind, const ExecItem& item) {
        return kind == OperandKind::LITERAL ? expression_literal(item_number(item)) : item.param;
    }
    static bool leaf(uint16_t base, OperandKind kind, const ExecItem& item) {
        expression_append({static_cast<uint16_t>(base + static_cast<uint16_t>(kind)), leaf_arg(kind, item)});
        return within_limits();
    }
    static bool within_limits() { return g_expressions.count < (1 << 30); }
};

// Where the code and its tables end, to take back what a failed attempt appended.
struct CodeMark {
    int32_t ops = g_expressions.count, literals = g_expressions.literal_count,
            divisors = g_expressions.divisor_count;
    void restore() const {
        g_expressions.count = ops;
        g_expressions.literal_count = literals;
        g_expressions.divisor_count = divisors;
    }
};

// The code of the tree at item, or false with nothing left behind; at least min_operators operators.
bool make_expression(const ExecItem* item, int32_t min_operators, int32_t& start, int32_t& count,
                     bool* reads_list = nullptr) {
    CodeMark mark;
    start = g_expressions.count;
    Emitter e;
    if (e.emit(item) && e.operators >= min_operators && g_expressions.count - start <= EXPR_CODE_LIMIT) {
        count = g_expressions.count - start;
        if (reads_list != nullptr) *reads_list = e.reads_list;
        return true;
    }
    mark.restore();
    return false;
}

// A store of v after v op acc or v op leaf, + - * / mod: the last op and the store as one update.
bool fold_update(const ExprOp& store) {
    bool global = store.code == EXPR_STORE, local = store.code == EXPR_STORE + 1;
    if ((!global && !local) || g_expressions.count == 0) return false;
    ExprOp& last = g_expressions.ops[g_expressions.count - 1];
    if (last.code >= EXPR_OPERATORS && last.code < EXPR_PAIRS) {
        int op = (last.code - EXPR_OPERATORS) / FORMS, form = (last.code - EXPR_OPERATORS) % FORMS;
        if (op > OP_MOD || last.arg != store.arg || form != (global ? FORM_LEFT_GLOBAL : FORM_LEFT_LOCAL))
            return false;
        last = {static_cast<uint16_t>(EXPR_UPDATE_LEFT + op * 2 + (local ? 1 : 0)), store.arg};
        return true;
    }
    if (last.code >= EXPR_PAIRS && last.code < EXPR_STORE_LIST) {
        int op = (last.code - EXPR_PAIRS) / 9, first = (last.code - EXPR_PAIRS) % 9 / 3,
            second = (last.code - EXPR_PAIRS) % 3;
        if (op > OP_MOD || last.arg != store.arg || first != (global ? FORM_GLOBAL : FORM_LOCAL))
            return false;
        last = {static_cast<uint16_t>(EXPR_UPDATE_PAIR + op * 6 + (local ? 3 : 0) + second), store.arg,
                last.arg2};
        return true;
    }
    return false;
}

// A store of v after a value that is the load of a leaf: one move.
bool fold_move(const ExprOp& store) {
    if (g_expressions.count == 0) return false;
    ExprOp& last = g_expressions.ops[g_expressions.count - 1];
    if (last.code >= EXPR_LOAD + 3) return false; // not the load of a leaf
    int target = store.code == EXPR_STORE            ? 0
                 : store.code == EXPR_STORE + 1      ? 3
                 : store.code == EXPR_STORE_LIST     ? 6
                 : store.code == EXPR_SET_LIST_INDEX ? 9
                                                     : -1;
    if (target < 0) return false;
    last = {static_cast<uint16_t>(EXPR_MOVE + target + last.code), store.arg, store.arg2, last.arg};
    return true;
}

// The code of a number assignment (its operand's value, then the store), or false: a fused one, an
// element of a global list, or the index of a global list.
bool assignment_code(const ExecItem& setter) {
    VariableForm form;
    ExprOp store{};
    if (is_number_assignment(setter.fn, form))
        store = {static_cast<uint16_t>(EXPR_STORE + (form == VariableForm::GLOBAL ? 0 : 1)), setter.param};
    else if (setter.fn == variable_setter(ValueType::NUMBER, VariableForm::GLOBAL_LIST))
        store = {EXPR_STORE_LIST, setter.param, setter.param2};
    else if (setter.fn == list_setter(false, false))
        store = {EXPR_SET_LIST_INDEX, setter.param2};
    else
        return false;
    if ((store.code == EXPR_STORE_LIST && !list_exists(store.arg2)) ||
        (store.code == EXPR_SET_LIST_INDEX && !list_exists(store.arg)))
        return false;
    CodeMark mark;
    int32_t start, count;
    bool reads_list = false;
    if (!make_expression(&setter + 1, 0, start, count, &reads_list)) return false;
    // A list store takes its target before its value, which could move the list: keep the items then.
    if (reads_list && (store.code == EXPR_STORE_LIST || store.code == EXPR_SET_LIST_INDEX)) {
        mark.restore();
        return false;
    }
    if (!(count == 1 && fold_move(store)) && !fold_update(store)) expression_append(store);
    if (g_expressions.count - mark.ops > EXPR_CODE_LIMIT * 4) {
        mark.restore();
        return false;
    }
    return true;
}

struct ControlForm {
    ExecFn fn;
    ControlShape shape;
};
constexpr int32_t CONTROL_FORM_LIMIT = 128;
ControlForm g_control_forms[CONTROL_FORM_LIMIT];
int32_t g_control_form_count = 0;

bool control_shape_of(ExecFn fn, ControlShape& shape) {
    for (int32_t i = 0; i < g_control_form_count; ++i)
        if (g_control_forms[i].fn == fn) {
            shape = g_control_forms[i].shape;
            return true;
        }
    return false;
}

// A statement's code stays within this many ops (loops copy the blocks of their bodies).
constexpr int32_t STATEMENT_CODE_LIMIT = 1 << 14;

// Appends the code of statements: assignments, number blocks already made, and the loops and ifs whose
// counts, conditions and bodies are all code.
struct BlockCoder {
    int32_t nesting = 0; // loops around the statement being coded
    bool has_loop = false;

    static int32_t append(uint16_t code, int32_t arg = 0) { return expression_append({code, arg}); }
    static int32_t here() { return g_expressions.count; }
    static void jump_to(int32_t from, int32_t target) {
        *expression_jump_distance(g_expressions.ops[from]) = target - from;
    }
    // Jumps when the condition just coded is false: a comparison of two leaves, or of the value so far
    // with a leaf, becomes one op with the jump.
    static int32_t jump_unless() {
        ExprOp& last = g_expressions.ops[here() - 1];
        int pair = last.code - EXPR_PAIRS, operation = last.code - EXPR_OPERATORS;
        if (last.code >= EXPR_PAIRS && last.code < EXPR_STORE_LIST && pair / 9 >= OP_EQ) {
            last.code = static_cast<uint16_t>(EXPR_JUMP_UNLESS + (pair / 9 - OP_EQ) * 9 + pair % 9);
            return here() - 1;
        }
        if (last.code >= EXPR_OPERATORS && last.code < EXPR_PAIRS && operation / FORMS >= OP_EQ &&
            operation % FORMS <= FORM_LOCAL) {
            last.code = static_cast<uint16_t>(EXPR_JUMP_UNLESS_ACC + (operation / FORMS - OP_EQ) * 3 +
                                              operation % FORMS);
            return here() - 1;
        }
        return append(EXPR_JUMP_IF_FALSE);
    }
    static bool value(const ExecItem* item) {
        int32_t start, count;
        return make_expression(item, 0, start, count);
    }

    bool statement(const ExecItem& item) {
        CodeMark mark;
        if (!statement_parts(item) || here() - mark.ops > STATEMENT_CODE_LIMIT) {
            mark.restore();
            return false;
        }
        return true;
    }

    bool statement_parts(const ExecItem& item) {
        if (item.fn == ExecFn(exec_number_block)) return copy_block(item);
        ControlShape shape;
        if (!control_shape_of(item.fn, shape)) return assignment_code(item);
        const ExecItem* first = &item + 1; // the count or the condition
        const ExecItem* slot = first + first->size;
        switch (shape) {
        case ControlShape::REPEAT: {
            if (nesting == EXPR_LOOP_LIMIT || !value(first)) return false;
            int32_t enter = append(EXPR_REPEAT_ENTER);
            if (!body(slot)) return false;
            int32_t next = append(EXPR_REPEAT_NEXT);
            jump_to(next, enter + 1);
            jump_to(enter, next + 1);
            return true;
        }
        case ControlShape::WHILE: {
            if (nesting == EXPR_LOOP_LIMIT) return false;
            append(EXPR_WHILE_ENTER);
            int32_t condition = here();
            if (!value(first)) return false;
            int32_t test = jump_unless();
            ExprOp compare = g_expressions.ops[test];
            if (!body(slot)) return false;
            int32_t next;
            if (test == condition && compare.code >= EXPR_JUMP_UNLESS && compare.code < EXPR_MOVE) {
                // the round ends by the comparison of two leaves
                compare.code = static_cast<uint16_t>(compare.code - EXPR_JUMP_UNLESS + EXPR_WHILE_AGAIN);
                next = expression_append(compare);
                jump_to(next, test + 1);
            } else {
                next = append(EXPR_WHILE_NEXT);
                jump_to(next, condition);
            }
            jump_to(test, append(EXPR_WHILE_EXIT));
            return true;
        }
        case ControlShape::IF: {
            const ExecItem* else_slot = slot + slot->size;
            if (!value(first)) return false;
            int32_t test = jump_unless();
            if (!commands(slot)) return false;
            if (else_slot->fn == ExecFn(exec_nothing)) {
                jump_to(test, here());
                return true;
            }
            int32_t skip = append(EXPR_JUMP);
            jump_to(test, here());
            if (!commands(else_slot)) return false;
            jump_to(skip, here());
            return true;
        }
        }
        return false;
    }

    bool body(const ExecItem* slot) {
        has_loop = true;
        ++nesting;
        bool ok = commands(slot);
        --nesting;
        return ok;
    }

    // Every command of a command slot.
    bool commands(const ExecItem* slot) {
        if (slot->fn == ExecFn(exec_nothing)) return true;
        if (slot->fn == ExecFn(exec_single)) return statement(slot[1]);
        if (slot->fn != ExecFn(exec_list)) return false;
        for (const ExecItem* child = slot + 1; child < slot + slot->size; child += child->size)
            if (!statement(*child)) return false;
        return true;
    }

    // A number block's code but its end; its loops nest inside the ones around it.
    bool copy_block(const ExecItem& block) {
        int32_t loops = expression_loop_depth(block.param, block.param2);
        if (nesting + loops > EXPR_LOOP_LIMIT) return false;
        if (loops > 0) has_loop = true;
        for (int32_t i = 0; i < block.param2 - 1; ++i) expression_append(g_expressions.ops[block.param + i]);
        return true;
    }
};

} // namespace

void note_control_shape(ExecFn fn, ControlShape shape) {
    ControlShape known;
    if (control_shape_of(fn, known) || g_control_form_count == CONTROL_FORM_LIMIT) return;
    g_control_forms[g_control_form_count++] = {fn, shape};
}

bool is_number_assignment(ExecFn fn, VariableForm& form) {
    for (VariableForm f : {VariableForm::GLOBAL, VariableForm::LOCAL}) {
        form = f;
        if (fn == expression_assignment(f)) return true;
        for (int k = 0; k < OPERAND_KINDS; ++k) {
            if (fn == fused_assignment(f, OperandKind(k))) return true;
            for (const ElementRow* row : registered_fused_rows()) {
                const ExecFn* update =
                    f == VariableForm::GLOBAL ? row->fused->update_global : row->fused->update_local;
                if (update[k].command != nullptr && fn == update[k]) return true;
            }
        }
    }
    return false;
}

void fuse_number_blocks(int32_t header) {
    const ExecItem* end = exec_buffer + header + exec_buffer[header].size;
    ExecItem* run = nullptr; // the first assignment of the run being gathered
    int32_t run_length = 0, run_start = 0;
    bool run_has_loop = false;
    CodeMark before_run;
    auto close_run = [&](ExecItem* run_end) {
        if (run_length >= 2 || run_has_loop) {
            run->fn = exec_number_block;
            run->param = run_start;
            expression_append({EXPR_END, 0});
            run->param2 = g_expressions.count - run_start;
            run->size = static_cast<int32_t>(run_end - run);
        } else {
            before_run.restore();
        }
        run = nullptr;
        run_length = 0;
        run_has_loop = false;
    };
    for (ExecItem* child = exec_buffer + header + 1; child < end; child += child->size) {
        CodeMark mark;
        BlockCoder coder;
        if (coder.statement(*child)) {
            if (run == nullptr) {
                run = child;
                run_start = mark.ops;
                before_run = mark;
            }
            ++run_length;
            run_has_loop |= coder.has_loop;
            continue;
        }
        if (run != nullptr) close_run(child);
    }
    if (run != nullptr) close_run(const_cast<ExecItem*>(end));
}

void fuse_operator(int32_t header, const FusedForms& forms, ValueType result) {
    ExecItem& op = exec_buffer[header];
    if (op.param == 1) { // two operands: read in place
        const ExecItem& a = exec_buffer[header + 1];
        const ExecItem& b = exec_buffer[header + 1 + a.size];
        int ka = static_cast<int>(operand_kind(a));
        double d = operand_kind(b) == OperandKind::LITERAL ? item_number(b) : 0;
        if (forms.by_whole[ka].command != nullptr && d >= 2 && d < 2147483648.0 &&
            d == static_cast<int32_t>(d)) {
            op.fn = forms.by_whole[ka];
            op.param2 = static_cast<int32_t>(d);
            op.param = static_cast<int32_t>(divisor_magic(static_cast<uint32_t>(d)));
        } else {
            op.fn = forms.binary[ka][static_cast<int>(operand_kind(b))];
        }
    }
    int32_t start, count;
    if (make_expression(&op, 2, start, count)) {
        expression_append({EXPR_END, 0});
        ++count;
        op.fn = result == ValueType::TRUTH ? ExecFn(exec_truth_expression) : ExecFn(exec_number_expression);
        op.param = start;
        op.param2 = count;
    }
}

void fuse_assignment(int32_t setter, VariableForm form) {
    if (form != VariableForm::GLOBAL && form != VariableForm::LOCAL) return;
    ExecItem& set = exec_buffer[setter];
    const ExecItem& x = exec_buffer[setter + 1];
    set.fn = fused_assignment(form, operand_kind(x));
    // v := v op x, x a leaf or any item: one update.
    if (x.param == 1 && x.size >= 3) {
        const ExecItem& v = exec_buffer[setter + 2];
        if (v.fn == variable_reader(ValueType::NUMBER, form) && v.param == set.param) {
            int kx = static_cast<int>(operand_kind(exec_buffer[setter + 2 + v.size]));
            int kv =
                static_cast<int>(form == VariableForm::GLOBAL ? OperandKind::GLOBAL : OperandKind::LOCAL);
            for (const ElementRow* row : registered_fused_rows()) {
                const FusedForms& forms = *row->fused;
                const ExecFn* update =
                    form == VariableForm::GLOBAL ? forms.update_global : forms.update_local;
                if (update[kx].command != nullptr && forms.binary[kv][kx] == x.fn) {
                    set.fn = update[kx];
                    return;
                }
            }
        }
    }
    // v := any tree of operators: the assignment runs its code.
    if (x.fn == ExecFn(exec_number_expression)) {
        set.fn = expression_assignment(form);
        return;
    }
    int32_t start, count;
    if (operand_kind(x) == OperandKind::ITEM && make_expression(&x, 1, start, count)) {
        expression_append({EXPR_END, 0});
        ++count;
        set.fn = expression_assignment(form);
        ExecItem& operand = exec_buffer[setter + 1];
        operand.fn = exec_number_expression; // its code now, run by the assignment
        operand.param = start;
        operand.param2 = count;
    }
}

// text_add of two or more operands, the first a reader of v itself.
void fuse_text_append(int32_t setter, VariableForm form) {
    ExecFn append = fused_text_append(form);
    const ElementRow* add = find_element(ValueType::TEXT, EL_text_add);
    const ExecItem& x = exec_buffer[setter + 1];
    if (append.command == nullptr || add == nullptr || x.fn != add->fn || x.size < 3) return;
    const ExecItem& v = exec_buffer[setter + 2];
    if (v.fn == variable_reader(ValueType::TEXT, form) && v.param == exec_buffer[setter].param)
        exec_buffer[setter].fn = append;
}

} // namespace kuvix

/*
 * Picks the exec functions that run a whole assignment in one call. operand_kind classifies an
 * operand by its function, and that kind subscripts a table of assign instantiations, one table
 * per scope. Text appends have their own function. The list forms get an empty ExecFn.
 */
#include "exec/fused.h"

#include <array>

namespace kuvix {

bool g_fuse_items = true;

// A list element counts as ITEM: load reads in place without advancing a list, so it must be
// called.
OperandKind operand_kind(const ExecItem& item) {
    if (item.fn == ExecFn(exec_number_constant)) return OperandKind::LITERAL;
    if (item.fn == variable_reader(ValueType::NUMBER, VariableForm::GLOBAL)) return OperandKind::GLOBAL;
    if (item.fn == variable_reader(ValueType::NUMBER, VariableForm::LOCAL)) return OperandKind::LOCAL;
    return OperandKind::ITEM;
}

namespace {

template <VariableForm F, int... I> constexpr auto assignments(std::integer_sequence<int, I...>) {
    return std::array<ExecFn, OPERAND_KINDS>{ExecFn(assign<F, OperandKind(I)>)...};
}

constexpr auto GLOBAL_ASSIGNMENTS =
    assignments<VariableForm::GLOBAL>(std::make_integer_sequence<int, OPERAND_KINDS>());
constexpr auto LOCAL_ASSIGNMENTS =
    assignments<VariableForm::LOCAL>(std::make_integer_sequence<int, OPERAND_KINDS>());

template <VariableForm F> KUVIX_EXEC void append_text(const ExecItem* self) {
    const ExecItem* list = self + 1;
    int32_t index = F == VariableForm::GLOBAL ? self->param : text_pool.count() - self->param;
    Operands op(list);
    TextString text, tail;
    op.text(&text); // v itself
    op.text(&tail);
    // param counts the pieces after v: with 3, tail already holds the first and the loop adds two.
    if (list->param > 1) {
        TextString next;
        for (int32_t n = list->param - 1; n > 0; --n) {
            op.text(&next);
            tail.append(next);
        }
    }
    // After the pieces: running them may have grown the pool, or left a local without its frame.
    if (F == VariableForm::LOCAL && static_cast<uint32_t>(index) >= static_cast<uint32_t>(text_pool.count()))
        return;
    TextString& target = text_pool[index];
    // Dropping target's reference leaves text the sole owner. In v := text_add(v, v) tail is a
    // third holder, so target stays.
    if (target.record() == text.record() && text.reference_count() == 2) target = TextString();
    text.append(tail);
    target = std::move(text);
}

} // namespace

ExecFn fused_text_append(VariableForm form) {
    if (form == VariableForm::GLOBAL) return append_text<VariableForm::GLOBAL>;
    if (form == VariableForm::LOCAL) return append_text<VariableForm::LOCAL>;
    return {};
}

ExecFn fused_assignment(VariableForm form, OperandKind x) {
    if (form == VariableForm::GLOBAL) return GLOBAL_ASSIGNMENTS[static_cast<int>(x)];
    if (form == VariableForm::LOCAL) return LOCAL_ASSIGNMENTS[static_cast<int>(x)];
    return {};
}

} // namespace kuvix

#include "exec/fused.h"

#include <array>

namespace kuvix {

bool g_fuse_items = true;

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

} // namespace

ExecFn fused_assignment(VariableForm form, OperandKind x) {
    if (form == VariableForm::GLOBAL) return GLOBAL_ASSIGNMENTS[static_cast<int>(x)];
    if (form == VariableForm::LOCAL) return LOCAL_ASSIGNMENTS[static_cast<int>(x)];
    return {};
}

} // namespace kuvix

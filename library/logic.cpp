// not, and, or, xor. `and` and `or` stop at the deciding operand and jump over the rest: the first item
// of every operand carries the distance to the end of the whole operand list.
#include "library/tables.h"

namespace kuvix {

namespace {

uint8_t exec_truth_identity() {
    return run_truth();
}
uint8_t exec_not() {
    return !run_truth();
}

uint8_t exec_and() {
    int32_t n = self().param;
    for (;;) {
        if (!run_truth()) {
            if (n > 0) skip_slot();
            return 0;
        }
        if (--n < 0) return 1;
    }
}

uint8_t exec_or() {
    int32_t n = self().param;
    for (;;) {
        if (run_truth()) {
            if (n > 0) skip_slot();
            return 1;
        }
        if (--n < 0) return 0;
    }
}

uint8_t exec_xor() {
    int32_t n = self().param;
    uint8_t r = 0;
    do r ^= run_truth() ? 1 : 0;
    while (--n >= 0);
    return r;
}

constexpr ValueType T = ValueType::TRUTH;

const ElementRow LOGIC_ROWS[] = {
    operand(EL_not, exec_not, T),
    list(EL_and, exec_and, exec_truth_identity, T),
    list(EL_or, exec_or, exec_truth_identity, T),
    list(EL_xor, exec_xor, exec_truth_identity, T),
};

} // namespace

const ElementTable LOGIC_ELEMENTS = element_table(LOGIC_ROWS);

} // namespace kuvix

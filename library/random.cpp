// `random`: with an operand x a value in [0, x) (in (x, 0] for negative x), without one in [0, 1).
#include "library/random.h"
#include "compiler/compile.h"
#include "library/tables.h"

namespace kuvix {

uint32_t random_seed;

namespace {

double exec_random_unit(const ExecItem*) {
    return random_draw();
}
double exec_random_scaled(const ExecItem* self) {
    Operands op(self);
    double x = op.number();
    return random_draw() * x;
}

// The operand is optional: without a usable one the element draws from [0, 1).
bool compile_random(int32_t node) {
    if (compile_operand(node, ValueType::NUMBER, item_fn<exec_random_scaled>)) return true;
    exec_append(item_fn<exec_random_unit>);
    return true;
}

const ElementRow RANDOM_ROWS[] = {
    custom(EL_random, ValueType::NUMBER, compile_random),
};

} // namespace

const ElementTable RANDOM_ELEMENTS = element_table(RANDOM_ROWS);

} // namespace kuvix

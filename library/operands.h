// Running number operands with the two commonest operand kinds, number constants and global number
// variables, read in place instead of through their items' calls. The values are the ones the items
// would give: the same pool read as the global reader.
#pragma once
#include "exec/constants.h"
#include "exec/exec.h"
#include "foundation/pools.h"

namespace kuvix {

extern const NumberFn GLOBAL_NUMBER_READER;

inline double next_number() {
    const ExecItem* item = current_item++;
    NumberFn fn = item->fn.number;
    if (fn == exec_number_constant) return item_number(*item);
    if (fn == GLOBAL_NUMBER_READER) return number_pool.get(item->param);
    return fn();
}

} // namespace kuvix

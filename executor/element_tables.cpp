// Every subsystem's element table, registered before the program is compiled. A subsystem with
// elements adds its table here once; its elements are then local changes to that table.
#include "executor/element_tables.h"

#include "executor/control_flow.h"

namespace kuvix {

void register_all_elements() {
    register_elements(CONTROL_ELEMENTS);
    register_elements(PROGRAM_ELEMENTS);
}

} // namespace kuvix

// Every subsystem's element table, registered before the program is compiled. A subsystem with
// elements adds its table here once; its elements are then local changes to that table.
#include "executor/element_tables.h"

#include "devices/file_elements.h"
#include "executor/control_flow.h"
#include "library/tables.h"

namespace kuvix {

void register_all_elements() {
    register_elements(CONTROL_ELEMENTS);
    register_elements(PROGRAM_ELEMENTS);
    register_elements(ARITHMETIC_ELEMENTS);
    register_elements(MATH_ELEMENTS);
    register_elements(RANDOM_ELEMENTS);
    register_elements(BIT_ELEMENTS);
    register_elements(LOGIC_ELEMENTS);
    register_elements(COMPARISON_ELEMENTS);
    register_elements(DATE_TIME_ELEMENTS);
    register_elements(TEXT_ELEMENTS);
    register_elements(COLOR_ELEMENTS);
    register_elements(FILE_ELEMENTS);
}

} // namespace kuvix

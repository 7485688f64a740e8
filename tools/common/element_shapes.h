// What the compiler reads of an element's children: the forms of the run-time's registration rows, read
// through the compiler's registry, and the shapes of the rows whose compile functions are written by hand.
#pragma once
#include "compiler/elements.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kuvix::tools {

enum class ShapeForm : uint8_t {
    UNKNOWN,          // a hand-written compile function this table does not describe
    NONE,             // no operands: children are never read
    OPERAND,          // the first child as the operand type; without one the element is left out
    OPTIONAL_OPERAND, // the first child when it compiles, else the element's form without an operand
    LIST,             // every child (groups flattened) as the operand type; at least one must compile
    SLOTS,            // named slot children in any order, an absent one by its default
    BRANCH,           // branch_value, branch_case (with branch_case_value) and branch_default
    LIST_READER,      // a reference to a list (or a member of one); no operands
    LIST_SETTER,      // a reference to a list, with one number operand
    SPRITE_READER,    // a reference to a sprite variable (or a member of a list of them); no operands
    SPRITE_SETTER,    // a reference to a sprite variable, with one operand of the operand type
};

struct ElementShape {
    ShapeForm form = ShapeForm::UNKNOWN;
    ValueType operand = ValueType::COMMAND; // OPERAND, OPTIONAL_OPERAND, LIST
    std::span<const SlotSpec> slots;        // SLOTS
};

// How the compiler reads the element where this type is read (COMMAND: as a command); nullptr when the
// run-time compiles it as no such thing.
const ElementShape* element_shape(int32_t id, ValueType type);

// True when the run-time has a row for the element as any type.
bool element_compiled(int32_t id);

// The slot that an operand written without a name fills (repeat 10: repeat_num), or -1: the first slot
// of the element's slot rows when it takes a value and no other row of the element reads operands.
int32_t positional_slot(int32_t id);

// True for a slot that holds commands (if_then, while_body, branch_default ...).
bool command_slot(int32_t slot);

// The elements that have this slot among their slots.
std::vector<int32_t> slot_owners(int32_t slot);

// The hand-written compile functions (CUSTOM rows) without a shape here, as (id, result type).
std::vector<std::pair<int32_t, ValueType>> undescribed_custom_rows();

} // namespace kuvix::tools

// The keyboard in program windows: what a key press does with the focus, the buttons and the Escape
// entry, decided from the window table before the message is dispatched.
#pragma once
#include <cstdint>

namespace kuvix {

enum class KeyAction : uint8_t {
    PASS,        // the control (or the window) has the key
    SWALLOW,     // taken, nothing happens
    FOCUS,       // the focus moves to the target
    PRESS,       // the target gets the focus and is pressed
    SELECT,      // the target radio button gets the focus and is selected
    ESCAPE,      // the target's clicked flag is set
    FIND_DIALOG, // the find dialog opens for the target rich edit
    FIND_NEXT,   // the target rich edit selects the next occurrence
};

struct KeyDecision {
    KeyAction action = KeyAction::PASS;
    int32_t target = -1;
};

// A key-down of this virtual key with the focus on entry focused, in the current window.
KeyDecision keyboard_decision(int32_t key, bool shift, bool control, int32_t focused);

} // namespace kuvix

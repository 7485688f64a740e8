// The keyboard filter's decisions: the focus order of Tab and Shift+Tab, radio groups as one stop,
// Enter, Esc and the arrows.
#include "devices/controls/keyboard.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "devices/controls/control_styles.h"

namespace kuvix {
namespace {

// Asks keyboard_decision what a key should do, given two modifier flags and the entry with the
// focus, and compares the action and target it returns. SetUp builds the same row of controls
// before each test, and its creation order is the order Tab is expected to follow. States are set
// in two steps: select_entry picks an entry and set_entry_state then acts on it, so the calls must
// stay paired. Each check passes its own starting entry, so no table row depends on the row before
// it.
class Keyboard : public ControlsTest {
  protected:
    // button, radio group (three buttons, the second checked), edit, hidden button, default button
    void SetUp() override {
        ControlsTest::SetUp();
        button = shown(KIND_BUTTON);
        radio1 = shown(KIND_RADIO_GROUP);
        radio2 = shown(KIND_RADIO);
        radio3 = shown(KIND_RADIO);
        edit = shown(KIND_EDIT);
        // Made without shown() and placed between edit and def, so a Tab from edit has something
        // to skip.
        hidden = create_control(KIND_BUTTON, 0, TextString());
        def = shown(KIND_BUTTON_DEFAULT);
        // The checked button is the middle one, so a walk that stopped at the first or last button
        // of the group would fail.
        select_entry(radio2);
        set_entry_state(State::CHECKED, true);
    }
    int32_t button = 0, radio1 = 0, radio2 = 0, radio3 = 0, edit = 0, hidden = 0, def = 0;
};

TEST_F(Keyboard, TabWalksTheFocusableControls) {
    // Forward, the stops are button, radio2, edit, def and button again. Shift+Tab from radio2
    // leaves the group for button and does not step to radio1.
    struct Case {
        int32_t from;
        bool shift;
        int32_t to;
    } cases[] = {
        {button, false, radio2},                     // the group's stop is its checked button
        {radio2, false, edit},   {edit, false, def}, // the hidden button is no stop
        {def, false, button},                        // round again
        {button, true, def},     {edit, true, radio2}, {radio2, true, button},
    };
    for (const Case& c : cases) {
        KeyDecision d = keyboard_decision(VK_TAB, c.shift, false, c.from);
        EXPECT_EQ(d.action, KeyAction::FOCUS) << c.from;
        EXPECT_EQ(d.target, c.to) << c.from << (c.shift ? " back" : "");
    }
    select_entry(edit);
    set_entry_state(State::DISABLED, true);
    EXPECT_EQ(keyboard_decision(VK_TAB, false, false, radio2).target, edit)
        << "a read-only edit stays a stop";
    select_entry(button);
    // With button out, Tab from def wraps past it and lands on the checked radio2, although radio1
    // comes earlier in the ring.
    set_entry_state(State::DISABLED, true);
    EXPECT_EQ(keyboard_decision(VK_TAB, false, false, def).target, radio2) << "a disabled button is none";
}

TEST_F(Keyboard, EnterPressesTheFocusedOrTheDefaultButton) {
    // def exists as well, but a focused button wins over the default one.
    EXPECT_EQ(keyboard_decision(VK_RETURN, false, false, button).target, button);
    KeyDecision d = keyboard_decision(VK_RETURN, false, false, edit);
    EXPECT_EQ(d.action, KeyAction::PRESS);
    EXPECT_EQ(d.target, def);
    int32_t multi = shown(KIND_EDIT_MULTI);
    EXPECT_EQ(keyboard_decision(VK_RETURN, false, false, multi).action, KeyAction::PASS)
        << "a multi-line edit takes its own Enter";
    select_entry(multi);
    set_entry_state(State::DISABLED, true);
    EXPECT_EQ(keyboard_decision(VK_RETURN, false, false, multi).target, def) << "unless it is read-only";
}

TEST_F(Keyboard, EscClicksOnlyAnEnabledEscapeEntryOfTheRightKind) {
    // A default button is present, yet Esc passes: it has to be named as the escape entry too.
    EXPECT_EQ(keyboard_decision(VK_ESCAPE, false, false, edit).action, KeyAction::PASS) << "no Escape entry";
    set_escape_entry(def);
    KeyDecision d = keyboard_decision(VK_ESCAPE, false, false, edit);
    EXPECT_EQ(d.action, KeyAction::ESCAPE);
    EXPECT_EQ(d.target, def);
    set_escape_entry(edit);
    EXPECT_EQ(keyboard_decision(VK_ESCAPE, false, false, edit).action, KeyAction::PASS)
        << "edits are no kind for Esc";
    // def goes back in first, so that the PASS below comes from its disabled state and not from
    // the kind of edit.
    set_escape_entry(def);
    select_entry(def);
    set_entry_state(State::DISABLED, true);
    EXPECT_EQ(keyboard_decision(VK_ESCAPE, false, false, edit).action, KeyAction::PASS);
}

TEST_F(Keyboard, ArrowsMoveWithinARadioGroup) {
    // Down and Right go forward, Up and Left go back, and a target of -1 means none. The step
    // counts from the focused entry, not from the checked one: radio3 goes round to radio1 while
    // radio2 is still checked.
    struct Case {
        int32_t from, key;
        KeyAction action;
        int32_t to;
    } cases[] = {
        {radio2, VK_DOWN, KeyAction::SELECT, radio3},
        {radio3, VK_RIGHT, KeyAction::SELECT, radio1}, // round within the group
        {radio1, VK_UP, KeyAction::SELECT, radio3},
        {radio2, VK_LEFT, KeyAction::SELECT, radio1},
        {button, VK_DOWN, KeyAction::SWALLOW, -1}, // alone in its group
        {edit, VK_UP, KeyAction::SWALLOW, -1},     // a single-line edit swallows Up and Down
        {edit, VK_LEFT, KeyAction::PASS, -1},
    };
    for (const Case& c : cases) {
        KeyDecision d = keyboard_decision(c.key, false, false, c.from);
        EXPECT_EQ(d.action, c.action) << c.from << " key " << c.key;
        EXPECT_EQ(d.target, c.to) << c.from << " key " << c.key;
    }
    int32_t check = shown(KIND_CHECKBOX);
    EXPECT_EQ(keyboard_decision(VK_DOWN, false, false, check).action, KeyAction::PASS)
        << "check boxes keep arrows";
}

TEST_F(Keyboard, FindOnlyInAnEditableRichEdit) {
    int32_t rich = shown(KIND_RICHEDIT);
    EXPECT_EQ(keyboard_decision(VK_F, false, true, rich).action, KeyAction::FIND_DIALOG);
    EXPECT_EQ(keyboard_decision(VK_F, false, false, rich).action, KeyAction::PASS) << "F alone is typing";
    // Same key and flags as the first check, so the kind of control alone makes the difference.
    EXPECT_EQ(keyboard_decision(VK_F, false, true, edit).action, KeyAction::PASS);
    EXPECT_EQ(keyboard_decision(VK_F3, false, false, rich).action, KeyAction::FIND_NEXT);
    int32_t nowrap = shown(KIND_RICHEDIT_NOWRAP);
    // Elsewhere Tab gives FOCUS; this kind is the exception.
    EXPECT_EQ(keyboard_decision(VK_TAB, false, false, nowrap).action, KeyAction::PASS)
        << "it takes its own Tab";
}

} // namespace
} // namespace kuvix

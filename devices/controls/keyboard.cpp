/*
 * Decides what a key press should do and leaves the acting to the caller: keyboard_decision reads
 * the current window and the Escape entry from g_windows and looks at the entry that has the
 * focus. The helpers walk the ring of next and prev indices that links a window with its controls,
 * so meeting the window's own index marks the end of the controls. An entry with a tab stop begins
 * a group that runs on through the following entries without one.
 */
#include "devices/controls/keyboard.h"

#include "devices/controls/control_styles.h"
#include "devices/controls/controls.h"

namespace kuvix {

namespace {

// Does no check, so n must be a valid index; the links of a ring are.
const WindowEntry& at(int32_t n) {
    return g_windows.entries[n];
}

bool editable(const WindowEntry& e) {
    return is_edit_kind(e.kind) && !e.disabled;
}

bool enabled_and_shown(const WindowEntry& e) {
    return e.visible && !e.disabled;
}

// The checked button of the radio group that starts at c, else c.
int32_t radio_group_target(int32_t c) {
    int32_t owner = at(c).owner;
    for (int32_t i = c;;) {
        // The start c is tested before the walk moves on, so its own tab stop does not end the
        // group at once.
        if (is_radio_kind(at(i).kind) && at(i).checked && enabled_and_shown(at(i))) return i;
        i = at(i).next;
        if (i == owner || at(i).tab_stop) return c;
    }
}

// The next (or previous) focusable control after from in window w's ring; -1 when there is none.
int32_t tab_target(int32_t w, int32_t from, bool backwards) {
    // From the window itself, or from an entry of another window, the first step gives the first
    // control, or the last when going backwards.
    int32_t start = window_entry(from) != nullptr && at(from).owner == w ? from : w;
    int32_t i = start;
    for (;;) {
        i = backwards ? at(i).prev : at(i).next;
        // After a full round the only focusable control is its own target; the window never is.
        if (i == start) return focusable(start) && start != w ? start : -1;
        if (i != w && focusable(i)) {
            // A radio group is one stop, where its checked button is.
            if (is_radio_kind(at(i).kind)) {
                int32_t group = i;
                while (at(group).kind == KIND_RADIO && at(group).prev != w) group = at(group).prev;
                // Skips the group the focus is leaving, or Tab would be caught in it. In a ring A,
                // B, C, D with radio group A to C, B checked and focused, Tab passes C because the
                // group's target is B, and goes on to D.
                if (group == start || radio_group_target(group) == start) continue;
                return radio_group_target(group);
            }
            return i;
        }
    }
}

bool arrow_button(int32_t kind) {
    // The range test depends on the numeric order of the kinds.
    return kind >= KIND_BUTTON && kind <= KIND_RADIO_GROUP && kind != KIND_CHECKBOX && kind != KIND_CHECKBOX3;
}

// The previous (next) button of the same group as f: the group runs from an entry with a tab stop
// through the entries without one that follow it.
int32_t arrow_target(int32_t f, bool backwards) {
    int32_t owner = at(f).owner;
    int32_t i = f;
    for (;;) {
        // In a group A, B, C with the tab stop on A, forwards from C wraps to A and backwards from
        // A wraps to C.
        int32_t step = backwards ? at(i).prev : at(i).next;
        bool leaves_group =
            backwards ? (at(i).tab_stop || step == owner) : (step == owner || at(step).tab_stop);
        if (leaves_group) {
            // Wrap to the group's other end.
            if (backwards) {
                while (at(i).next != owner && !at(at(i).next).tab_stop) i = at(i).next;
            } else {
                while (!at(i).tab_stop && at(i).prev != owner) i = at(i).prev;
            }
        } else {
            i = step;
        }
        // Tested before the button itself, so a group with no other usable button gives -1 instead
        // of f.
        if (i == f) return -1;
        if (arrow_button(at(i).kind) && enabled_and_shown(at(i))) return i;
    }
}

int32_t first_default_button(int32_t w) {
    int32_t found = -1;
    for_each_control(w, [&found](int32_t c) {
        if (found < 0 && at(c).kind == KIND_BUTTON_DEFAULT && !at(c).disabled) found = c;
    });
    return found;
}

bool escape_kind(int32_t kind) {
    return kind <= KIND_BUTTON_ICON || kind == KIND_BUTTON_TOGGLE ||
           (kind >= KIND_LABEL && kind <= KIND_PICTURE_BOX);
}

} // namespace

KeyDecision keyboard_decision(int32_t key, bool shift, bool control, int32_t focused) {
    int32_t w = g_windows.sel.current_window;
    if (window_entry(w) == nullptr) return {};
    const WindowEntry* f = window_entry(focused);
    // A focus in another window counts as none; the current window itself may have it.
    if (f != nullptr && focused != w && f->owner != w) f = nullptr;
    int32_t kind = f != nullptr ? f->kind : -1;

    switch (key) {
    case VK_TAB: {
        // This kind keeps Tab for its own text while it is enabled.
        if (f != nullptr && kind == KIND_RICHEDIT_NOWRAP && editable(*f)) return {};
        int32_t target = tab_target(w, f != nullptr ? focused : w, shift);
        if (target < 0) return {KeyAction::SWALLOW};
        return {KeyAction::FOCUS, target};
    }
    case VK_RETURN: {
        // A focused push button comes before the default button. A disabled one falls through to
        // the default button below.
        if (f != nullptr && is_push_button_kind(kind) && !f->disabled) return {KeyAction::PRESS, focused};
        if (f != nullptr && is_multiline_edit_kind(kind) && editable(*f)) return {};
        int32_t target = first_default_button(w);
        if (target < 0) return {};
        return {KeyAction::PRESS, target};
    }
    case VK_ESCAPE: {
        // The Escape entry is used wherever the focus is, and need not belong to the current
        // window.
        const WindowEntry* e = window_entry(g_windows.sel.escape);
        if (e == nullptr || e->disabled || !escape_kind(e->kind)) return {};
        return {KeyAction::ESCAPE, g_windows.sel.escape};
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (f == nullptr) return {};
        // Up and Down are taken from a single-line edit, while Left and Right still reach it below
        // as ordinary keys.
        if (kind == KIND_EDIT && (key == VK_UP || key == VK_DOWN)) return {KeyAction::SWALLOW};
        if (!arrow_button(kind)) return {};
        int32_t target = arrow_target(focused, key == VK_LEFT || key == VK_UP);
        if (target < 0) return {KeyAction::SWALLOW};
        return {is_radio_kind(at(target).kind) ? KeyAction::SELECT : KeyAction::FOCUS, target};
    }
    case VK_F:
        if (control && f != nullptr && (kind == KIND_RICHEDIT || kind == KIND_RICHEDIT_NOWRAP) &&
            editable(*f))
            return {KeyAction::FIND_DIALOG, focused};
        return {};
    case VK_F3:
        // Unlike Ctrl+F, this does not ask for an enabled control.
        if (f != nullptr && (kind == KIND_RICHEDIT || kind == KIND_RICHEDIT_NOWRAP))
            return {KeyAction::FIND_NEXT, focused};
        return {};
    default: return {};
    }
}

} // namespace kuvix

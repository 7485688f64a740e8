// The text-input dialog (dialog resource 245) and the open and save file dialogs. Texts are UTF-16.
#pragma once
#include <cstdint>

namespace kuvix::platform {

constexpr int32_t INPUT_BOX_DIALOG_ID = 245;
// Control ids of the text-input dialog: its three lines and its edit field (OK and Cancel are 1 and 2).
constexpr int32_t INPUT_BOX_LINE1_ID = 101;
constexpr int32_t INPUT_BOX_LINE2_ID = 102;
constexpr int32_t INPUT_BOX_LINE3_ID = 103;
constexpr int32_t INPUT_BOX_EDIT_ID = 104;

struct InputBoxTexts {
    const char16_t* caption;
    const char16_t* lines[3];
    const char16_t* initial;
    const char16_t* cancel_label;
};

// Shows the dialog centred over owner; the edit field's text after OK (valid until the next call), or
// nullptr after Cancel or when the dialog cannot be shown.
const char16_t* input_box(void* owner, const InputBoxTexts& texts);

struct FileDialogRequest {
    bool save = false;
    const char16_t* caption = u"";
    const char16_t* filter = u"";            // pairs of display name and pattern, each ended by 0, then a 0
    uint32_t filter_index = 1;               // counted from 1
    const char16_t* folder = u"";            // the folder it opens in ("" the system's choice)
    const char16_t* default_extension = u""; // without the dot ("" none)
    char16_t* path = nullptr;                // in: the initial name; out: the chosen path
    uint32_t capacity = 0;                   // units of path, its terminator included
};

// Hides the read-only option, keeps the current directory, gives long names, needs existing folders
// and, to save, asks before overwriting. False when cancelled or when the dialog cannot be shown.
bool file_dialog(void* owner, FileDialogRequest& request);

} // namespace kuvix::platform

// The program's standard dialogs: the message box, the text-input dialog and the open and save file
// dialogs, with the rules that turn the program's values into what the system shows.
#pragma once
#include <cstdint>

#include "foundation/text.h"

namespace kuvix {

// The text up to its first CR.
TextString first_line(const TextString& text);

// The system's message box style: buttons 0..5 (else OK), icons 1..4 stop, question, exclamation,
// information (else none), the default button clamped to 1 .. the number of buttons.
uint32_t message_box_style(int32_t icon, int32_t buttons, int32_t default_button);
// The button pressed (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
double show_message_box(const TextString& caption, const TextString& message, int32_t icon, int32_t buttons,
                        int32_t default_button);

// The text entered, or the empty text on Cancel.
TextString show_input_box(const TextString& caption, const TextString (&lines)[3], const TextString& initial);

struct FileDialogSetup {
    TextString folder;            // up to the initial name's last backslash or colon
    TextString name;              // the rest
    TextString default_extension; // without the dot
    TextString filter;            // display name, 0, pattern, 0 for each filter, then one more 0
    int32_t filter_count = 0;
    int32_t filter_index = 1; // the preselected filter, counted from 1
};

// Filter i has line i of the names (empty: all_files + " (*.*)") and line i of the patterns (spaces
// and semicolons trimmed at both ends; empty: "*.*"), as many as the longer list, at least one. The
// name's extension without wildcards is the default extension, else the first pattern's first one;
// the first filter with a pattern of the name's extension is preselected.
FileDialogSetup file_dialog_setup(const TextString& names, const TextString& patterns,
                                  const TextString& initial, const char* all_files);
// Units of the path buffer: room for the initial name and its terminator, at least 1024.
uint32_t file_dialog_capacity(int32_t name_units);
// The chosen path, or the empty text.
TextString show_file_dialog(bool save, const TextString& caption, const TextString& names,
                            const TextString& patterns, const TextString& initial);

} // namespace kuvix

// Texts that come from or go to the system: window and control texts, directories, file names.
#pragma once

#include "foundation/text.h"

namespace kuvix {

// The text of a window or control (converted with the current code page); setting it likewise.
TextString text_of_window(void* window);
void text_set_window(void* window, const TextString& text);
// The current directory.
TextString text_current_directory();
// The name of a new, empty file in the system's temporary directory (prefix "KUV"); empty on failure.
TextString text_temp_file_name();
// Removes what may not appear in a file name: codes below 32, the double quote and * / < > ? |.
void text_remove_file_name_chars(TextString& text);

} // namespace kuvix

// What other element libraries need of the system services: whether the console is on (waiting for
// keys does not wait then), and the main window's title (the main window's text is its title).
#pragma once
#include "foundation/text.h"

namespace kuvix {

bool console_is_on();
TextString window_title();
// Changes the main window's caption at its next redraw, and the console's title at once.
void set_window_title(const TextString& title);

} // namespace kuvix

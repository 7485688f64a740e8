/*
 * Starts the shared language state with constants, so out_of_memory has texts before any
 * selection.
 */
#include "foundation/language_state.h"

namespace kuvix {

LanguageState language_state = {
    1252,
    0,
    '.',
    "Cancel",
    "All files",
    "Insufficient Memory",
    "Sorry, this program will be terminated due to the insufficient memory!",
};

} // namespace kuvix

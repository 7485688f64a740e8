// What the rest of the run-time needs to know of the current language: filled by the language selection
// at start-up and by the language command; English until then.
#pragma once

#include <cstdint>

namespace kuvix {

struct LanguageState {
    uint32_t code_page;
    uint32_t character_set;
    char decimal_separator;
    const char* cancel_text;
    const char* all_files_text;
    const char* memory_error_caption;
    const char* memory_error_message;
};

extern LanguageState language_state;

} // namespace kuvix

// The language table: each supported language's code page, character set and run-time texts.
#pragma once
#include <cstdint>

namespace kuvix {

constexpr int LANGUAGE_ROWS = 23;
constexpr int LANGUAGE_ENGLISH_ROW = 5;

struct LanguageTexts {
    const char* cancel;
    const char* all_files;
    const char* memory_caption;
    const char* memory_message;
};

struct LanguageRow {
    uint32_t language_id; // primary language id (low byte of a Windows language id)
    uint32_t code_page;
    uint32_t charset;
    const LanguageTexts* texts;
    const uint8_t* pending_text; // the block's next text while texts are read; nullptr without a block
    uint32_t block_code_page;    // code page the image's block for this language declares
};

extern LanguageRow g_language_rows[LANGUAGE_ROWS];

// Which row is current; the code page, character set, separator and texts it selects are in the
// foundation's language_state.
struct LanguageSelection {
    int row = LANGUAGE_ENGLISH_ROW;
    int fallback_row = LANGUAGE_ENGLISH_ROW;
    uint32_t language_id = 9;
};

extern LanguageSelection g_language;

// Makes a row current; the decimal separator and fallback row follow from it.
void select_language(int row);

// The first row with this language id, or -1.
int language_row_for(uint32_t language_id);

// The system code page's character set; 1 for code pages without a row of their own.
uint32_t charset_for_code_page(uint32_t code_page);

// Start-up: the English row takes the system code page where the system's is a row's own, then the
// registry value "Language" (else the user's default language) chooses the current row.
void choose_language(uint32_t system_code_page);

} // namespace kuvix

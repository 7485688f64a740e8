/*
 * Holds one table row per supported language and makes one of them current. At start-up
 * choose_language may first adapt the English row to the system code page, then finds a row by
 * language id and hands it to select_language. That copies the row's code page, character set and
 * text pointers into the shared language_state and records the row and its fallback in g_language.
 * Later edits to a table row therefore take effect only when that row is selected again.
 */
#include "image/language.h"

#include "foundation/language_state.h"
#include "platform/system.h"

namespace kuvix {

namespace {

// Pure ASCII, so these texts read the same in each code page of the rows that borrow them.
const LanguageTexts ENGLISH = {"Cancel", "All files", "Insufficient Memory",
                               "Sorry, this program will be terminated due to the insufficient memory!"};
// Code page 1250.
const LanguageTexts CZECH = {"Storno",
                             "V\x9A"
                             "echny soubory",
                             "Nedostatek pam\xEC"
                             "ti",
                             "Lituji, program bude ukon\xE8"
                             "en z d\xF9"
                             "vodu nedostatku pam\xEC"
                             "ti!"};
const LanguageTexts GERMAN = {"Abbrechen", "Alle Dateien", "Speicherplatzmangel",
                              "Ich bedauere, das Programm wird wegen Speicherplatzmangel beendet!"};
// Code page 1250.
const LanguageTexts POLISH = {"Anuluj", "Wszystkie pliki",
                              "Brak pami\xEA"
                              "ci",
                              "\xAF"
                              "a\xB3"
                              "uj\xEA"
                              ", program b\xEA"
                              "dzie zako\xF1"
                              "czeny z powodu braku pami\xEA"
                              "ci!"};
// Code page 1250.
const LanguageTexts SLOVAK = {"Storno",
                              "V\x9A"
                              "etky s\xFA"
                              "bory",
                              "Nedostatok pam\xE4"
                              "ti",
                              "\xBC"
                              "utujem, program bude ukon\xE8"
                              "en\xFD"
                              " z d\xF4"
                              "vodu nedostatku pam\xE4"
                              "ti!"};

constexpr const char* LANGUAGE_KEY = "Software\\Quorvel Software\\Kuvix";

} // namespace

// Row positions matter: select_language names rows 1, 14 and 19 by number, and
// LANGUAGE_ENGLISH_ROW is 5. Inserting or reordering rows means changing those numbers too. The
// table is not const because choose_language rewrites the English row.
LanguageRow g_language_rows[LANGUAGE_ROWS] = {
    {2, 1251, 204, &ENGLISH, nullptr, 0},  {5, 1250, 238, &CZECH, nullptr, 0},
    {6, 1252, 0, &ENGLISH, nullptr, 0},    {7, 1252, 0, &GERMAN, nullptr, 0},
    {8, 1253, 161, &ENGLISH, nullptr, 0},  {9, 1252, 0, &ENGLISH, nullptr, 0},
    {10, 1252, 0, &ENGLISH, nullptr, 0},   {11, 1257, 186, &ENGLISH, nullptr, 0},
    {12, 1252, 0, &ENGLISH, nullptr, 0},   {14, 1250, 238, &ENGLISH, nullptr, 0},
    {15, 1257, 186, &ENGLISH, nullptr, 0}, {16, 1252, 0, &ENGLISH, nullptr, 0},
    {19, 1252, 0, &ENGLISH, nullptr, 0},   {20, 1257, 186, &ENGLISH, nullptr, 0},
    {21, 1250, 238, &POLISH, nullptr, 0},  {22, 1252, 0, &ENGLISH, nullptr, 0},
    {24, 1251, 204, &ENGLISH, nullptr, 0}, {25, 1251, 204, &ENGLISH, nullptr, 0},
    {26, 1250, 238, &ENGLISH, nullptr, 0}, {27, 1250, 238, &SLOVAK, nullptr, 0},
    {28, 1253, 161, &ENGLISH, nullptr, 0}, {29, 1257, 186, &ENGLISH, nullptr, 0},
    {31, 1254, 162, &ENGLISH, nullptr, 0},
};

LanguageSelection g_language;

void select_language(int row) {
    if (row < 0 || row >= LANGUAGE_ROWS) row = LANGUAGE_ENGLISH_ROW;
    const LanguageRow& r = g_language_rows[row];
    g_language.row = row;
    g_language.language_id = r.language_id;
    language_state.code_page = r.code_page;
    language_state.character_set = r.charset;
    // Decided by the row, not the code page: every row except the English one gets a comma.
    language_state.decimal_separator = row == LANGUAGE_ENGLISH_ROW ? '.' : ',';
    language_state.cancel_text = r.texts->cancel;
    language_state.all_files_text = r.texts->all_files;
    language_state.memory_error_caption = r.texts->memory_caption;
    language_state.memory_error_message = r.texts->memory_message;
    // Czech (1) and Slovak (19) fall back to each other, and Polish (14) to Czech; all three use
    // code page 1250.
    if (row == 1)
        g_language.fallback_row = 19;
    else if (row == 14 || row == 19)
        g_language.fallback_row = 1;
    else
        g_language.fallback_row = LANGUAGE_ENGLISH_ROW;
}

int language_row_for(uint32_t language_id) {
    for (int i = 0; i < LANGUAGE_ROWS; ++i)
        if (g_language_rows[i].language_id == language_id) return i;
    return -1;
}

uint32_t charset_for_code_page(uint32_t code_page) {
    switch (code_page) {
    case 1250: return 238;
    case 1251: return 204;
    case 1252: return 0;
    case 1253: return 161;
    case 1254: return 162;
    case 1256: return 178;
    case 1257: return 186;
    // 1 is the Windows DEFAULT_CHARSET.
    default: return 1;
    }
}

void choose_language(uint32_t system_code_page) {
    if (system_code_page == 1250 || system_code_page == 1253 || system_code_page == 1254 ||
        system_code_page == 1256) {
        // Must precede select_language, which copies these two fields out of the row.
        g_language_rows[LANGUAGE_ENGLISH_ROW].code_page = system_code_page;
        g_language_rows[LANGUAGE_ENGLISH_ROW].charset = charset_for_code_page(system_code_page);
    }
    uint32_t id = 0;
    // A missing value and a stored 0 both lead to the user's default language. Only that one is
    // masked: 0x0405 becomes 5, which is row 1, while a stored value must already be the bare id
    // to match.
    if (!platform::read_machine_dword(LANGUAGE_KEY, "Language", id) || id == 0)
        id = platform::user_default_language() & 0xFF;
    int row = language_row_for(id);
    select_language(row >= 0 ? row : LANGUAGE_ENGLISH_ROW);
}

} // namespace kuvix

// Display names of files from the alias file ALIASES.INI of their folder: one section "LANGID n" per
// language, the file names as keys.
#include <cstdio>

#include "devices/files/file_channels.h"
#include "devices/files/file_elements.h"
#include "devices/files/file_exec.h"
#include "devices/files/file_operations.h"
#include "exec/exec.h"
#include "image/language.h"

namespace kuvix {

namespace {

constexpr int ALIAS_CAPACITY = 1024; // values up to 1023 characters
// The longest key or value stored: what a lookup can read back whole.
constexpr int32_t ALIAS_LIMIT = ALIAS_CAPACITY - 1;
constexpr uint32_t ENGLISH = 9;

struct AliasTarget {
    char file[1024]; // full path of the folder's alias file
    TextString key;  // the file name, with its extension
};

// Splits a file name into its folder (at the last backslash, else the last colon; a trailing backslash
// is dropped first) and the file name, and finds the folder's alias file.
bool alias_target(const TextString& text, AliasTarget& target) {
    TextString name = text;
    if (name.length() > 0 && name.chars()[name.length() - 1] == '\\') name = name.left(name.length() - 1);
    int32_t cut = name.find_last('\\');
    if (cut < 0) cut = name.find_last(':');
    TextString folder = name.left(cut + 1);
    target.key = name.middle(cut + 1, name.length());
    TextString path = folder + "ALIASES.INI";
    return platform::full_path_name(path.chars(), target.file, sizeof target.file) > 0;
}

void section_name(uint32_t language, char (&section)[24]) {
    std::snprintf(section, sizeof section, "LANGID %u", static_cast<unsigned>(language));
}

bool lookup(const AliasTarget& target, uint32_t language, TextString& out) {
    char section[24];
    section_name(language, section);
    char value[ALIAS_CAPACITY];
    int n = platform::profile_read(target.file, section, target.key.chars(), value, ALIAS_CAPACITY);
    if (n <= 0) return false;
    out = text_from_chars(value, n);
    return true;
}

} // namespace

TextString file_alias() {
    const TextString& name = g_read_channel.name;
    if (name.empty()) {
        g_files.error = true;
        return TextString();
    }
    AliasTarget target;
    bool found_file = alias_target(name, target);
    TextString result = target.key;
    int32_t dot = result.find_last('.');
    if (dot >= 0) result = result.left(dot);
    if (!found_file || platform::file_attributes(target.file) == platform::FILE_NO_ATTRIBUTES) return result;

    // The current language, the system's, English, then every language of the table in its order.
    // A name longer than any stored key has no alias.
    if (target.key.length() > ALIAS_LIMIT) return result;
    uint32_t order[3] = {g_language.language_id, platform::system_default_language() & 0xFFu, ENGLISH};
    for (uint32_t language : order)
        if (lookup(target, language, result)) return result;
    for (const LanguageRow& row : g_language_rows)
        if (lookup(target, row.language_id, result)) return result;
    return result;
}

void file_set_alias(const TextString& text) {
    const TextString& name = g_write_channel.name;
    AliasTarget target;
    if (name.empty() || !alias_target(name, target)) {
        g_files.error = true;
        return;
    }
    TextString alias = files_trim_name(text);
    // What could not be read back whole is not stored (the system's call also fails, or worse, on
    // texts of 32767 characters).
    if (target.key.length() > ALIAS_LIMIT || alias.length() > ALIAS_LIMIT) {
        g_files.error = true;
        return;
    }
    char section[24];
    section_name(g_language.language_id, section);
    if (!platform::profile_write(target.file, section, target.key.chars(),
                                 alias.empty() ? nullptr : alias.chars()))
        g_files.error = true;
}

void exec_file_alias(const ExecItem*, TextString* out) {
    *out = file_alias();
}
void exec_set_file_alias(const ExecItem* self) {
    Operands op(self);
    TextString alias;
    op.text(&alias);
    file_set_alias(alias);
}

namespace {

// The rows of the alias of a file.
const ElementRow ALIAS_ROWS[] = {
    nullary<exec_file_alias>(EL_file_alias),
    operand<exec_set_file_alias>(EL_file_alias, ValueType::TEXT),
};

} // namespace

const ElementTable ALIAS_ELEMENTS = element_table(ALIAS_ROWS);

} // namespace kuvix

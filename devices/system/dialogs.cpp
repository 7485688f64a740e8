/*
 * Shows the message box, the text input and the file dialogs. The steps that only compute (style
 * bits, splitting the initial name, building the filter list) are kept apart from the functions
 * that show something, which call before_dialog to draw pending changes and get the owner window.
 * The input and file dialogs take their texts as WideCopy buffers that live until the showing
 * function returns.
 */
#include "devices/system/dialogs.h"

#include "executor/main_window.h"
#include "executor/message_loop.h"
#include "foundation/language_state.h"
#include "foundation/memory.h"
#include "platform/dialogs.h"
#include "platform/message_box.h"

namespace kuvix {

namespace {

// A text as UTF-16 with its terminator, in a buffer of at least capacity units.
struct WideCopy {
    char16_t* units;
    int32_t length;
    explicit WideCopy(const TextString& text, uint32_t capacity = 0) {
        length = text.wide_length();
        // Room for the text and its terminator, or capacity if that is more: 5 units need 6, but a
        // capacity of 1024 gives 1024.
        uint32_t n =
            static_cast<uint32_t>(length) + 1 > capacity ? static_cast<uint32_t>(length) + 1 : capacity;
        units = static_cast<char16_t*>(memory_alloc(n * sizeof(char16_t)));
        length = text.to_wide(units, length);
        units[length] = 0;
    }
    ~WideCopy() { memory_free(units); }
    // Two copies would free the same buffer twice.
    WideCopy(const WideCopy&) = delete;
    WideCopy& operator=(const WideCopy&) = delete;
};

// Indexed by the button set: OK, OK/Cancel, Abort/Retry/Ignore, Yes/No/Cancel, Yes/No,
// Retry/Cancel.
constexpr int32_t BUTTON_COUNTS[6] = {1, 2, 3, 3, 2, 2};

// Before a dialog the pending screen changes are drawn; the dialog belongs to the main window.
void* before_dialog() {
    refresh_display();
    return g_main_window.handle;
}

bool has_wildcard(const TextString& text) {
    return text.find('*') >= 0 || text.find('?') >= 0;
}

// The part after the last dot, or empty.
TextString extension_of(const TextString& name) {
    // "a.tar.gz" gives "gz"; a name ending in a dot gives the empty text, like one without a dot.
    int32_t dot = name.find_last('.');
    return dot < 0 ? TextString() : name.right(name.length() - dot - 1);
}

bool trimmed_char(char c) {
    return c == ' ' || c == ';';
}

// " *.txt; " gives "*.txt", while semicolons between patterns stay. When nothing is left, "*.*"
// stands in, because an empty pattern would end the zero-separated filter list early.
TextString trimmed_pattern(const TextString& pattern) {
    int32_t start = 0, end = pattern.length();
    while (start < end && trimmed_char(pattern.at(start))) ++start;
    while (end > start && trimmed_char(pattern.at(end - 1))) --end;
    return end > start ? pattern.middle(start, end - start) : text_from_chars("*.*");
}

bool same_letters(const TextString& a, const TextString& b) {
    if (a.length() != b.length()) return false;
    for (int32_t i = 0; i < a.length(); ++i) {
        char x = a.at(i), y = b.at(i);
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Calls take(extension) for each ;-separated pattern's extension; stops when it returns true.
template <class Take> bool each_extension(const TextString& patterns, Take take) {
    // "*.jpg;*.gif" yields jpg from 0 to 5 and gif from 6 to 11; start is then 12, past the length
    // 11. Blank pieces are skipped, but a piece without a dot still calls take, with an empty
    // extension.
    int32_t start = 0;
    while (start <= patterns.length()) {
        int32_t end = start;
        while (end < patterns.length() && patterns.at(end) != ';') ++end;
        TextString one = patterns.middle(start, end - start);
        one.trim_left();
        one.trim_right();
        if (!one.empty() && take(extension_of(one))) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

TextString first_line(const TextString& text) {
    int32_t cr = text.find('\r');
    return cr < 0 ? text : text.left(cr);
}

// The button set fills the low bits, the icon starts at bit 4 and the default button, counted from
// 0, at bit 8: icon 2, buttons 3 and default 2 give 0x123. A default of 9 with buttons 4 is
// clamped to 2.
uint32_t message_box_style(int32_t icon, int32_t buttons, int32_t default_button) {
    // Must come before the set indexes BUTTON_COUNTS.
    if (buttons < 0 || buttons > 5) buttons = 0;
    uint32_t style = static_cast<uint32_t>(buttons);
    if (icon >= 1 && icon <= 4) style |= static_cast<uint32_t>(icon) << 4;
    int32_t count = BUTTON_COUNTS[buttons];
    if (default_button < 1) default_button = 1;
    if (default_button > count) default_button = count;
    return style | static_cast<uint32_t>(default_button - 1) << 8;
}

double show_message_box(const TextString& caption, const TextString& message, int32_t icon, int32_t buttons,
                        int32_t default_button) {
    void* owner = before_dialog();
    return platform::message_box(owner, message.chars(), first_line(caption).chars(),
                                 message_box_style(icon, buttons, default_button), language_state.code_page);
}

TextString show_input_box(const TextString& caption, const TextString (&lines)[3],
                          const TextString& initial) {
    void* owner = before_dialog();
    WideCopy c(caption), l1(lines[0]), l2(lines[1]), l3(lines[2]), i(initial),
        cancel(text_from_chars(language_state.cancel_text));
    const char16_t* answer =
        platform::input_box(owner, {c.units, {l1.units, l2.units, l3.units}, i.units, cancel.units});
    return answer ? text_from_wide(answer) : TextString();
}

FileDialogSetup file_dialog_setup(const TextString& names, const TextString& patterns,
                                  const TextString& initial, const char* all_files) {
    FileDialogSetup s;
    TextString path = initial;
    path.trim_left();
    path.trim_right();
    // "C:\docs\a.txt" splits into "C:\docs\" and "a.txt", "C:a.txt" into "C:" and "a.txt"; without
    // either separator the folder is empty.
    int32_t split = path.length();
    while (split > 0 && path.at(split - 1) != '\\' && path.at(split - 1) != ':') --split;
    s.folder = path.left(split);
    s.name = path.right(path.length() - split);
    TextString name_extension = extension_of(s.name);
    if (!has_wildcard(name_extension)) s.default_extension = name_extension;

    int32_t count = names.line_count() > patterns.line_count() ? names.line_count() : patterns.line_count();
    if (count < 1) count = 1;
    s.filter_count = count;
    bool preselected = false;
    for (int32_t i = 0; i < count; ++i) {
        TextString display = names.line(i);
        if (display.empty()) {
            display = text_from_chars(all_files);
            display.append(" (*.*)");
        }
        TextString pattern = trimmed_pattern(patterns.line(i));
        s.filter.append(display);
        s.filter.append('\0');
        s.filter.append(pattern);
        s.filter.append('\0');
        // Only the first filter can supply a missing default extension, and wildcards are passed
        // over: "*.*;*.bmp" gives bmp.
        if (i == 0 && s.default_extension.empty())
            each_extension(pattern, [&](const TextString& e) {
                if (e.empty() || has_wildcard(e)) return false;
                s.default_extension = e;
                return true;
            });
        // name_extension may be a wildcard here, so an initial "*.*" preselects a "*.*" filter.
        // With the patterns "*.txt" and "*.bmp;*.dib", the name "a.DIB" preselects 2.
        if (!preselected && !name_extension.empty() &&
            each_extension(pattern, [&](const TextString& e) { return same_letters(e, name_extension); })) {
            s.filter_index = i + 1;
            preselected = true;
        }
    }
    // After the zero of the last pattern, this one makes the empty string that ends the list.
    s.filter.append('\0');
    return s;
}

uint32_t file_dialog_capacity(int32_t name_units) {
    // 64-bit, since adding 1 to the largest int32_t would overflow. 10 units give 1024, 2000 give
    // 2001.
    int64_t n = int64_t{name_units} + 1;
    return n < 1024 ? 1024u : static_cast<uint32_t>(n);
}

TextString show_file_dialog(bool save, const TextString& caption, const TextString& names,
                            const TextString& patterns, const TextString& initial) {
    FileDialogSetup s = file_dialog_setup(names, patterns, initial, language_state.all_files_text);
    void* owner = before_dialog();
    WideCopy title(caption), filter(s.filter), folder(s.folder), extension(s.default_extension);
    // The buffer goes in holding the name and comes back holding the chosen path, hence more room
    // than the name needs.
    WideCopy path(s.name, file_dialog_capacity(s.name.wide_length()));
    platform::FileDialogRequest request;
    request.save = save;
    request.caption = title.units;
    request.filter = filter.units;
    request.filter_index = static_cast<uint32_t>(s.filter_index);
    request.folder = folder.units;
    request.default_extension = extension.units;
    request.path = path.units;
    // The same formula sized the buffer, so the dialog is told how many units it may write.
    request.capacity = file_dialog_capacity(path.length);
    return platform::file_dialog(owner, request) ? text_from_wide(request.path) : TextString();
}

} // namespace kuvix

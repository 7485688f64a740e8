/*
 * Keeps one console for the program and runs command lines. console_switch fills g_console; while
 * its flag is off, writing, reading and setting the title do nothing. Texts pass through convert
 * on their way between language_state's code page and the OEM one. process_start tries a line as a
 * program first, then asks command_fallback what else it can mean, and reports failure through
 * g_files.error.
 */
#include "devices/system/console.h"

#include "devices/files/file_channels.h"
#include "devices/system/system_services.h"
#include "executor/main_window.h"
#include "executor/runtime_state.h"
#include "foundation/language_state.h"
#include "foundation/memory.h"
#include "platform/files.h"
#include "platform/text_system.h"

namespace kuvix {

ConsoleState g_console;

namespace {

// Converts count bytes between code pages through UTF-16.
TextString convert(const char* bytes, int32_t count, uint32_t from, uint32_t to) {
    if (count <= 0) return TextString();
    // In each pair of calls the first only measures and the second fills a buffer of that size.
    int wide_count = platform::multibyte_to_wide(from, bytes, count, nullptr, 0);
    if (wide_count <= 0) return TextString();
    auto* wide = static_cast<char16_t*>(memory_alloc(static_cast<uint32_t>(wide_count) * sizeof(char16_t)));
    wide_count = platform::multibyte_to_wide(from, bytes, count, wide, wide_count);
    int n = platform::wide_to_multibyte(to, wide, wide_count, nullptr, 0);
    TextString out = text_with_length(n > 0 ? n : 0);
    if (n > 0) out.set_length(platform::wide_to_multibyte(to, wide, wide_count, out.data(), n));
    memory_free(wide);
    return out;
}

// Plain ASCII reads the same in the texts' code pages and the console's: it needs no conversion.
bool plain_ascii(const char* bytes, int32_t count) {
    unsigned char any = 0;
    // OR keeps a high bit once one byte has it: 0x41 and 0xE9 give 0xE9, which is not below 0x80.
    // No bytes at all count as ASCII.
    for (int32_t i = 0; i < count; ++i) any |= static_cast<unsigned char>(bytes[i]);
    return any < 0x80;
}

void title_to_console() {
    if (g_console.on) platform::console_set_title(window_title().chars(), language_state.code_page);
}

} // namespace

bool console_is_on() {
    return g_console.on;
}

TextString text_to_oem(const TextString& text) {
    return convert(text.chars(), text.length(), language_state.code_page, platform::oem_code_page());
}

TextString text_from_oem(const char* bytes, int32_t count) {
    return convert(bytes, count, platform::oem_code_page(), language_state.code_page);
}

void drop_line_ends(TextString& text) {
    // "ab\r\n\r\n" has length 6 and is cut to 2; a text of line ends alone becomes empty.
    int32_t n = text.length();
    while (n > 0 && (text.at(n - 1) == '\r' || text.at(n - 1) == '\n')) --n;
    if (n < text.length()) text = text.left(n);
}

void console_switch(bool on) {
    if (on == g_console.on) return;
    WindowHandle window = g_main_window.handle;
    if (on) {
        // When opening fails nothing has changed yet: the flag stays off and the window stays as
        // it was.
        if (!platform::console_open(g_console.handles)) return;
        // Set before title_to_console, which does nothing while the flag is off.
        g_console.on = true;
        if (window != nullptr && platform::window_visible(window))
            platform::show_window(window, ShowMode::HIDE);
        g_main_window.shown = true; // the first display refresh leaves it hidden
        title_to_console();
    } else {
        platform::console_close(g_console.handles);
        g_console.on = false;
        if (window != nullptr) platform::show_window(window, ShowMode::SHOW);
    }
}

void console_put(const TextString& text, bool error) {
    if (!g_console.on || text.empty()) return;
    void* handle = error ? g_console.handles.error : g_console.handles.output;
    if (plain_ascii(text.chars(), text.length())) {
        platform::console_write(handle, text.chars(), text.length());
        return;
    }
    TextString oem = text_to_oem(text);
    platform::console_write(handle, oem.chars(), oem.length());
}

TextString console_get() {
    if (!g_console.on) return TextString();
    char buffer[CONSOLE_READ_LIMIT];
    int32_t n = platform::console_read(g_console.handles.input, buffer, CONSOLE_READ_LIMIT);
    // For a count of 0 or less convert returns the empty text, so such a read needs no test of its
    // own.
    TextString text = text_from_oem(buffer, n);
    drop_line_ends(text);
    return text;
}

CommandFallback command_fallback(const TextString& line, TextString* directory) {
    // "D:" is a drive; "cd.." gives the directory ".." and "cd\temp" gives "\temp". "cdrom" goes
    // to the interpreter because of its third character, and so does "cd" alone, being only two
    // characters long.
    if (line.length() == 2 && line.at(1) == ':') return CommandFallback::DRIVE;
    char c0 = line.at(0), c1 = line.at(1), c2 = line.at(2);
    if (line.length() > 2 && (c0 == 'c' || c0 == 'C') && (c1 == 'd' || c1 == 'D') &&
        (c2 == '\t' || c2 == ' ' || c2 == '.' || c2 == '\\')) {
        *directory = line.right(line.length() - 2);
        directory->trim_left();
        directory->trim_right();
        return CommandFallback::DIRECTORY;
    }
    return CommandFallback::INTERPRETER;
}

TextString interpreter_command(const char* windows_directory, bool nt_based, const TextString& line) {
    TextString command = text_from_chars(windows_directory);
    command.append(nt_based ? "\\system32\\cmd.exe /c " : "\\command.com /c ");
    command.append(line);
    return command;
}

double process_start(const TextString& line, bool wait) {
    TextString command = line;
    // command_fallback tests fixed positions, so leading blanks must go first.
    command.trim_left();
    if (command.empty()) return 0;
    uint32_t code = 0;
    double result = 0;
    if (platform::process_run(command.chars(), wait, code)) {
        result = wait ? code : 0;
    } else {
        TextString directory;
        bool ok = false;
        switch (command_fallback(command, &directory)) {
        case CommandFallback::DRIVE: ok = platform::set_current_directory(command.chars()); break;
        case CommandFallback::DIRECTORY: ok = platform::set_current_directory(directory.chars()); break;
        case CommandFallback::INTERPRETER:
            // The temporary text from interpreter_command lives until process_run returns, so its
            // characters stay valid for the call.
            ok = platform::process_run(
                interpreter_command(platform::windows_directory(), g_runtime.os.nt_based, command).chars(),
                wait, code);
            if (ok && wait) result = code;
            break;
        }
        if (!ok) {
            g_files.error = true;
            result = 1;
        }
    }
    // A started program may have changed the title of a console it shares, so it is set again
    // after success and failure alike.
    title_to_console();
    return result;
}

void console_shutdown() {
    // Unlike switching off, this does not show the main window. Closing comes before the reset,
    // which drops the handles.
    if (g_console.on) platform::console_close(g_console.handles);
    g_console = ConsoleState();
}

} // namespace kuvix

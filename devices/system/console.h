// The console and the programs the program starts: switching the console, writing and reading its
// standard handles in the OEM code page, and running command lines with the fallbacks of a command
// interpreter (drive change, cd, then the interpreter itself).
#pragma once
#include <cstdint>

#include "foundation/text.h"
#include "platform/console.h"

namespace kuvix {

constexpr int32_t CONSOLE_READ_LIMIT = 8191; // bytes one read takes at most

struct ConsoleState {
    bool on = false;
    platform::ConsoleHandles handles;
};

extern ConsoleState g_console;

// On hides the main window, takes the standard handles (making a console where one is missing) and
// gives the console the window title; off shows the main window again. Switching to the state it has
// does nothing.
void console_switch(bool on);
// The text in the OEM code page, written as it is (no line end added); nothing while off.
void console_put(const TextString& text, bool error);
// One read of standard input, from the OEM code page, without its trailing CR and LF; empty while off.
TextString console_get();

// Conversions between the texts' code page and the OEM code page (lengths of single-byte code pages
// are kept; a character the target lacks is the system's replacement).
TextString text_to_oem(const TextString& text);
TextString text_from_oem(const char* bytes, int32_t count);
// Drops every CR and LF at the end.
void drop_line_ends(TextString& text);

// What a command line that no program runs does instead.
enum class CommandFallback { DRIVE, DIRECTORY, INTERPRETER };
// Two characters ending in a colon change the drive; cd (either case) and a tab, space, dot or
// backslash change the directory to what follows cd, trimmed (into *directory); anything else goes to
// the command interpreter.
CommandFallback command_fallback(const TextString& line, TextString* directory);
// The interpreter's command line: the Windows directory, the interpreter ("\system32\cmd.exe /c " on
// the NT family, "\command.com /c " before it) and the line.
TextString interpreter_command(const char* windows_directory, bool nt_based, const TextString& line);

// Starts the line (trimmed at its start; empty: nothing, 0) and, with wait, waits for its end: its exit
// code, else 0; 1 with the file error flag when neither the program, the fallback nor the interpreter
// works. The console's title is the window title again afterwards.
double process_start(const TextString& line, bool wait);

void console_shutdown();

} // namespace kuvix

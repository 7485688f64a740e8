// The process's console and the programs it starts: the standard handles (with a console window of
// its own where they are missing), reads and writes on them, the OEM code page, and new processes.
#pragma once
#include <cstdint>

namespace kuvix::platform {

struct ConsoleHandles {
    void* input = nullptr;
    void* output = nullptr;
    void* error = nullptr;
    bool created = false; // the run-time made the console window: it frees it again
};

// Takes the standard handles; when any is missing, makes a console (one that exists already, as when
// the process was attached to its parent's, is kept) and takes its handles. Handles on pipes or files
// stay as they are. False when no output handle can be had.
bool console_open(ConsoleHandles& out);
void console_close(ConsoleHandles& handles);
// Writes every byte (a console, a pipe or a file); false on failure.
bool console_write(void* handle, const char* bytes, int32_t count);
// One read of at most capacity bytes: the number read, 0 at the end or on failure.
int32_t console_read(void* handle, char* target, int32_t capacity);
// The title of the console window, in the given code page (nothing without one).
void console_set_title(const char* title, uint32_t code_page);
uint32_t oem_code_page();

// Starts a command line as a new process, in the system's 8-bit characters. With wait, blocks until it
// ends, dispatching only the messages other programs send (a child that broadcasts to every window
// would wait for this one forever otherwise), and gives its exit code; without, the process is also
// detached from the console. False when the process cannot be started.
bool process_run(const char* command_line, bool wait, uint32_t& exit_code);
// The Windows directory, without a trailing backslash ("" when unknown).
const char* windows_directory();

} // namespace kuvix::platform

/*
 * Connects the program to a text console or to redirected standard handles, and starts other
 * programs. console_open fills a ConsoleHandles that the caller keeps, passes to the read and
 * write functions by member, and finally hands to console_close. The created flag carries
 * ownership between the two: only a console allocated here is freed.
 */
#include "platform/console.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace kuvix::platform {

namespace {

// Both values have to be tested: GetStdHandle gives null when no handle is set and
// INVALID_HANDLE_VALUE on failure, and CreateFileA fails with the latter.
bool usable(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

void take_standard_handles(ConsoleHandles& out) {
    out.input = GetStdHandle(STD_INPUT_HANDLE);
    out.output = GetStdHandle(STD_OUTPUT_HANDLE);
    out.error = GetStdHandle(STD_ERROR_HANDLE);
}

bool complete(const ConsoleHandles& h) {
    return usable(h.input) && usable(h.output) && usable(h.error);
}

} // namespace

bool console_open(ConsoleHandles& out) {
    out = {};
    take_standard_handles(out);
    if (!complete(out)) {
        // Access denied means the process has a console already; pipes set by the parent stay.
        if (AllocConsole())
            out.created = true;
        else if (GetLastError() != ERROR_ACCESS_DENIED)
            return usable(out.output);
        take_standard_handles(out);
        if (!usable(out.input))
            out.input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (!usable(out.output))
            out.output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        // Error and output may now be the same handle, so closing both separately would close it
        // twice.
        if (!usable(out.error)) out.error = out.output;
    }
    return usable(out.output);
}

void console_close(ConsoleHandles& handles) {
    if (handles.created) {
        FreeConsole();
        // The handles went with the console: switching on again makes a new one.
        SetStdHandle(STD_INPUT_HANDLE, nullptr);
        SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
        SetStdHandle(STD_ERROR_HANDLE, nullptr);
    }
    handles = {};
}

bool console_write(void* handle, const char* bytes, int32_t count) {
    HANDLE h = static_cast<HANDLE>(handle);
    if (!usable(h)) return false;
    DWORD mode;
    // GetConsoleMode succeeds only on a console handle, which separates consoles from pipes and
    // files.
    bool console = GetConsoleMode(h, &mode) != 0;
    while (count > 0) {
        DWORD done = 0;
        BOOL ok = console ? WriteConsoleA(h, bytes, static_cast<DWORD>(count), &done, nullptr)
                          : WriteFile(h, bytes, static_cast<DWORD>(count), &done, nullptr);
        // A write that makes no progress counts as failure, otherwise the loop might never end.
        if (!ok || done == 0) return false;
        bytes += done;
        count -= static_cast<int32_t>(done);
    }
    return true;
}

int32_t console_read(void* handle, char* target, int32_t capacity) {
    HANDLE h = static_cast<HANDLE>(handle);
    if (!usable(h) || capacity <= 0) return 0;
    DWORD mode, done = 0;
    BOOL ok = GetConsoleMode(h, &mode) ? ReadConsoleA(h, target, static_cast<DWORD>(capacity), &done, nullptr)
                                       : ReadFile(h, target, static_cast<DWORD>(capacity), &done, nullptr);
    // A result of 0 covers end of input as well as a failed read or an unusable handle.
    return ok ? static_cast<int32_t>(done) : 0;
}

void console_set_title(const char* title, uint32_t code_page) {
    win32::WideText wide(title, code_page);
    SetConsoleTitleW(wide.text);
}

uint32_t oem_code_page() {
    return GetOEMCP();
}

bool process_run(const char* command_line, bool wait, uint32_t& exit_code) {
    exit_code = 0;
    // CreateProcess may write into the command line.
    int n = lstrlenA(command_line);
    char local[1024];
    // n leaves out the terminator: 1023 characters just fill the local buffer, 1024 go to the
    // heap.
    char* line = n < 1024 ? local : static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, n + 1));
    if (line == nullptr) return false;
    CopyMemory(line, command_line, n + 1);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD flags = CREATE_DEFAULT_ERROR_MODE | (wait ? 0 : DETACHED_PROCESS);
    BOOL started =
        CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &process);
    if (line != local) HeapFree(GetProcessHeap(), 0, line);
    if (!started) return false;
    CloseHandle(process.hThread);
    // A plain wait could deadlock if the child sends a message to a window of this thread and
    // waits for the answer. Without wait, exit_code stays 0.
    if (wait) {
        // Sent messages are answered meanwhile; posted ones wait in the queue for the program.
        while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_SENDMESSAGE) ==
               WAIT_OBJECT_0 + 1) {
            MSG message;
            PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) exit_code = code;
    }
    CloseHandle(process.hProcess);
    return true;
}

const char* windows_directory() {
    static char path[MAX_PATH + 1];
    // The path is looked up once and kept; after a failure it is empty, so the next call tries
    // again. Trailing backslashes are cut, which turns "C:\" into "C:".
    if (path[0] == 0) {
        UINT n = GetWindowsDirectoryA(path, MAX_PATH);
        if (n == 0 || n > MAX_PATH) n = 0;
        while (n > 0 && path[n - 1] == '\\') --n;
        path[n] = 0;
    }
    return path;
}

} // namespace kuvix::platform

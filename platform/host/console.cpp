// Host version: the standard streams, or buffers a test sets; programs start only through a runner the
// test sets, and the Windows directory is C:\WINDOWS.
#include "platform/console.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/host_console.h"

namespace kuvix::platform {

namespace {
HostConsole g_console;
HostProcessRunner g_runner = nullptr;
std::vector<std::string> g_calls;
// Stand-in handles: which stream they name.
char g_streams[3];
} // namespace

HostConsole& host_console() {
    return g_console;
}

void host_set_process_runner(HostProcessRunner runner) {
    g_runner = runner;
}

const std::vector<std::string>& host_process_calls() {
    return g_calls;
}

// Drops the runner and the recorded calls as well as the buffers, so a test sets its runner after
// this, not before.
void host_console_reset() {
    g_console = HostConsole();
    g_runner = nullptr;
    g_calls.clear();
}

bool console_open(ConsoleHandles& out) {
    ++g_console.opens;
    // The handles are addresses used only for comparison; created stays false because no window
    // was made.
    out = {&g_streams[0], &g_streams[1], &g_streams[2], false};
    return true;
}

void console_close(ConsoleHandles& handles) {
    ++g_console.closes;
    handles = {};
}

bool console_write(void* handle, const char* bytes, int32_t count) {
    // Every handle but the error one, even the input one, writes to the output.
    bool error = handle == &g_streams[2];
    if (g_console.buffered) {
        (error ? g_console.error : g_console.output).append(bytes, static_cast<size_t>(count));
        return true;
    }
    FILE* stream = error ? stderr : stdout;
    bool ok = std::fwrite(bytes, 1, static_cast<size_t>(count), stream) == static_cast<size_t>(count);
    // Flushing after each write keeps output and error text in the order they were written.
    std::fflush(stream);
    return ok;
}

int32_t console_read(void* handle, char* target, int32_t capacity) {
    if (handle != &g_streams[0] || capacity <= 0) return 0;
    if (!g_console.buffered) {
        ssize_t n = read(0, target, static_cast<size_t>(capacity));
        // A failed read gives -1, reported as 0 just like the end of the input.
        return n > 0 ? static_cast<int32_t>(n) : 0;
    }
    // With 5 bytes waiting and a capacity of 3, this call takes 3 and the next one the other 2.
    size_t n = g_console.input.size() < static_cast<size_t>(capacity) ? g_console.input.size()
                                                                      : static_cast<size_t>(capacity);
    std::memcpy(target, g_console.input.data(), n);
    g_console.input.erase(0, n);
    return static_cast<int32_t>(n);
}

void console_set_title(const char* title, uint32_t) {
    g_console.title = title;
}

uint32_t oem_code_page() {
    return 437;
}

bool process_run(const char* command_line, bool wait, uint32_t& exit_code) {
    exit_code = 0;
    // Recorded before the runner is asked, so a command that cannot start is still listed.
    g_calls.emplace_back(command_line);
    return g_runner != nullptr && g_runner(command_line, wait, exit_code);
}

const char* windows_directory() {
    return "C:\\WINDOWS";
}

} // namespace kuvix::platform

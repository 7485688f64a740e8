// Host builds only: the stand-ins for the console and for starting programs that tests script. The
// console's handles are the process's own standard streams unless a test gives it buffers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kuvix::platform {

struct HostConsole {
    bool buffered = false; // true: reads come from input, writes go to output and error
    std::string input;     // handed out by reads, at most a read's capacity each
    std::string output, error;
    int32_t opens = 0, closes = 0;
    std::string title;
};
HostConsole& host_console();

// How process_run answers: started (with the exit code) or not. Without a runner nothing starts.
using HostProcessRunner = bool (*)(const char* command_line, bool wait, uint32_t& exit_code);
void host_set_process_runner(HostProcessRunner runner);
// Every command line process_run was given since the last reset, in order.
const std::vector<std::string>& host_process_calls();
void host_console_reset();

} // namespace kuvix::platform

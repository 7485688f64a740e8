// kuvix-launch: the Windows side of the Wine test bench. Starts a program, waits for it with a time
// limit and prints its full 32-bit exit code, which Wine's own exit status cuts to 8 bits.
//   kuvix-launch <timeout-ms> <program> [arguments...]
// Prints "exit <code>" or "timeout"; its own exit status is 0 when the child ended, 3 on timeout,
// 2 when the child could not be started.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Quotes one argument by the rules the C run-time uses to split command lines.
std::string quote(const char* arg) {
    std::string s = arg;
    if (!s.empty() && s.find_first_of(" \t\"") == std::string::npos) return s;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : s) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"')
            out.append(slashes * 2 + 1, '\\');
        else
            out.append(slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kuvix-launch <timeout-ms> <program> [arguments...]\n");
        return 2;
    }
    DWORD timeout = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    std::string command = quote(argv[2]);
    for (int i = 3; i < argc; ++i) command += " " + quote(argv[i]);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("cannot-start %lu\n", GetLastError());
        return 2;
    }
    CloseHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, timeout) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 0xDEAD);
        std::printf("timeout\n");
        std::fflush(stdout);
        return 3;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    std::printf("exit %lu\n", code);
    std::fflush(stdout);
    return 0;
}

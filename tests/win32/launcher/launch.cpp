// kuvix-launch: the Windows side of the Wine test bench. Starts a program, waits for it with a time
// limit and prints its full 32-bit exit code, which Wine's own exit status cuts to 8 bits.
//   kuvix-launch [--pipes IN OUT ERR] <timeout-ms> <program> [arguments...]
// With --pipes the program's standard input, output and error are pipes: the bytes of the file IN
// are written into the first (then it is closed), and what comes out of the others goes to the files
// OUT and ERR. Prints "exit <code>" or "timeout"; its own exit status is 0 when the child ended, 3 on
// timeout, 2 when the child could not be started.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// One end of a pipe between the launcher and the child: the file it is fed from or drained into.
struct PipeEnd {
    HANDLE pipe;
    HANDLE file;
    bool feed; // from the file into the pipe
};

// Copies everything from one handle to the other until the source ends, then closes both.
DWORD WINAPI copy_all(void* parameter) {
    PipeEnd& end = *static_cast<PipeEnd*>(parameter);
    static thread_local char buffer[65536];
    HANDLE from = end.feed ? end.file : end.pipe;
    HANDLE to = end.feed ? end.pipe : end.file;
    DWORD n = 0;
    while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        DWORD written = 0;
        if (!WriteFile(to, buffer, n, &written, nullptr)) break;
    }
    CloseHandle(end.pipe);
    CloseHandle(end.file);
    return 0;
}

struct ChildPipes {
    HANDLE child[3] = {}; // the child's input, output and error ends
    PipeEnd ends[3] = {};
    HANDLE threads[3] = {};

    bool open(const char* in, const char* out, const char* err) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const char* names[3] = {in, out, err};
        for (int i = 0; i < 3; ++i) {
            HANDLE read_end, write_end;
            if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
            child[i] = i == 0 ? read_end : write_end;
            ends[i].pipe = i == 0 ? write_end : read_end;
            ends[i].feed = i == 0;
            SetHandleInformation(ends[i].pipe, HANDLE_FLAG_INHERIT, 0);
            ends[i].file = CreateFileA(names[i], i == 0 ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ,
                                       nullptr, i == 0 ? OPEN_EXISTING : CREATE_ALWAYS, 0, nullptr);
            if (ends[i].file == INVALID_HANDLE_VALUE) return false;
        }
        return true;
    }
    // After the child started: the launcher's copies of its ends go, the copying begins.
    void start() {
        for (int i = 0; i < 3; ++i) {
            CloseHandle(child[i]);
            threads[i] = CreateThread(nullptr, 0, copy_all, &ends[i], 0, nullptr);
        }
    }
    void finish() {
        WaitForMultipleObjects(3, threads, TRUE, 10000);
        for (HANDLE t : threads) CloseHandle(t);
    }
};

} // namespace

int main(int argc, char** argv) {
    ChildPipes pipes;
    bool piped = argc > 4 && std::strcmp(argv[1], "--pipes") == 0;
    if (piped) {
        if (!pipes.open(argv[2], argv[3], argv[4])) {
            std::printf("cannot-open-pipes %lu\n", GetLastError());
            return 2;
        }
        argv += 4;
        argc -= 4;
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: kuvix-launch [--pipes IN OUT ERR] <timeout-ms> <program> [arguments...]\n");
        return 2;
    }
    DWORD timeout = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    std::string command = quote(argv[2]);
    for (int i = 3; i < argc; ++i) command += " " + quote(argv[i]);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (piped) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = pipes.child[0];
        startup.hStdOutput = pipes.child[1];
        startup.hStdError = pipes.child[2];
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, piped, piped ? DETACHED_PROCESS : 0,
                        nullptr, nullptr, &startup, &process)) {
        std::printf("cannot-start %lu\n", GetLastError());
        return 2;
    }
    CloseHandle(process.hThread);
    if (piped) pipes.start();
    if (WaitForSingleObject(process.hProcess, timeout) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 0xDEAD);
        std::printf("timeout\n");
        std::fflush(stdout);
        return 3;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (piped) pipes.finish();
    std::printf("exit %lu\n", code);
    std::fflush(stdout);
    return 0;
}

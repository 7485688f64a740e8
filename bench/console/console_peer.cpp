// kuvix-console-peer: what the console and process benchmark compares the run-time with.
//   kuvix-console-peer write FILE          reads FILE, then writes it to standard output with WriteFile
//   kuvix-console-peer start N COMMAND     starts COMMAND N times, each time waiting for its end
// Each prints the milliseconds its timed part took to standard error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double now_ms() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void report(double ms) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "%.3f", ms);
    DWORD done;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(n), &done, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "write") == 0) {
        HANDLE file = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD size = GetFileSize(file, nullptr), got = 0;
        char* data = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
        ReadFile(file, data, size, &got, nullptr);
        CloseHandle(file);
        double start = now_ms();
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        for (DWORD at = 0, done = 0; at < got; at += done)
            if (!WriteFile(out, data + at, got - at, &done, nullptr) || done == 0) return 1;
        report(now_ms() - start);
        return 0;
    }
    if (argc > 3 && std::strcmp(argv[1], "start") == 0) {
        int n = std::atoi(argv[2]);
        std::string command = argv[3];
        double start = now_ms();
        for (int i = 0; i < n; ++i) {
            STARTUPINFOA startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION process{};
            std::string line = command;
            if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                &process))
                return 1;
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        report(now_ms() - start);
        return 0;
    }
    return 2;
}

// kuvix-child: small programs the run-time starts in the Wine tests.
//   kuvix-child broadcast <code>   tells every top-level window the settings changed, then ends with code
//   kuvix-child parent-handles     ends with the number of handles its parent process holds
#include <windows.h>
// After windows.h, which it builds on.
#include <tlhelp32.h>

#include <cstdlib>
#include <cstring>

namespace {

DWORD parent_id() {
    DWORD self = GetCurrentProcessId(), parent = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return parent;
}

// The handles a process holds, from the system's handle table (which also sees other processes).
struct HandleEntry {
    ULONG owner;
    BYTE type, flags;
    USHORT value;
    void* object;
    ULONG access;
};
using QuerySystem = LONG(WINAPI*)(ULONG kind, void* data, ULONG size, ULONG* needed);

DWORD handle_count(DWORD process) {
    auto query = reinterpret_cast<QuerySystem>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return 0xFFFFFFFF;
    ULONG size = 1 << 20;
    for (int attempt = 0; attempt < 8; ++attempt, size *= 2) {
        auto* data = static_cast<ULONG*>(HeapAlloc(GetProcessHeap(), 0, size));
        ULONG needed = 0;
        LONG status = query(16, data, size, &needed); // the handle table
        if (status == 0) {
            auto* entries = reinterpret_cast<HandleEntry*>(data + (sizeof(void*) / sizeof(ULONG)));
            DWORD count = 0;
            for (ULONG i = 0; i < data[0]; ++i)
                if (entries[i].owner == process) ++count;
            HeapFree(GetProcessHeap(), 0, data);
            return count;
        }
        HeapFree(GetProcessHeap(), 0, data);
    }
    return 0xFFFFFFFF;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "broadcast") == 0) {
        // Waits for every top-level window's answer: a parent that dispatches nothing never answers.
        SendMessageA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("Environment"));
        ExitProcess(static_cast<UINT>(std::strtoul(argv[2], nullptr, 10)));
    }
    if (argc > 1 && std::strcmp(argv[1], "parent-handles") == 0) {
        DWORD parent = parent_id();
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, parent);
        DWORD count = 0;
        // Where the system does not count another process's handles, its handle table does.
        if (process == nullptr || !GetProcessHandleCount(process, &count) || count == 0)
            count = handle_count(parent);
        if (process != nullptr) CloseHandle(process);
        ExitProcess(count);
    }
    return 2;
}

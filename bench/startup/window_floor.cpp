// kuvix-window-floor: only what the run-time's start-up and shutdown ask of the system, in the same
// order and with the same classes, styles and resources, and nothing of the run-time: the version, code
// page and language probes with the registry value, the probes of the display, the window class with
// icon 1, the hidden main window and its hidden status bar, the two cursors, the program timer, and the
// close message at the end. Its start-up time under Wine is the
// floor for any run-time that must have its window at start-up. Prints when each step ended, in
// milliseconds from the creation of the process.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdio>

namespace {

constexpr UINT_PTR PROGRAM_TIMER_ID = 543;
constexpr int STATUS_BAR_ID = 12524;

struct Step {
    const char* name;
    ULONGLONG at; // 100 ns units
};
Step g_steps[16];
int g_step_count;

ULONGLONG now() {
    FILETIME t;
    GetSystemTimePreciseAsFileTime(&t);
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

void step(const char* name) {
    if (g_step_count < 16) g_steps[g_step_count++] = {name, now()};
}

void print_steps() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    ULONGLONG start = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    for (int i = 0; i < g_step_count; ++i)
        std::printf("step %-28s %8.2f\n", g_steps[i].name,
                    static_cast<double>(g_steps[i].at - start) / 10000.0);
    std::fflush(stdout);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    step("entry");
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&version);
#pragma GCC diagnostic pop
    GetACP();
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel Software\\Kuvix", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        DWORD type = 0, data = 0, size = sizeof data;
        RegQueryValueExA(key, "Language", nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
        RegCloseKey(key);
    }
    GetUserDefaultLangID();
    step("system probed");
    HWND previous = GetForegroundWindow();
    GetSystemMetrics(SM_CXFULLSCREEN);
    GetSystemMetrics(SM_CYFULLSCREEN);
    GetSystemMetrics(SM_CXSCREEN);
    GetSystemMetrics(SM_CYSCREEN);
    HDC dc = GetDC(nullptr);
    GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(nullptr, dc);
    step("display probed");

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = window_procedure;
    wc.cbWndExtra = 4;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = "KuvixProgClass";
    RegisterClassExA(&wc);
    step("class with icon");

    RECT r = {0, 0, 480, 320};
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE,
                       WS_EX_APPWINDOW | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT);
    HWND window = CreateWindowExA(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT, wc.lpszClassName,
                                  "", WS_OVERLAPPEDWINDOW, 100, 100, r.right - r.left, r.bottom - r.top,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr) ExitProcess(252);
    SetWindowLongA(window, 0, 0);
    step("main window, hidden");

    HMODULE controls = LoadLibraryA("COMCTL32.DLL");
    if (controls == nullptr) ExitProcess(252);
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init =
        reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX bars = {sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    if (init != nullptr) init(&bars);
    step("common controls loaded");
    HWND status =
        CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | SBARS_SIZEGRIP, 0, 0, 0, 0, window,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(STATUS_BAR_ID)), instance, nullptr);
    if (status == nullptr) ExitProcess(252);
    LoadCursorA(instance, MAKEINTRESOURCEA(4));
    step("status bar and cursors");

    SetTimer(window, PROGRAM_TIMER_ID, 60, nullptr);
    SendMessageA(window, WM_CLOSE, 0, 0);
    KillTimer(window, PROGRAM_TIMER_ID);
    if (previous != nullptr) SetForegroundWindow(previous);
    step("timer, close message");
    print_steps();
    ExitProcess(0);
}

// kuvix_window_check: the main window, the pump and the timer of the run-time on the real window
// system, for the Wine tests that act on the window as a user would.
//   kuvix_window_check <map width> <map height> <mode> [ticks]
// The map size stands in for map 0. Modes:
//   geometry  create the window; print whether it is visible before and after the first refresh, its
//             outer rectangle and the screen; then end.
//   wait      wait [ticks] timer ticks (return code 42 set before); print "waited <ms> quit <0|1>";
//             end through the run-time's exit with the return code.
//   loop      compute in a polled loop for at most [ticks] x 60 ms; print "looped <ms> quit <0|1>".
//   compute   create the window, compute without pumping for [ticks] x 60 ms, end.
// The window's title is "kuvix window check" once it exists; "ready" is printed when it is shown.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exec/exec.h"
#include "executor/main_window.h"
#include "executor/message_loop.h"
#include "executor/runtime_state.h"
#include "executor/subsystem.h"
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "startup/startup.h"
#include "startup/subsystems.h"

// Last: its macros (ALTERNATE, ...) would rename the run-time's own names.
#include <windows.h>

using namespace kuvix;

namespace {
int32_t g_map_width = 15, g_map_height = 10;

// Map 0 of a loaded program, with the size asked for and no cells (the window reads only its size).
MapRecord g_map0{RECORD_PERMANENT};
} // namespace

namespace {

void print_rect(const char* what, const WindowRect& r) {
    std::printf("%s %d %d %d %d\n", what, r.left, r.top, r.right, r.bottom);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kuvix_window_check <map width> <map height> <mode> [ticks]\n");
        return 2;
    }
    g_map_width = std::atoi(argv[1]);
    g_map_height = std::atoi(argv[2]);
    const char* mode = argv[3];
    int32_t ticks = argc > 4 ? std::atoi(argv[4]) : 0;
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    if (!memory_init()) return 3;
    g_map0.width = g_map_width;
    g_map0.height = g_map_height;
    map_pool.push(MapHandle::share(&g_map0));
    install_subsystems(runtime_subsystems()); // the run-time's rows: the Pause key's hold among them
    g_runtime.screen = platform::screen_metrics();
    g_runtime.half_fullscreen_width = g_runtime.screen.fullscreen_width / 2;
    g_runtime.half_fullscreen_height = g_runtime.screen.fullscreen_height / 2;
    g_runtime.timer_period_ms = 60;
    g_runtime.previous_foreground = platform::foreground_window();
    if (!create_main_window()) return 252;
    HWND window = static_cast<HWND>(g_main_window.handle);
    SetWindowTextA(window, "kuvix window check");
    char class_name[64] = {};
    GetClassNameA(window, class_name, sizeof class_name);
    std::printf("class %s\n", class_name);
    std::printf("status %d\n", GetDlgCtrlID(static_cast<HWND>(g_main_window.status_bar)));

    if (std::strcmp(mode, "geometry") == 0) {
        std::printf("visible %d\n", IsWindowVisible(window) ? 1 : 0);
        refresh_display();
        std::printf("visible %d\n", IsWindowVisible(window) ? 1 : 0);
        RECT r;
        GetWindowRect(window, &r);
        print_rect("window", {r.left, r.top, r.right, r.bottom});
        GetClientRect(window, &r);
        print_rect("client", {r.left, r.top, r.right, r.bottom});
        const ScreenMetrics& s = g_runtime.screen;
        std::printf("screen %d %d %d %d\n", s.screen_width, s.screen_height, s.fullscreen_width,
                    s.fullscreen_height);
        return 0;
    }

    start_program_timer();
    DWORD start = GetTickCount();
    if (std::strcmp(mode, "wait") == 0) {
        g_runtime.return_code = 42;
        refresh_display();
        std::printf("ready\n");
        wait_ticks(ticks);
        std::printf("waited %lu quit %d\n", GetTickCount() - start, (run_flags & RUN_QUIT) ? 1 : 0);
        exit_process(g_runtime.return_code);
    }
    if (std::strcmp(mode, "loop") == 0) {
        refresh_display();
        std::printf("ready\n");
        volatile double sum = 0;
        while (run_flags == 0 && GetTickCount() - start < static_cast<DWORD>(ticks) * 60) {
            for (int i = 0; i < 1000; ++i) sum = sum + i * 0.5;
            loop_poll();
        }
        std::printf("looped %lu quit %d\n", GetTickCount() - start, (run_flags & RUN_QUIT) ? 1 : 0);
        exit_process(run_flags & RUN_QUIT ? 7 : 0);
    }
    if (std::strcmp(mode, "compute") == 0) {
        std::printf("ready\n");
        volatile double sum = 0;
        while (GetTickCount() - start < static_cast<DWORD>(ticks) * 60)
            for (int i = 0; i < 1000; ++i) sum = sum + i * 0.5;
        std::printf("visible %d\n", IsWindowVisible(window) ? 1 : 0);
        exit_process(0);
    }
    return 2;
}

// kuvix_control_probe: reads and acts on a running program's windows through the window system.
//   kuvix_control_probe controls <title>   one line per child control of the top-level window with this
//                                          title, in Z order: class, style, extended style (hexadecimal),
//                                          client rectangle left top width height, visible, and its
//                                          state: BM_GETCHECK, PBM_GETPOS, TBM_GETPOS, the scroll bar's
//                                          page and position, LVM_GETITEMCOUNT (0 for other classes)
//   kuvix_control_probe close <title>      posts the system close command to the window
// Exit code 1 when no such window exists.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdio>
#include <cstring>

namespace {

HWND g_parent = nullptr;

BOOL CALLBACK print_control(HWND control, LPARAM) {
    if (GetParent(control) != g_parent) return TRUE;
    char name[64] = {};
    GetClassNameA(control, name, sizeof name);
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, g_parent, reinterpret_cast<POINT*>(&r), 2);
    long long state[2] = {0, 0};
    if (_stricmp(name, "Button") == 0) {
        state[0] = SendMessageA(control, BM_GETCHECK, 0, 0);
    } else if (_stricmp(name, PROGRESS_CLASSA) == 0) {
        state[0] = SendMessageA(control, PBM_GETPOS, 0, 0);
    } else if (_stricmp(name, TRACKBAR_CLASSA) == 0) {
        state[0] = SendMessageA(control, TBM_GETPOS, 0, 0);
    } else if (_stricmp(name, "ScrollBar") == 0) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        SendMessageA(control, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
        state[0] = info.nPage;
        state[1] = info.nPos;
    } else if (_stricmp(name, WC_LISTVIEWA) == 0) {
        state[0] = SendMessageA(control, LVM_GETITEMCOUNT, 0, 0);
    }
    std::printf("%s %08lx %08lx %ld %ld %ld %ld %d %lld %lld\n", name,
                static_cast<unsigned long>(GetWindowLongA(control, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongA(control, GWL_EXSTYLE)), r.left, r.top,
                r.right - r.left, r.bottom - r.top, IsWindowVisible(control) ? 1 : 0, state[0], state[1]);
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    HWND window = FindWindowA(nullptr, argv[2]);
    if (window == nullptr) return 1;
    if (std::strcmp(argv[1], "close") == 0) {
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    if (std::strcmp(argv[1], "controls") == 0) {
        g_parent = window;
        EnumChildWindows(window, print_control, 0);
        std::fflush(stdout);
        return 0;
    }
    return 2;
}

// kuvix_playfield_probe TITLE [WIDTH HEIGHT]: finds the program's main window by its title, gives its
// client area the size asked for (if any, moving the window to the screen's corner), waits until the window
// has painted, and prints "client X Y W H": the client area's top-left corner on the screen and its size.
#include <cstdio>
#include <cstdlib>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    HWND window = nullptr;
    for (int k = 0; k < 100 && window == nullptr; ++k) {
        window = FindWindowA("KuvixProgClass", argv[1]);
        if (window == nullptr) Sleep(100);
    }
    if (window == nullptr) return 3;
    if (argc >= 4) {
        RECT r = {0, 0, std::atoi(argv[2]), std::atoi(argv[3])};
        DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
        DWORD ex_style = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
        AdjustWindowRectEx(&r, style, FALSE, ex_style);
        // At the screen's top-left corner, so that the whole client area is on the screen.
        SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE);
    }
    // The program paints from its own message loop at its next wait.
    Sleep(700);
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    return 0;
}

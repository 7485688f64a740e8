// Input from outside, for the Wine tests: key events with exact virtual keys, scan codes and the
// extended flag (which X-level tools cannot give), and where a window's client area is on the screen.
//
//   kuvix_send_input origin TITLE          prints "origin X Y WIDTH HEIGHT" of the window's client area
//   kuvix_send_input keys TITLE EVENT...   brings the window to the front and sends the events in order:
//       d:VK:SCAN[:e]  key down     u:VK:SCAN[:e]  key up     p:VK:SCAN[:e]  down and up
//       s:MS           a pause of MS milliseconds
// Numbers are decimal or 0x hexadecimal. Exit code 0, or 1 for a missing window or a bad event.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HWND find(const char* title) {
    for (int i = 0; i < 100; ++i) {
        HWND w = FindWindowA(nullptr, title);
        if (w != nullptr) return w;
        Sleep(50);
    }
    return nullptr;
}

void send_key(WORD vk, WORD scan, bool extended, bool up) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
    SendInput(1, &in, sizeof in);
    Sleep(15);
}

bool send_event(const char* event) {
    char kind = event[0];
    if (event[1] != ':') return false;
    char* end = nullptr;
    unsigned long first = std::strtoul(event + 2, &end, 0);
    if (kind == 's') {
        Sleep(static_cast<DWORD>(first));
        return true;
    }
    if (*end != ':') return false;
    unsigned long scan = std::strtoul(end + 1, &end, 0);
    bool extended = std::strcmp(end, ":e") == 0;
    if (*end != 0 && !extended) return false;
    WORD vk = static_cast<WORD>(first), sc = static_cast<WORD>(scan);
    if (kind == 'd' || kind == 'p') send_key(vk, sc, extended, false);
    if (kind == 'u' || kind == 'p') send_key(vk, sc, extended, true);
    return kind == 'd' || kind == 'u' || kind == 'p';
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    HWND window = find(argv[2]);
    if (window == nullptr) {
        std::printf("no window\n");
        return 1;
    }
    if (std::strcmp(argv[1], "origin") == 0) {
        POINT p = {0, 0};
        RECT r;
        ClientToScreen(window, &p);
        GetClientRect(window, &r);
        std::printf("origin %ld %ld %ld %ld\n", p.x, p.y, r.right, r.bottom);
        return 0;
    }
    if (std::strcmp(argv[1], "keys") != 0) return 1;
    SetForegroundWindow(window);
    Sleep(100);
    for (int i = 3; i < argc; ++i) {
        if (!send_event(argv[i])) {
            std::printf("bad event %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}

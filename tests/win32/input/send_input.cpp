// Input from outside, for the Wine tests: key events with exact virtual keys, scan codes and the
// extended flag (which X-level tools cannot give), and where a window's client area is on the screen.
//
//   kuvix_send_input origin TITLE          prints "origin X Y WIDTH HEIGHT" of the window's client area
//   kuvix_send_input keys TITLE EVENT...   brings the window to the front and sends the events in order:
//       d:VK:SCAN[:e]  key down     u:VK:SCAN[:e]  key up     p:VK:SCAN[:e]  down and up
//       s:MS           a pause of MS milliseconds
//   Events joined by + go in one call, as the keyboard's own pairs do (AltGr: d:17:0x1D+d:18:0x38:e).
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

constexpr int GROUP_LIMIT = 16;

struct Group {
    INPUT inputs[GROUP_LIMIT];
    UINT count = 0;
};

bool add_key(Group& g, WORD vk, WORD scan, bool extended, bool up) {
    if (g.count == GROUP_LIMIT) return false;
    INPUT& in = g.inputs[g.count++];
    in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
    return true;
}

// One event of a group; *next is where the next one starts (after a +), or nullptr at the end.
bool add_event(Group& g, const char* event, const char** next) {
    char kind = event[0];
    if (kind == 0 || event[1] != ':') return false;
    char* end = nullptr;
    unsigned long first = std::strtoul(event + 2, &end, 0);
    if (kind == 's') {
        Sleep(static_cast<DWORD>(first));
    } else {
        if (*end != ':') return false;
        unsigned long scan = std::strtoul(end + 1, &end, 0);
        bool extended = std::strncmp(end, ":e", 2) == 0;
        if (extended) end += 2;
        WORD vk = static_cast<WORD>(first), sc = static_cast<WORD>(scan);
        if (kind != 'd' && kind != 'u' && kind != 'p') return false;
        if ((kind == 'd' || kind == 'p') && !add_key(g, vk, sc, extended, false)) return false;
        if ((kind == 'u' || kind == 'p') && !add_key(g, vk, sc, extended, true)) return false;
    }
    if (*end == '+') {
        *next = end + 1;
        return true;
    }
    *next = nullptr;
    return *end == 0;
}

bool send_group(const char* text) {
    Group g;
    for (const char* at = text; at != nullptr;)
        if (!add_event(g, at, &at)) return false;
    if (g.count > 0 && SendInput(g.count, g.inputs, sizeof(INPUT)) != g.count) return false;
    Sleep(15);
    return true;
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
        if (!send_group(argv[i])) {
            std::printf("bad event %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}

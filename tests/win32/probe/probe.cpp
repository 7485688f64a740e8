// kuvix-probe: reads a dialog of another process for the Wine tests.
//   kuvix-probe <title> [W H]...
// Waits up to 10 s for a top-level window with that title, then prints one fact a line:
//   defid <id>                           the default button (DM_GETDEFID), 0 when none
//   client <w> <h>                       its client area in pixels
//   units <W> <H> <w> <h>                what W x H dialog units are in pixels, for each pair given
//   child <id> <class> <w> <h> <text>    each child window (size in pixels)
//   item <id> <index> <text>             each item of each combo box
// Exits 1 when no such window appears.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

BOOL CALLBACK print_child(HWND child, LPARAM dialog) {
    if (GetParent(child) != reinterpret_cast<HWND>(dialog)) return TRUE;
    char cls[64] = {}, text[256] = {};
    GetClassNameA(child, cls, sizeof cls);
    GetWindowTextA(child, text, sizeof text);
    RECT r;
    GetWindowRect(child, &r);
    int id = GetDlgCtrlID(child);
    std::printf("child %d %s %ld %ld %s\n", id, cls, r.right - r.left, r.bottom - r.top, text);
    if (lstrcmpiA(cls, "ComboBox") == 0) {
        LRESULT n = SendMessageA(child, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char item[256] = {};
            if (SendMessageA(child, CB_GETLBTEXTLEN, i, 0) < 256) SendMessageA(child, CB_GETLBTEXT, i, (LPARAM)item);
            std::printf("item %d %ld %s\n", id, static_cast<long>(i), item);
        }
    }
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    HWND dialog = nullptr;
    for (int i = 0; i < 100 && dialog == nullptr; ++i) {
        dialog = FindWindowA(nullptr, argv[1]);
        if (dialog == nullptr) Sleep(100);
    }
    if (dialog == nullptr) return 1;
    Sleep(300); // the dialog finishes its set-up
    LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    std::printf("defid %d\n", HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0);
    RECT client;
    GetClientRect(dialog, &client);
    std::printf("client %ld %ld\n", client.right, client.bottom);
    for (int i = 2; i + 1 < argc; i += 2) {
        RECT r = {0, 0, std::atoi(argv[i]), std::atoi(argv[i + 1])};
        MapDialogRect(dialog, &r);
        std::printf("units %s %s %ld %ld\n", argv[i], argv[i + 1], r.right, r.bottom);
    }
    EnumChildWindows(dialog, print_child, reinterpret_cast<LPARAM>(dialog));
    std::fflush(stdout);
    return 0;
}

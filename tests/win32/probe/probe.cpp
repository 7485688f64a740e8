// kuvix-probe: reads a dialog of another process for the Wine tests.
//   kuvix-probe <title> [W H]...
// Waits up to 10 s for a top-level window with that title, then prints one fact a line:
//   defid <id>                           the default button (DM_GETDEFID), 0 when none
//   client <w> <h>                       its client area in pixels
//   units <W> <H> <w> <h>                what W x H dialog units of the font MS Sans Serif 8 are in pixels,
//                                        for each pair given (the base units the dialog manager takes)
//   child <id> <class> <style> <w> <h> <text>   each child window (style in hex, size in pixels)
//   item <id> <index> <text>             each item of each combo box
// Texts are written in UTF-8. Exits 1 when no such window appears.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

BOOL CALLBACK print_child(HWND child, LPARAM dialog) {
    if (GetParent(child) != reinterpret_cast<HWND>(dialog)) return TRUE;
    char cls[64] = {}, text[1024] = {};
    wchar_t wide[256] = {};
    GetClassNameA(child, cls, sizeof cls);
    // Asked of the control itself: the caption stored for another process's window may not be its text.
    DWORD_PTR ignored;
    SendMessageTimeoutW(child, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG, 2000,
                        &ignored);
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    RECT r;
    GetWindowRect(child, &r);
    int id = GetDlgCtrlID(child);
    unsigned long style = static_cast<unsigned long>(GetWindowLongA(child, GWL_STYLE));
    std::printf("child %d %s %lx %ld %ld %s\n", id, cls, style, r.right - r.left, r.bottom - r.top, text);
    if (lstrcmpiA(cls, "ComboBox") == 0) {
        LRESULT n = SendMessageA(child, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            wchar_t item[256] = {};
            char utf8[1024] = {};
            if (SendMessageW(child, CB_GETLBTEXTLEN, i, 0) < 256)
                SendMessageW(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            WideCharToMultiByte(CP_UTF8, 0, item, -1, utf8, sizeof utf8, nullptr, nullptr);
            std::printf("item %d %ld %s\n", id, static_cast<long>(i), utf8);
        }
    }
    return TRUE;
}

// The dialog base units of MS Sans Serif 8: the average width of the Latin letters and the height.
SIZE base_units() {
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontA(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                             DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE letters{};
    GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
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
    SIZE base = base_units();
    for (int i = 2; i + 1 < argc; i += 2) {
        int w = std::atoi(argv[i]), h = std::atoi(argv[i + 1]);
        std::printf("units %d %d %d %d\n", w, h, MulDiv(w, base.cx, 4), MulDiv(h, base.cy, 8));
    }
    EnumChildWindows(dialog, print_child, reinterpret_cast<LPARAM>(dialog));
    std::fflush(stdout);
    return 0;
}

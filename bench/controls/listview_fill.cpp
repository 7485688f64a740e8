// kuvix_listview_fill <rows> <columns>: a window with a visible report list view that is filled with
// rows x columns cells of the text "cell", one item and its sub-items at a time, as a plain program
// would; prints the milliseconds the filling took.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int rows = std::atoi(argv[1]), columns = std::atoi(argv[2]);
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    HWND window = CreateWindowExA(0, "STATIC", "list view fill", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640,
                                  480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND list = CreateWindowExA(WS_EX_STATICEDGE, WC_LISTVIEWA, "",
                                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 192, 176, 256, 128,
                                window, nullptr, GetModuleHandleA(nullptr), nullptr);
    for (int c = 0; c < columns; ++c) {
        LVCOLUMNA column{};
        column.mask = LVCF_WIDTH | LVCF_TEXT;
        column.cx = 128;
        column.pszText = const_cast<char*>("A");
        SendMessageA(list, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    LVITEMA item{};
    item.pszText = const_cast<char*>("cell");
    for (int r = 0; r < rows; ++r) {
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.iSubItem = 0;
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        for (int c = 1; c < columns; ++c) {
            item.iSubItem = c;
            SendMessageA(list, LVM_SETITEMTEXTA, r, reinterpret_cast<LPARAM>(&item));
        }
    }
    QueryPerformanceCounter(&end);
    std::printf("%.1f\n", 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    std::fflush(stdout);
    DestroyWindow(window);
    return 0;
}

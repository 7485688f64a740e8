// Win32 version: the text-input dialog from the executable's dialog resource, the file dialogs of the
// common dialog library, bound at their first use.
#include "platform/dialogs.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <commdlg.h>

#include "platform/win32/system_library.h"

namespace kuvix::platform {

namespace {

// Process heap memory owned here. It is replaced at each OK, so a pointer returned by input_box
// holds only until the next one.
wchar_t* g_input = nullptr; // the last text entered

const wchar_t* wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

void centre_over_owner(HWND dialog) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    RECT area, box;
    // Without a visible owner the dialog is centred in the desktop's work area instead.
    if (owner == nullptr || !IsWindowVisible(owner) || !GetWindowRect(owner, &area))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    GetWindowRect(dialog, &box);
    int width = box.right - box.left, height = box.bottom - box.top;
    // For an area from 0 to 1000 and a width of 300 the left edge is (0 + 1000 - 300) / 2 = 350. A
    // dialog larger than its area could give a negative edge, which is raised to 0 below so the
    // caption stays reachable.
    int left = (area.left + area.right - width) / 2, top = (area.top + area.bottom - height) / 2;
    SetWindowPos(dialog, nullptr, left < 0 ? 0 : left, top < 0 ? 0 : top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK input_box_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        // The pointer comes from input_box, whose modal call keeps the texts alive while the
        // dialog is open.
        const InputBoxTexts& t = *reinterpret_cast<const InputBoxTexts*>(lparam);
        SetWindowTextW(dialog, wide(t.caption));
        SetDlgItemTextW(dialog, INPUT_BOX_LINE1_ID, wide(t.lines[0]));
        SetDlgItemTextW(dialog, INPUT_BOX_LINE2_ID, wide(t.lines[1]));
        SetDlgItemTextW(dialog, INPUT_BOX_LINE3_ID, wide(t.lines[2]));
        SetDlgItemTextW(dialog, INPUT_BOX_EDIT_ID, wide(t.initial));
        SetDlgItemTextW(dialog, IDCANCEL, wide(t.cancel_label));
        centre_over_owner(dialog);
        HWND edit = GetDlgItem(dialog, INPUT_BOX_EDIT_ID);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1); // typing replaces the initial text
        return FALSE;                         // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            HWND edit = GetDlgItem(dialog, INPUT_BOX_EDIT_ID);
            int n = GetWindowTextLengthW(edit);
            if (g_input != nullptr) HeapFree(GetProcessHeap(), 0, g_input);
            g_input = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (n + 1) * sizeof(wchar_t)));
            // Running out of memory ends the dialog like Cancel; the previous text is already
            // freed.
            if (g_input == nullptr) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            GetWindowTextW(edit, g_input, n + 1);
            g_input[n] = 0;
            EndDialog(dialog, 1);
            return TRUE;
        }
        // Esc and the close box arrive as IDCANCEL too.
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

struct FileDialogFunctions {
    decltype(&GetOpenFileNameW) open;
    decltype(&GetSaveFileNameW) save;
};

bool bind_file_dialogs(FileDialogFunctions& f) {
    static FileDialogFunctions bound{};
    // Runs once, and the outcome is kept, failure included. The second bind comes before the && so
    // that it is tried even if the first one failed; both must succeed.
    static const bool ok = [] {
        bool a = win32::bind(bound.open, "COMDLG32.DLL", "GetOpenFileNameW");
        return win32::bind(bound.save, "COMDLG32.DLL", "GetSaveFileNameW") && a;
    }();
    f = bound;
    return ok;
}

} // namespace

const char16_t* input_box(void* owner, const InputBoxTexts& texts) {
    INT_PTR r =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(INPUT_BOX_DIALOG_ID),
                        static_cast<HWND>(owner), input_box_procedure, reinterpret_cast<LPARAM>(&texts));
    // Only OK ends the dialog with 1; Cancel gives 0 and a dialog that can't be created gives -1,
    // and both return null.
    return r == 1 ? reinterpret_cast<const char16_t*>(g_input) : nullptr;
}

bool file_dialog(void* owner, FileDialogRequest& r) {
    FileDialogFunctions f;
    if (!bind_file_dialogs(f) || r.path == nullptr || r.capacity == 0) return false;
    OPENFILENAMEW o{};
    o.lStructSize = sizeof o;
    o.hwndOwner = static_cast<HWND>(owner);
    o.lpstrFilter = wide(r.filter);
    o.nFilterIndex = r.filter_index;
    // The buffer works both ways: its text on entry is the suggested file name, so it must be
    // terminated, and the chosen path overwrites it.
    o.lpstrFile = reinterpret_cast<wchar_t*>(r.path);
    // Counted in characters, not bytes.
    o.nMaxFile = r.capacity;
    // Empty strings become null here and below, which lets the system use its own default folder
    // and title and add no extension.
    o.lpstrInitialDir = r.folder[0] ? wide(r.folder) : nullptr;
    o.lpstrTitle = r.caption[0] ? wide(r.caption) : nullptr;
    o.lpstrDefExt = r.default_extension[0] ? wide(r.default_extension) : nullptr;
    // OFN_NOCHANGEDIR keeps browsing from changing the process's current directory, on which
    // relative paths depend.
    o.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_LONGNAMES | OFN_EXPLORER;
    if (r.save) o.Flags |= OFN_OVERWRITEPROMPT;
    return (r.save ? f.save(&o) : f.open(&o)) != 0;
}

} // namespace kuvix::platform

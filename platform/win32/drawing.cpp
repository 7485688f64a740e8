/*
 * Renders text into a one-bit mask, copies screen areas into 32-bit pixels and prints palette
 * pictures, all through GDI. A text mask is created with a font, measured and drawn into line by
 * line, then read as raw bits and freed; its memory DC carries the bitmap, font and text settings
 * between those calls. The screen functions keep no state. Printing runs from print_begin through
 * print_picture to print_end, which share a printer DC with one open page.
 */
#include "platform/drawing.h"

#include <cstring>
#include <windows.h>

#include <commdlg.h>

#include "platform/win32/system_library.h"

namespace kuvix::platform {

// Owns the DC and the bitmap but not the font. The two old objects are kept because a bitmap must
// be out of its DC before it can be deleted.
struct TextMask {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old_bitmap, old_font;
    uint8_t* bits;
    int32_t stride, height;
};

namespace {

// Texts of the code page as UTF-16, so that the language's characters show whatever the system's
// code page is. Small lines on the stack, long ones on the heap.
struct WideLine {
    wchar_t local[256];
    wchar_t* chars = local;
    int count = 0;
    WideLine(uint32_t code_page, const char* text, int32_t length) {
        if (length <= 0) return;
        // The first call only measures; the second one at the end converts into a buffer known to
        // be large enough.
        int need = MultiByteToWideChar(code_page, 0, text, length, nullptr, 0);
        if (need <= 0) return;
        // 256 units still fit the local array; 257 take 514 bytes from the heap.
        if (need > 256) chars = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, need * sizeof(wchar_t)));
        if (chars == nullptr) {
            // Pointing back at the local array keeps the destructor from freeing anything, and
            // count stays 0, so callers treat the line as empty.
            chars = local;
            return;
        }
        count = MultiByteToWideChar(code_page, 0, text, length, chars, need);
    }
    ~WideLine() {
        if (chars != local) HeapFree(GetProcessHeap(), 0, chars);
    }
};

} // namespace

// The font stays the caller's and must live as long as it is selected here, that is until
// text_mask_free. Returns null for an empty size or when GDI or the heap fails.
TextMask* text_mask_create(int32_t width, int32_t height, void* font) {
    if (width <= 0 || height <= 0) return nullptr;
    // Entry 0 white, entry 1 black: a set bit is ink.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = -height; // top row first
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.colors[0] = {255, 255, 255, 0};
    info.colors[1] = {0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return nullptr;
    void* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        DeleteDC(dc);
        return nullptr;
    }
    // HeapAlloc leaves the memory unset, so a field added to TextMask needs its own assignment
    // below.
    TextMask* mask = static_cast<TextMask*>(HeapAlloc(GetProcessHeap(), 0, sizeof(TextMask)));
    if (mask == nullptr) {
        DeleteObject(bitmap);
        DeleteDC(dc);
        return nullptr;
    }
    mask->dc = dc;
    mask->bitmap = bitmap;
    mask->bits = static_cast<uint8_t*>(bits);
    // Bitmap rows are padded to 32 bits: a width of 32 gives 63 / 32 * 4 = 4 bytes, a width of 33
    // gives 64 / 32 * 4 = 8.
    mask->stride = ((width + 31) / 32) * 4;
    mask->height = height;
    // Zero bits pick entry 0, so the mask starts without ink.
    std::memset(mask->bits, 0, static_cast<size_t>(mask->stride) * height);
    mask->old_bitmap = SelectObject(dc, bitmap);
    mask->old_font = SelectObject(dc, static_cast<HFONT>(font));
    // Black matches entry 1, so drawn glyphs set bits, and the transparent background leaves
    // earlier ink around them in place.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    // With this alignment the coordinates given to text_mask_draw_line are the upper left corner
    // of the text, and no current position carries over from one line to the next.
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    return mask;
}

// Measures with the font selected at creation. Empty text, a failed conversion and a failed
// measurement give 0 alike.
int32_t text_mask_line_width(TextMask* mask, uint32_t code_page, const char* chars, int32_t count) {
    WideLine line(code_page, chars, count);
    SIZE size{};
    if (line.count <= 0 || !GetTextExtentPoint32W(mask->dc, line.chars, line.count, &size)) return 0;
    return size.cx;
}

void text_mask_draw_line(TextMask* mask, int32_t left, int32_t top, uint32_t code_page, const char* chars,
                         int32_t count) {
    WideLine line(code_page, chars, count);
    if (line.count > 0) TextOutW(mask->dc, left, top, line.chars, line.count);
}

const uint8_t* text_mask_bits(TextMask* mask, int32_t& stride) {
    // GDI may still hold text output in its batch; without the flush the bits read directly could
    // miss the last lines. The returned pointer belongs to the mask and ends with it.
    GdiFlush();
    stride = mask->stride;
    return mask->bits;
}

void text_mask_free(TextMask* mask) {
    if (mask == nullptr) return;
    // The original objects go back first, so that the bitmap is no longer selected when it is
    // deleted and the caller's font is released from the DC.
    SelectObject(mask->dc, mask->old_font);
    SelectObject(mask->dc, mask->old_bitmap);
    DeleteObject(mask->bitmap);
    DeleteDC(mask->dc);
    HeapFree(GetProcessHeap(), 0, mask);
}

bool client_origin(WindowHandle window, int32_t& x, int32_t& y) {
    // The client area's own corner is (0, 0); converting it to screen coordinates gives the
    // origin.
    POINT p{0, 0};
    if (!ClientToScreen(static_cast<HWND>(window), &p)) return false;
    x = p.x, y = p.y;
    return true;
}

// Needs room for width * height values in rgb. An area wholly off the screen counts as success and
// comes back black.
bool capture_screen(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t* rgb) {
    if (width <= 0 || height <= 0) return false;
    std::memset(rgb, 0, static_cast<size_t>(width) * height * 4);
    // Only the part on the (virtual) screen is copied; the rest stays black.
    int32_t sx = GetSystemMetrics(SM_XVIRTUALSCREEN), sy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int32_t sw = GetSystemMetrics(SM_CXVIRTUALSCREEN), sh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    // GetSystemMetrics gives 0 for an index the system does not know; the primary screen, starting
    // at (0, 0), then stands for the whole.
    if (sw <= 0 || sh <= 0)
        sx = sy = 0, sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Intersects the request with the screen. With left -100, width 300 and a screen from 0 to
    // 1920, x1 is 0 and x2 is 200, so 200 pixels land at column 0 - (-100) = 100. The sums are
    // 64-bit so that left + width cannot overflow.
    int64_t x1 = left > sx ? left : sx, y1 = top > sy ? top : sy;
    int64_t x2 = int64_t(left) + width < int64_t(sx) + sw ? int64_t(left) + width : int64_t(sx) + sw;
    int64_t y2 = int64_t(top) + height < int64_t(sy) + sh ? int64_t(top) + height : int64_t(sy) + sh;
    if (x2 <= x1 || y2 <= y1) return true;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return false;
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height stores the top row first, the order rgb is filled in.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    bool ok = bitmap != nullptr && bits != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        // The whole bitmap is copied to rgb afterwards, so the parts the blit does not reach must
        // be black here too.
        std::memset(bits, 0, static_cast<size_t>(width) * height * 4);
        ok = BitBlt(dc, static_cast<int>(x1 - left), static_cast<int>(y1 - top), static_cast<int>(x2 - x1),
                    static_cast<int>(y2 - y1), screen, static_cast<int>(x1), static_cast<int>(y1), SRCCOPY);
        // The blit has to be finished before its pixels are read through the pointer.
        GdiFlush();
        // The section's pixels are blue, green, red, unused: the same as 0x00RRGGBB in memory.
        if (ok) std::memcpy(rgb, bits, static_cast<size_t>(width) * height * 4);
        SelectObject(dc, old);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (dc != nullptr) DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return ok;
}

// Holds a printer DC on which a document and a page have been started; print_end closes both and
// frees the job.
struct PrintJob {
    HDC dc;
};

// Shows the print dialog and starts a document with its first page. Null means cancelled as well
// as failed, so the caller cannot tell the two apart.
PrintJob* print_begin(const char16_t* document_name, int32_t& page_width, int32_t& page_height) {
    // The common dialogs are bound on first use: most programs never print.
    static BOOL(WINAPI * print_dialog)(PRINTDLGW*) = nullptr;
    if (print_dialog == nullptr && !win32::bind(print_dialog, "comdlg32.dll", "PrintDlgW")) return nullptr;
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    // The copies flag leaves copies and collation to the printer driver, so the page is sent once
    // however many copies the user picks.
    dialog.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE;
    dialog.nCopies = 1;
    if (!print_dialog(&dialog) || dialog.hDC == nullptr) {
        // The dialog can allocate both blocks and leaves them to its caller; the DC no longer
        // needs them once it exists.
        if (dialog.hDevMode != nullptr) GlobalFree(dialog.hDevMode);
        if (dialog.hDevNames != nullptr) GlobalFree(dialog.hDevNames);
        return nullptr;
    }
    if (dialog.hDevMode != nullptr) GlobalFree(dialog.hDevMode);
    if (dialog.hDevNames != nullptr) GlobalFree(dialog.hDevNames);
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = reinterpret_cast<const wchar_t*>(document_name);
    if (StartDocW(dialog.hDC, &doc) <= 0 || StartPage(dialog.hDC) <= 0) {
        DeleteDC(dialog.hDC);
        return nullptr;
    }
    // The printable area in device pixels, the units in which print_picture takes its target
    // rectangle.
    page_width = GetDeviceCaps(dialog.hDC, HORZRES);
    page_height = GetDeviceCaps(dialog.hDC, VERTRES);
    PrintJob* job = static_cast<PrintJob*>(HeapAlloc(GetProcessHeap(), 0, sizeof(PrintJob)));
    if (job == nullptr) {
        // The document is already started here, so it is cancelled before the DC goes.
        AbortDoc(dialog.hDC);
        DeleteDC(dialog.hDC);
        return nullptr;
    }
    job->dc = dialog.hDC;
    return job;
}

// Takes one palette index per pixel in rows of exactly width bytes. The positive height below
// means that the first row is the bottom one. Colors are four bytes each, in the blue, green, red
// order of RGBQUAD.
bool print_picture(PrintJob* job, const uint8_t* pixels, int32_t width, int32_t height, const uint8_t* colors,
                   int32_t count, int32_t x, int32_t y, int32_t target_width, int32_t target_height) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    if (count > 256) count = 256;
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biClrUsed = static_cast<DWORD>(count);
    std::memcpy(info.colors, colors, static_cast<size_t>(count) * 4);
    // The system wants rows padded to 4 bytes.
    int64_t stride = (int64_t(width) + 3) & ~int64_t(3);
    // A width of 5 gives (5 + 3) & ~3 = 8, so each row is copied separately and its last three
    // bytes stay zero.
    uint8_t* rows = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, stride * height));
    if (rows == nullptr) return false;
    for (int32_t r = 0; r < height; ++r) std::memcpy(rows + r * stride, pixels + int64_t(r) * width, width);
    // When shrinking, this mode drops surplus pixel lines instead of combining their colors.
    SetStretchBltMode(job->dc, COLORONCOLOR);
    int lines = StretchDIBits(job->dc, x, y, target_width, target_height, 0, 0, width, height, rows,
                              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    HeapFree(GetProcessHeap(), 0, rows);
    return lines != 0 && lines != static_cast<int>(GDI_ERROR);
}

// Consumes the job whatever the outcome. A failed EndPage skips EndDoc, and a job that is not ok
// is aborted instead of finished.
bool print_end(PrintJob* job, bool ok) {
    if (job == nullptr) return false;
    if (ok) ok = EndPage(job->dc) > 0 && EndDoc(job->dc) > 0;
    if (!ok) AbortDoc(job->dc);
    DeleteDC(job->dc);
    HeapFree(GetProcessHeap(), 0, job);
    return ok;
}

} // namespace kuvix::platform

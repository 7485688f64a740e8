// The window system's style bits, notification codes and key codes the window controls use, by their
// system values, for the portable code that chooses them.
#pragma once
#include <cstdint>

namespace kuvix {

// Window styles and extended styles.
constexpr uint32_t WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000;
// WS_CAPTION is two bits, 0x00800000 and 0x00400000, and the first of them is WS_BORDER. Clearing
// WS_BORDER therefore also breaks a caption, and a test for a caption has to compare both bits.
constexpr uint32_t WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_VSCROLL = 0x00200000,
                   WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000;
// These share their values with WS_GROUP and WS_TABSTOP. The system reads the bits as boxes on a
// captioned window and as group and tab stop on a control.
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x1, WS_EX_TOPMOST = 0x8, WS_EX_TRANSPARENT = 0x20,
                   WS_EX_WINDOWEDGE = 0x100, WS_EX_CLIENTEDGE = 0x200, WS_EX_CONTROLPARENT = 0x10000,
                   WS_EX_STATICEDGE = 0x20000;

// Control styles.
constexpr uint32_t BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, BS_AUTOCHECKBOX = 3, BS_3STATE = 5,
                   BS_AUTO3STATE = 6, BS_GROUPBOX = 7, BS_AUTORADIOBUTTON = 9, BS_ICON = 0x40,
                   BS_PUSHLIKE = 0x1000, BS_NOTIFY = 0x4000;
constexpr uint32_t ES_MULTILINE = 4, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800,
                   ES_WANTRETURN = 0x1000;
constexpr uint32_t LBS_NOTIFY = 1, LBS_USETABSTOPS = 0x80, LBS_NOINTEGRALHEIGHT = 0x100;
// The first three are values of one two-bit field, not flags: CBS_DROPDOWNLIST (3) equals
// CBS_SIMPLE | CBS_DROPDOWN.
constexpr uint32_t CBS_SIMPLE = 1, CBS_DROPDOWN = 2, CBS_DROPDOWNLIST = 3, CBS_AUTOHSCROLL = 0x40,
                   CBS_NOINTEGRALHEIGHT = 0x400;
// SS_LEFT to SS_OWNERDRAW are likewise numbers in a type field, so only one can be chosen; the
// values from 0x80 up are flags.
constexpr uint32_t SS_LEFT = 0, SS_CENTER = 1, SS_RIGHT = 2, SS_ICON = 3, SS_OWNERDRAW = 0xD,
                   SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200, SS_REALSIZEIMAGE = 0x800;
// TBS_TOP and TBS_LEFT are the same bit, read according to whether TBS_VERT is set.
constexpr uint32_t TBS_AUTOTICKS = 1, TBS_VERT = 2, TBS_TOP = 4, TBS_LEFT = 4;
constexpr uint32_t LVS_REPORT = 1, LVS_SINGLESEL = 4, LVS_SHOWSELALWAYS = 8, LVS_OWNERDRAWFIXED = 0x400,
                   LVS_OWNERDATA = 0x1000, LVS_NOCOLUMNHEADER = 0x4000, LVS_NOSORTHEADER = 0x8000;
constexpr uint32_t SBS_HORZ = 0, SBS_VERT = 1;

// Keys the keyboard filter looks at.
constexpr int32_t VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39,
                  VK_DOWN = 40, VK_F = 'F', VK_F3 = 114;

} // namespace kuvix

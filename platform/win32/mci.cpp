// Win32 version: mciSendCommand, bound at the first open so that a program that plays no music never
// loads the multimedia library. A command waits for nothing: plays and seeks return at once.
#include "platform/mci.h"

#include <windows.h>
// After windows.h, which they build on.
#include <mmsystem.h>

#include "platform/win32/system_library.h"

namespace kuvix::platform {

namespace {

// Null until bind_mci succeeds; send checks it before each call.
decltype(&mciSendCommandA) g_send = nullptr;

bool bind_mci() {
    // The static runs the binding once, so a failure also holds for the rest of the run.
    static const bool bound = win32::bind(g_send, "WINMM.DLL", "mciSendCommandA");
    return bound;
}

// Every device id came from an open, which bound the function first.
bool send(MciDevice device, UINT message, DWORD_PTR flags, void* parameters) {
    // MCI returns 0 for success. Device 0, which mci_open returns on failure, is turned away here,
    // so the other functions simply report false for it.
    return device != 0 && g_send != nullptr &&
           g_send(device, message, flags, reinterpret_cast<DWORD_PTR>(parameters)) == 0;
}

} // namespace

MciDevice mci_open(const char* type, const char* element, bool shareable) {
    if (!bind_mci()) return 0;
    MCI_OPEN_PARMSA p = {};
    p.lpstrDeviceType = type;
    p.lpstrElementName = element;
    // Without an element the device is opened by its type alone.
    DWORD flags = MCI_OPEN_TYPE | (element ? MCI_OPEN_ELEMENT : 0) | (shareable ? MCI_OPEN_SHAREABLE : 0);
    if (g_send(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&p)) != 0) return 0;
    return p.wDeviceID;
}

void mci_close(MciDevice device) {
    MCI_GENERIC_PARMS p = {};
    // Returns when the device is closed, as MCI_WAIT is given.
    send(device, MCI_CLOSE, MCI_WAIT, &p);
}

bool mci_set_time_format(MciDevice device, MciTimeFormat format) {
    MCI_SET_PARMS p = {};
    // TMSF packs track, minute, second and frame into one byte each, track lowest: track 2 at 0:01
    // is 2 + (1 << 16) = 65538. The format also governs the positions in mci_status, mci_play and
    // mci_seek.
    p.dwTimeFormat = format == MciTimeFormat::TMSF ? MCI_FORMAT_TMSF : MCI_FORMAT_MILLISECONDS;
    return send(device, MCI_SET, MCI_SET_TIME_FORMAT, &p);
}

bool mci_status(MciDevice device, MciItem item, uint32_t track, uint32_t* value) {
    MCI_STATUS_PARMS p = {};
    DWORD flags = MCI_STATUS_ITEM;
    switch (item) {
    case MciItem::LENGTH: p.dwItem = MCI_STATUS_LENGTH; break;
    case MciItem::POSITION: p.dwItem = MCI_STATUS_POSITION; break;
    case MciItem::MODE: p.dwItem = MCI_STATUS_MODE; break;
    case MciItem::NUMBER_OF_TRACKS: p.dwItem = MCI_STATUS_NUMBER_OF_TRACKS; break;
    case MciItem::MEDIA_START:
        // With the start flag, the position asked for is where the medium begins, not where it is
        // now.
        p.dwItem = MCI_STATUS_POSITION;
        flags |= MCI_STATUS_START;
        break;
    case MciItem::TRACK_LENGTH:
        p.dwItem = MCI_STATUS_LENGTH;
        // The track number is used for this item only.
        p.dwTrack = track;
        flags |= MCI_TRACK;
        break;
    }
    if (!send(device, MCI_STATUS, flags, &p)) return false;
    *value = static_cast<uint32_t>(p.dwReturn);
    return true;
}

bool mci_play(MciDevice device, const uint32_t* from, WindowHandle notify) {
    MCI_PLAY_PARMS p = {};
    DWORD flags = 0;
    // A pointer tells "from 0" apart from no start, in which case play goes on from the current
    // position.
    if (from) {
        p.dwFrom = *from;
        flags |= MCI_FROM;
    }
    if (notify) {
        // This window receives MM_MCINOTIFY when the play ends or is broken off.
        p.dwCallback = reinterpret_cast<DWORD_PTR>(notify);
        flags |= MCI_NOTIFY;
    }
    return send(device, MCI_PLAY, flags, &p);
}

bool mci_seek(MciDevice device, uint32_t to) {
    MCI_SEEK_PARMS p = {};
    // Counted in the time format set last.
    p.dwTo = to;
    return send(device, MCI_SEEK, MCI_TO, &p);
}

bool mci_pause(MciDevice device) {
    MCI_GENERIC_PARMS p = {};
    return send(device, MCI_PAUSE, 0, &p);
}

bool mci_stop(MciDevice device) {
    MCI_GENERIC_PARMS p = {};
    return send(device, MCI_STOP, 0, &p);
}

bool mci_set_door(MciDevice device, bool open) {
    MCI_SET_PARMS p = {};
    return send(device, MCI_SET, open ? MCI_SET_DOOR_OPEN : MCI_SET_DOOR_CLOSED, &p);
}

} // namespace kuvix::platform

// Win32 version: the multimedia library's mixer functions, bound at their first use.
#include "platform/mixer.h"

#include <cstring>
#include <windows.h>
// After windows.h, which it builds on.
#include <mmsystem.h>

#include "platform/win32/system_library.h"

namespace kuvix::platform {

namespace {

// The slot types come from the system header's own declarations, so calls are checked against the
// real signatures. Only bind_mixer fills the slots.
struct MixerFunctions {
    decltype(&mixerGetNumDevs) count;
    decltype(&mixerGetDevCapsA) caps;
    decltype(&mixerOpen) open;
    decltype(&mixerClose) close;
    decltype(&mixerGetLineInfoA) line_info;
    decltype(&mixerGetLineControlsA) line_controls;
    decltype(&mixerGetControlDetailsA) get_details;
    decltype(&mixerSetControlDetails) set_details;
};
MixerFunctions g_mx;

// The lambda runs once, at the first call, and its result holds for the whole process: a failed
// binding is not tried again. mixer_count, mixer_name and mixer_open test it. The functions that
// take a Mixer call through g_mx without that test, so they need one that mixer_open returned.
bool bind_mixer() {
    static const bool bound = [] {
        const char* library = "WINMM.DLL";
        bool ok = win32::bind(g_mx.count, library, "mixerGetNumDevs");
        // The bind call stands left of && so that it still runs after an earlier failure and every
        // slot gets a definite value.
        ok = win32::bind(g_mx.caps, library, "mixerGetDevCapsA") && ok;
        ok = win32::bind(g_mx.open, library, "mixerOpen") && ok;
        ok = win32::bind(g_mx.close, library, "mixerClose") && ok;
        ok = win32::bind(g_mx.line_info, library, "mixerGetLineInfoA") && ok;
        ok = win32::bind(g_mx.line_controls, library, "mixerGetLineControlsA") && ok;
        ok = win32::bind(g_mx.get_details, library, "mixerGetControlDetailsA") && ok;
        return win32::bind(g_mx.set_details, library, "mixerSetControlDetails") && ok;
    }();
    return bound;
}

// The source may fill its array with no terminator, hence strnlen with the array size N. A name
// too long for the target is cut to MIXER_NAME_CHARS - 1 characters, and the target is terminated
// in either case.
template <size_t N> void copy_name(char (&target)[MIXER_NAME_CHARS], const char (&source)[N]) {
    size_t n = strnlen(source, N);
    if (n > MIXER_NAME_CHARS - 1) n = MIXER_NAME_CHARS - 1;
    std::memcpy(target, source, n);
    target[n] = 0;
}

HMIXEROBJ object(Mixer* m) {
    return reinterpret_cast<HMIXEROBJ>(m);
}

// The caller sets the members that choose the line, and flags tells the library which of them to
// read. out is written only when the query succeeds.
bool line_info(Mixer* m, MIXERLINEA& line, DWORD flags, MixerLine& out) {
    line.cbStruct = sizeof line;
    if (g_mx.line_info(object(m), &line, MIXER_OBJECTF_HMIXER | flags) != MMSYSERR_NOERROR) return false;
    copy_name(out.name, line.szName);
    out.id = line.dwLineID;
    out.component_type = line.dwComponentType;
    out.channels = line.cChannels;
    out.sources = line.cConnections;
    out.controls = line.cControls;
    return true;
}

// Reads or writes the values of one control. item_size is the size of one element, not of the
// buffer: values must hold one element per channel, or channels * c.items for a MULTIPLE control.
// Two channels with 4 items therefore need 8 elements.
bool details(Mixer* m, const MixerControl& c, uint32_t channels, void* values, DWORD item_size, DWORD flags,
             bool set) {
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = c.id;
    d.cChannels = channels;
    // Zero tells the library that the control has a single value per channel.
    d.cMultipleItems = (c.flags & MIXER_CONTROL_MULTIPLE) ? c.items : 0;
    d.cbDetails = item_size;
    d.paDetails = values;
    flags |= MIXER_OBJECTF_HMIXER;
    MMRESULT r = set ? g_mx.set_details(object(m), &d, flags) : g_mx.get_details(object(m), &d, flags);
    return r == MMSYSERR_NOERROR;
}

} // namespace

// The result is 0 both when there is no device and when the library could not be bound.
int32_t mixer_count() {
    return bind_mixer() ? static_cast<int32_t>(g_mx.count()) : 0;
}

bool mixer_name(int32_t device, char (&name)[MIXER_NAME_CHARS]) {
    MIXERCAPSA caps{};
    if (!bind_mixer() || g_mx.caps(static_cast<UINT_PTR>(device), &caps, sizeof caps) != MMSYSERR_NOERROR)
        return false;
    copy_name(name, caps.szPname);
    return true;
}

// On failure the result is nullptr and destinations keeps its old value. A returned mixer has to
// be given to mixer_close.
Mixer* mixer_open(int32_t device, uint32_t& destinations) {
    HMIXER h = nullptr;
    MIXERCAPSA caps{};
    if (!bind_mixer() ||
        g_mx.open(&h, static_cast<UINT>(device), 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR)
        return nullptr;
    // The capabilities are asked through the open handle, which the function accepts in place of a
    // device number. If that fails, the mixer is still returned, with 0 destinations.
    destinations = g_mx.caps(reinterpret_cast<UINT_PTR>(h), &caps, sizeof caps) == MMSYSERR_NOERROR
                       ? caps.cDestinations
                       : 0;
    return reinterpret_cast<Mixer*>(h);
}

void mixer_close(Mixer* mixer) {
    if (mixer != nullptr) g_mx.close(reinterpret_cast<HMIXER>(mixer));
}

bool mixer_destination(Mixer* mixer, uint32_t destination, MixerLine& out) {
    MIXERLINEA line{};
    line.dwDestination = destination;
    return line_info(mixer, line, MIXER_GETLINEINFOF_DESTINATION, out);
}

// source counts from 0 and stays below the sources value that mixer_destination gave for the same
// destination.
bool mixer_source(Mixer* mixer, uint32_t destination, uint32_t source, MixerLine& out) {
    MIXERLINEA line{};
    line.dwDestination = destination;
    line.dwSource = source;
    return line_info(mixer, line, MIXER_GETLINEINFOF_SOURCE, out);
}

// Returns how many entries of out were filled, at most capacity: a line with 5 controls and a
// capacity of 3 gives 3. A failed query, a line without controls and a failed allocation all give
// 0.
int32_t mixer_controls(Mixer* mixer, uint32_t line_id, MixerControl* out, int32_t capacity) {
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwLineID = line_id;
    if (g_mx.line_info(object(mixer), &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID) !=
            MMSYSERR_NOERROR ||
        line.cControls == 0)
        return 0;
    // The query for all controls wants the line's exact count, so the full list goes to a
    // temporary array even when capacity is smaller.
    DWORD n = line.cControls;
    auto* controls = static_cast<MIXERCONTROLA*>(HeapAlloc(GetProcessHeap(), 0, n * sizeof(MIXERCONTROLA)));
    if (controls == nullptr) return 0;
    MIXERLINECONTROLSA query{};
    query.cbStruct = sizeof query;
    query.dwLineID = line_id;
    query.cControls = n;
    query.cbmxctrl = sizeof(MIXERCONTROLA);
    query.pamxctrl = controls;
    int32_t count = 0;
    if (g_mx.line_controls(object(mixer), &query, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL) ==
        MMSYSERR_NOERROR) {
        for (DWORD i = 0; i < n && count < capacity; ++i) {
            const MIXERCONTROLA& c = controls[i];
            MixerControl& o = out[count++];
            copy_name(o.short_name, c.szShortName);
            copy_name(o.name, c.szName);
            o.id = c.dwControlID;
            o.type = c.dwControlType;
            o.flags = c.fdwControl;
            o.items = c.cMultipleItems;
            // Signed controls keep their bounds signed; the others are unsigned.
            bool is_signed = (c.dwControlType & MIXERCONTROL_CT_UNITS_MASK) == MIXERCONTROL_CT_UNITS_SIGNED ||
                             (c.dwControlType & MIXERCONTROL_CT_UNITS_MASK) == MIXERCONTROL_CT_UNITS_DECIBELS;
            // 64 bits hold either kind of bound exactly: an unsigned maximum of 0xFFFFFFFF becomes
            // 4294967295, while a signed minimum of -32768 stays negative.
            o.minimum = is_signed ? int64_t{c.Bounds.lMinimum} : int64_t{c.Bounds.dwMinimum};
            o.maximum = is_signed ? int64_t{c.Bounds.lMaximum} : int64_t{c.Bounds.dwMaximum};
            o.steps = c.Metrics.cSteps;
        }
    }
    HeapFree(GetProcessHeap(), 0, controls);
    return count;
}

// names needs room for control.items rows. It stays untouched when the result is false: no items,
// no memory or a failed query.
bool mixer_item_names(Mixer* mixer, const MixerControl& control, uint32_t channels,
                      char (*names)[MIXER_NAME_CHARS]) {
    uint32_t items = control.items;
    if (items == 0) return false;
    // The library fills one text per item and channel, but a uniform control is asked as a single
    // channel. With 4 items and 2 channels that is 8 entries, or 4 when uniform.
    size_t count = size_t(items) * ((control.flags & MIXER_CONTROL_UNIFORM) ? 1 : channels);
    auto* list = static_cast<MIXERCONTROLDETAILS_LISTTEXTA*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof(MIXERCONTROLDETAILS_LISTTEXTA)));
    if (list == nullptr) return false;
    uint32_t ch = (control.flags & MIXER_CONTROL_UNIFORM) ? 1 : channels;
    bool ok = details(mixer, control, ch, list, sizeof *list, MIXER_GETCONTROLDETAILSF_LISTTEXT, false);
    // The entries run channel by channel, so the first control.items of them are the first
    // channel's texts, the only ones handed back.
    if (ok)
        for (uint32_t i = 0; i < items; ++i) copy_name(names[i], list[i].szName);
    HeapFree(GetProcessHeap(), 0, list);
    return ok;
}

// Unlike mixer_item_names, this passes channels on unchanged, so for a uniform control the caller
// gives 1.
bool mixer_get(Mixer* mixer, const MixerControl& control, uint32_t channels, int32_t* values) {
    return details(mixer, control, channels, values, sizeof(int32_t), MIXER_GETCONTROLDETAILSF_VALUE, false);
}

bool mixer_set(Mixer* mixer, const MixerControl& control, uint32_t channels, const int32_t* values) {
    // MIXERCONTROLDETAILS has one non-const pointer for both directions. Setting only reads
    // through it, which is why the const can be cast away.
    return details(mixer, control, channels, const_cast<int32_t*>(values), sizeof(int32_t),
                   MIXER_SETCONTROLDETAILSF_VALUE, true);
}

} // namespace kuvix::platform

// Host version: the scripted devices of platform/host_mixer.h. A line's id is its destination and
// source (0xFFFF for the destination itself).
#include "platform/mixer.h"

#include <cstring>

#include "platform/host_mixer.h"

namespace kuvix::platform {

// Serves scripted mixer devices through the ids it hands out. mixer_open ties a Mixer to a device,
// mixer_destination and mixer_source describe its lines, mixer_controls lists the controls of a
// line id, and the item, get and set calls find a control again from the id it was given there.
// Values live in the scripted device itself, so a test can read what was set and prepare what will
// be read.
struct Mixer {
    HostMixerDevice* device;
};

namespace {

// An open Mixer points into this vector, so devices must not be added or removed while one is in
// use.
std::vector<HostMixerDevice> g_devices;
// One slot for each device index below 8; opening a device again returns the same slot.
Mixer g_open[8];

// Longer names are cut to leave room for the terminating zero.
void copy_name(char (&target)[MIXER_NAME_CHARS], const std::string& name) {
    size_t n = name.size() < MIXER_NAME_CHARS - 1 ? name.size() : MIXER_NAME_CHARS - 1;
    std::memcpy(target, name.data(), n);
    target[n] = 0;
}

// Destination 1, source 2 has the id 0x00010002, and destination 1 itself 0x0001FFFF. A null mixer
// or an index out of range gives null, which the callers turn into a failure.
HostMixerLine* line_of(Mixer* m, uint32_t id) {
    uint32_t d = id >> 16, s = id & 0xFFFF;
    if (m == nullptr || d >= m->device->destinations.size()) return nullptr;
    HostMixerDestination& dest = m->device->destinations[d];
    if (s == 0xFFFF) return &dest.line;
    return s < dest.sources.size() ? &dest.sources[s] : nullptr;
}

bool describe(Mixer* m, uint32_t id, MixerLine& out) {
    HostMixerLine* line = line_of(m, id);
    if (line == nullptr) return false;
    copy_name(out.name, line->name);
    out.id = id;
    out.component_type = line->component_type;
    out.channels = line->channels;
    // Only a destination has sources of its own; a source line reports 0.
    out.sources =
        (id & 0xFFFF) == 0xFFFF ? static_cast<uint32_t>(m->device->destinations[id >> 16].sources.size()) : 0;
    out.controls = static_cast<uint32_t>(line->controls.size());
    return true;
}

// The control a MixerControl describes: its id is the line id in the high bits, the index below.
HostMixerControl* control_of(Mixer* m, const MixerControl& c, HostMixerLine** line_out = nullptr) {
    HostMixerLine* line = line_of(m, c.id >> 8);
    uint32_t index = c.id & 0xFF;
    if (line == nullptr || index >= line->controls.size()) return nullptr;
    if (line_out) *line_out = line;
    return &line->controls[index];
}

} // namespace

std::vector<HostMixerDevice>& host_mixers() {
    return g_devices;
}

int32_t mixer_count() {
    return static_cast<int32_t>(g_devices.size());
}

bool mixer_name(int32_t device, char (&name)[MIXER_NAME_CHARS]) {
    if (device < 0 || device >= mixer_count()) return false;
    copy_name(name, g_devices[size_t(device)].name);
    return true;
}

Mixer* mixer_open(int32_t device, uint32_t& destinations) {
    // The last test keeps the index within g_open.
    if (device < 0 || device >= mixer_count() || device >= 8) return nullptr;
    HostMixerDevice& d = g_devices[size_t(device)];
    // The flag and the count let a test check that mixers are opened and closed in pairs.
    d.open = true;
    ++d.opens;
    destinations = static_cast<uint32_t>(d.destinations.size());
    g_open[device].device = &d;
    return &g_open[device];
}

void mixer_close(Mixer* mixer) {
    // The slot keeps its device, so a later open only has to set it again.
    if (mixer != nullptr) mixer->device->open = false;
}

bool mixer_destination(Mixer* mixer, uint32_t destination, MixerLine& out) {
    return describe(mixer, (destination << 16) | 0xFFFF, out);
}

bool mixer_source(Mixer* mixer, uint32_t destination, uint32_t source, MixerLine& out) {
    // 0xFFFF would name the destination itself, and a larger number would spill into the
    // destination's bits.
    return source < 0xFFFF && describe(mixer, (destination << 16) | source, out);
}

// Returns how many entries were filled, at most capacity. 0 stands both for an unknown line and
// for a line without controls.
int32_t mixer_controls(Mixer* mixer, uint32_t line_id, MixerControl* out, int32_t capacity) {
    HostMixerLine* line = line_of(mixer, line_id);
    if (line == nullptr) return 0;
    int32_t n = 0;
    for (const HostMixerControl& c : line->controls) {
        if (n == capacity) break;
        MixerControl& o = out[n];
        copy_name(o.short_name, c.short_name);
        copy_name(o.name, c.name);
        // The shift leaves 8 bits for the control's index and 8 for the destination, so both must
        // stay below 256 for control_of to find the control again.
        o.id = (line_id << 8) | static_cast<uint32_t>(n);
        o.type = c.type;
        // The multiple flag follows from the presence of items, so a script need not set it.
        o.flags = c.flags | (c.items.empty() ? 0 : MIXER_CONTROL_MULTIPLE);
        o.items = static_cast<uint32_t>(c.items.size());
        o.minimum = c.minimum;
        o.maximum = c.maximum;
        o.steps = c.steps;
        ++n;
    }
    return n;
}

bool mixer_item_names(Mixer* mixer, const MixerControl& control, uint32_t, char (*names)[MIXER_NAME_CHARS]) {
    HostMixerControl* c = control_of(mixer, control);
    if (c == nullptr) return false;
    // Bounded by the item count in the caller's description as well, so names needs room for
    // control.items entries.
    for (size_t i = 0; i < c->items.size() && i < control.items; ++i) copy_name(names[i], c->items[i]);
    return true;
}

namespace {
// Settings per channel of the control: one when uniform.
uint32_t stored_channels(const HostMixerLine& line, const HostMixerControl& c) {
    return (c.flags & MIXER_CONTROL_UNIFORM) ? 1 : line.channels;
}
} // namespace

// Values lie channel by channel, with the items of a channel together: with 3 items, item 2 of
// channel 1 is at 1 * 3 + 2 = 5.
bool mixer_get(Mixer* mixer, const MixerControl& control, uint32_t channels, int32_t* values) {
    HostMixerLine* line = nullptr;
    HostMixerControl* c = control_of(mixer, control, &line);
    if (c == nullptr) return false;
    // A control without items still has one value for each channel.
    uint32_t items = c->items.empty() ? 1 : static_cast<uint32_t>(c->items.size());
    uint32_t stored = stored_channels(*line, *c);
    // A script may leave the values empty; missing ones then read as 0.
    c->values.resize(size_t(stored) * items);
    // One channel asked of several: the first channel's settings stand for all.
    for (uint32_t ch = 0; ch < channels; ++ch)
        for (uint32_t i = 0; i < items; ++i)
            values[ch * items + i] = c->values[(ch < stored ? ch : 0) * items + i];
    return true;
}

// Writes every stored channel. The caller passes either one set of items or at least as many sets
// as are stored; a uniform control takes the first set.
bool mixer_set(Mixer* mixer, const MixerControl& control, uint32_t channels, const int32_t* values) {
    HostMixerLine* line = nullptr;
    HostMixerControl* c = control_of(mixer, control, &line);
    if (c == nullptr) return false;
    uint32_t items = c->items.empty() ? 1 : static_cast<uint32_t>(c->items.size());
    uint32_t stored = stored_channels(*line, *c);
    c->values.resize(size_t(stored) * items);
    // One channel given for several sets them all.
    for (uint32_t ch = 0; ch < stored; ++ch)
        for (uint32_t i = 0; i < items; ++i)
            c->values[ch * items + i] = values[(channels == 1 ? 0 : ch) * items + i];
    return true;
}

} // namespace kuvix::platform

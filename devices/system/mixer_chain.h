// The audio mixer as programs walk it: devices, the current device's destination lines, the current
// destination's sources, the current line's controls, a control's items and the channel values
// address. Each list is also a text with one name per line; selecting goes by name or by type.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/text.h"
#include "platform/mixer.h"

namespace kuvix {

// A control's bounds as values use them: a maximum equal to the minimum is raised by 1, at least one
// step, one channel when the control is uniform.
struct MixerBounds {
    int64_t minimum = 0, maximum = 1;
    uint32_t steps = 1;
    bool on_off = false;
};

MixerBounds mixer_bounds(const platform::MixerControl& control);
// A setting as a value 0 .. 1: on/off controls give 1 for any setting but 0; the others
// round((setting - minimum) / step) x step / range, with step = range / steps.
double mixer_value_of(int64_t setting, const MixerBounds& bounds);
// A value (clamped to 0 .. 1) as a setting: minimum + round(value x steps) x step.
int64_t mixer_setting_of(double value, const MixerBounds& bounds);

struct MixerDestination {
    platform::MixerLine line;
    std::vector<platform::MixerLine> sources;
};

struct MixerState {
    bool listed = false;
    TextString devices_text;
    int32_t device_count = 0;
    int32_t device = -1;
    platform::Mixer* mixer = nullptr;
    std::vector<MixerDestination> destinations;
    TextString destinations_text;
    int32_t destination = -1;
    TextString sources_text;
    platform::MixerLine line{}; // the current line: the destination or one of its sources
    bool has_line = false;
    std::vector<platform::MixerControl> controls;
    TextString controls_text;
    int32_t control = -1;
    std::vector<TextString> items;
    TextString items_text;
    int32_t item = 0;
    int32_t channel = -1; // out of range: every channel
};

extern MixerState g_mixer;

// The first use lists the devices and opens device 0.
void mixer_start();
// Selections; a name or type not found leaves the selection as it is, except for sources, where the
// destination itself becomes the current line.
void mixer_select_device(const TextString& name);
void mixer_select_destination(const TextString& name);
void mixer_select_source(const TextString& name);
void mixer_select_line_type(uint32_t type);
void mixer_select_control(const TextString& name);
void mixer_select_control_type(uint32_t type);
void mixer_select_item(const TextString& name);

// The current control's value for the current channel and item; 0 without a control.
double mixer_value();
void mixer_set_value(double value);
// The current control's channel count (1 when uniform), 0 without a control.
int32_t mixer_channels();

void mixer_shutdown();

} // namespace kuvix

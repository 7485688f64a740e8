// The audio mixer devices: their destination and source lines, the lines' controls, and the controls'
// values per channel and item.
#pragma once
#include <cstdint>

namespace kuvix::platform {

constexpr int32_t MIXER_NAME_CHARS = 64; // a name with its terminator, in the system's 8-bit characters
constexpr uint32_t MIXER_CONTROL_UNITS_MASK = 0x00FF0000;
constexpr uint32_t MIXER_CONTROL_UNITS_BOOLEAN = 0x00010000;
constexpr uint32_t MIXER_CONTROL_UNIFORM = 0x1;  // one value for every channel
constexpr uint32_t MIXER_CONTROL_MULTIPLE = 0x2; // items of their own

struct MixerLine {
    char name[MIXER_NAME_CHARS];
    uint32_t id;
    uint32_t component_type;
    uint32_t channels;
    uint32_t sources; // of a destination
    uint32_t controls;
};

struct MixerControl {
    char short_name[MIXER_NAME_CHARS];
    char name[MIXER_NAME_CHARS];
    uint32_t id;
    uint32_t type;
    uint32_t flags;
    uint32_t items; // of a multiple-item control
    int64_t minimum, maximum;
    uint32_t steps;
};

struct Mixer;

int32_t mixer_count();
bool mixer_name(int32_t device, char (&name)[MIXER_NAME_CHARS]);
// nullptr when the device cannot be opened.
Mixer* mixer_open(int32_t device, uint32_t& destinations);
void mixer_close(Mixer* mixer);
bool mixer_destination(Mixer* mixer, uint32_t destination, MixerLine& out);
bool mixer_source(Mixer* mixer, uint32_t destination, uint32_t source, MixerLine& out);
// The controls of a line, at most capacity of them; their number, 0 on failure.
int32_t mixer_controls(Mixer* mixer, uint32_t line_id, MixerControl* out, int32_t capacity);
// The item names of a multiple-item control (control.items of them).
bool mixer_item_names(Mixer* mixer, const MixerControl& control, uint32_t channels,
                      char (*names)[MIXER_NAME_CHARS]);
// Settings of channels x items values, channel after channel (channels 1: the value for all).
bool mixer_get(Mixer* mixer, const MixerControl& control, uint32_t channels, int32_t* values);
bool mixer_set(Mixer* mixer, const MixerControl& control, uint32_t channels, const int32_t* values);

} // namespace kuvix::platform

// Host builds only: scripted mixer devices. A device has destinations, each with its sources; every
// line has controls, and a control keeps channels x items settings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mixer.h"

namespace kuvix::platform {

struct HostMixerControl {
    std::string short_name, name;
    uint32_t type = 0x50030001; // a volume fader
    uint32_t flags = 0;
    int64_t minimum = 0, maximum = 65535;
    uint32_t steps = 65535;
    std::vector<std::string> items; // of a multiple-item control
    std::vector<int32_t> values;    // channels x items (one per item when uniform)
};

struct HostMixerLine {
    std::string name;
    uint32_t component_type = 0;
    uint32_t channels = 2;
    std::vector<HostMixerControl> controls;
};

struct HostMixerDestination {
    HostMixerLine line;
    std::vector<HostMixerLine> sources;
};

struct HostMixerDevice {
    std::string name;
    std::vector<HostMixerDestination> destinations;
    bool open = false;
    int32_t opens = 0;
};

// The devices mixer_count lists; they live until the next reset.
std::vector<HostMixerDevice>& host_mixers();

} // namespace kuvix::platform

// Subsystem rows for the tests: each records its tick or refresh; the input tick also runs an action.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kuvix {

struct TickProbe {
    std::vector<std::string> calls;
    int input_ticks = 0;
    int refreshes = 0;
    std::function<void(int tick)> on_input_tick; // called with the tick's number, from 1
};

extern TickProbe g_probe;

// Installs the probe rows as the subsystem table.
void install_tick_probe();

} // namespace kuvix

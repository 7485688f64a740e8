// The tick's hooks, replaced for the tests: each records its call; input_tick also runs an action.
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

} // namespace kuvix

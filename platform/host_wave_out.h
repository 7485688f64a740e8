// Host builds only: the stand-in wave output that tests drive and read. It plays in real time by its
// clock unless set to manual, where queued buffers finish only when a test says so.
#pragma once
#include <cstdint>
#include <vector>

namespace kuvix::platform {

// Opening fails while unavailable (default: available).
void host_wave_out_set_available(bool available);
// Manual: buffers finish only through host_wave_out_finish (default: real time).
void host_wave_out_set_manual(bool manual);
// Manual mode: the oldest count queued buffers (all when count < 0) have played.
void host_wave_out_finish(int32_t count = -1);
// Every byte queued since the last clear, in queue order, and the format block of the last open.
const std::vector<uint8_t>& host_wave_out_queued();
const std::vector<uint8_t>& host_wave_out_format();
void host_wave_out_clear();
// Devices opened since the last clear, and whether one is open now.
int32_t host_wave_out_opens();
bool host_wave_out_is_open();
bool host_wave_out_is_paused();

} // namespace kuvix::platform

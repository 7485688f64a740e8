// The system's wave output: one device opened in a given wave format, fed with queued buffers that it
// plays in the order they were queued. Every call reports failure by its result.
#pragma once

#include <cstdint>

namespace kuvix::platform {

struct WaveOut;

constexpr int32_t WAVE_OUT_BUFFERS = 3;

// The default output device in this format (a wave-format block: 16 bytes for PCM, else 18 plus its
// extra bytes); nullptr when there is none or it refuses the format. Every buffer starts done.
WaveOut* wave_out_open(const uint8_t* format, int32_t format_length);
// Stops playback at once and closes the device (after which the buffers' bytes are free again).
void wave_out_close(WaveOut* device);

// Buffer index has played to its end, or was never queued (its bytes are free again).
bool wave_out_done(WaveOut* device, int32_t index);
// Queues length bytes as buffer index (which must be done); the bytes must stay untouched until it is
// done again. False when the device refuses them (the buffer stays done).
bool wave_out_queue(WaveOut* device, int32_t index, const void* bytes, int32_t length);
// Stops playback and hands every buffer back (all done); the played position starts again at 0.
void wave_out_reset(WaveOut* device);
void wave_out_pause(WaveOut* device);
void wave_out_restart(WaveOut* device);
// Seconds played since the device was opened or reset.
double wave_out_played_seconds(WaveOut* device);

} // namespace kuvix::platform

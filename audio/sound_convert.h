// The sound functions over PCM records: sample size, channels, speed and rate, joining, and tones.
//
// Each makes a new PCM record and leaves its operand alone. One that has nothing to do (the sound
// already has the property, is not PCM or holds no whole frame) gives its operand back. One whose result
// would pass SOUND_SIZE_LIMIT gives its operand back and returns false, for the caller to report.
#pragma once

#include "foundation/handles.h"

namespace kuvix {

// 16 to 8 bits: s -> min(((s + 128) >> 8) + 128, 255).
bool sound_to_8bit(const SoundHandle& s, SoundHandle* out);
// 8 to 16 bits: u -> u x 256 - 32768.
bool sound_to_16bit(const SoundHandle& s, SoundHandle* out);
// Mono to stereo: every sample twice.
bool sound_to_stereo(const SoundHandle& s, SoundHandle* out);
// Stereo to mono: 16 bits (left + right) / 2 toward zero; 8 bits (left + right + e) >> 1 with e
// alternating 0, 1 from one frame to the next.
bool sound_to_mono(const SoundHandle& s, SoundHandle* out);

// Faster by factor k (0.01 .. 100; 1 and not-a-number leave it): frame i of the result is the source at
// k x i, interpolated linearly between the frames around it. Rate and format stay.
bool sound_change_speed(const SoundHandle& s, double k, SoundHandle* out);
// Resampled to rate (only 100 .. 200 000 and a rate other than the sound's): the speed change by
// old rate / rate, then the new rate.
bool sound_resample(const SoundHandle& s, int32_t rate, SoundHandle* out);

// b after a, both brought to the larger sample size, the larger channel count and, when the rates
// differ, the larger rate snapped to 11 025, 22 050 or 44 100. A sound with no data joins as nothing.
// Both must be PCM (otherwise a comes back).
bool sound_join(const SoundHandle& a, const SoundHandle& b, SoundHandle* out);

// A sine tone: 16-bit mono at 22 050 Hz, frequency |f| in 1 .. 11 025 Hz, a whole number of cycles
// (at least one) filling duration d (0 .. 3600 s).
SoundHandle sound_make_tone(double frequency, double duration);

} // namespace kuvix

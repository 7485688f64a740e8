// Sound files: the WAV and MPEG audio readers and the WAV writer, over plain byte access so that the
// run-time's read and write channels, the tests and the fuzz targets all drive the same code.
//
// WAV: "RIFF" size "WAVE", then a "fmt " chunk right away (at most 100 000 bytes; shorter than 18
// bytes means PCM), then chunks up to the RIFF end, the first "data" chunk holding the sound. PCM
// keeps only the samples and is normalised without touching them: 1 or 2 channels, 8 or 16 bits, the
// rate snapped to 11 025, 22 050 or 44 100. PCM of more than 16 bits or more than two channels is
// refused. Any other format keeps its format block in front of the data.
//
// MPEG audio: an MPEG-1 or MPEG-2 frame header at the start, or after one or more ID3v2 tags (skipped
// by their own size). The sound is a wave-format block built from the first frame header (layer 3:
// 30 bytes, format 85; layers 1 and 2: 40 bytes, format 80) followed by the file from that frame to
// its end, less a trailing 128-byte "TAG" block. Its average byte rate is the stream's, over all its
// frames: the first frame's alone would misstate the length of a variable-rate stream.
//
// Every size a file states is bounded by the bytes the file holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/handles.h"

namespace kuvix {

// The bytes of a file from the reader's start: length bytes, read by offset from that start.
struct SoundInput {
    int64_t length;
    // Copies count bytes at offset into target; offset + count never passes length.
    void (*read)(void* context, int64_t offset, void* target, int32_t count);
    void* context;
};

// An input over bytes in memory.
SoundInput memory_sound_input(const uint8_t* data, size_t size);

struct SoundReadResult {
    bool ok = false;        // false: nothing read (the caller restores its position and reports it)
    bool truncated = false; // the data chunk ran past the end of the file: the sound holds what there is
    int64_t end = 0;        // ok: where the next read starts, from the input's start
    SoundHandle sound;      // ok: the sound read
};

// Reads a WAV or MPEG audio file as described above.
SoundReadResult sound_read_file(const SoundInput& in);

// The MPEG audio frame header in four bytes, as the reader decodes it.
struct MpegFrame {
    int32_t layer;        // 1, 2 or 3
    bool mpeg1;           // else MPEG-2
    int32_t rate;         // samples per second (MPEG-2: the half rates)
    int32_t channels;     // 1 for the single-channel mode, else 2
    int32_t kilobits;     // bit rate in kilobits per second
    int32_t frame_length; // bytes of a frame without padding
    int32_t mode;         // channel mode 0..3 (stereo, joint stereo, dual channel, single channel)
};
// False when the bytes are no MPEG-1/2 frame header with a usable layer, bit rate and sample rate.
bool mpeg_frame_header(const uint8_t bytes[4], MpegFrame* frame);

// The frames of an MPEG audio stream, walked from its first byte while frame headers follow each other:
// their number and their average and lowest rates in bytes per second.
struct MpegRates {
    int32_t frames = 0;
    int32_t average = 0;
    int32_t lowest = 0;
};
MpegRates mpeg_stream_rates(const uint8_t* stream, int64_t length);

// The WAV file of a sound, in pieces: write(context, bytes, count) is called for each in order.
void sound_write_wav(const SoundRecord& s, void (*write)(void* context, const void* bytes, int32_t count),
                     void* context);

} // namespace kuvix

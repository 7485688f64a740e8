// Small builders for the sound tests: byte strings, WAV files, MPEG frame headers and PCM records.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio/sound_data.h"
#include "audio/sound_files.h"

namespace kuvix::test {

using Bytes = std::vector<uint8_t>;

// Adds the characters only, with no terminator or length, so a four-letter chunk id takes exactly
// four bytes.
inline void append(Bytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
}
// Low byte first, as WAV fields are stored. Bits above the sixteenth are dropped: 0x12345 appends
// 45 23.
inline void append16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first; append16 cuts each half to 16 bits, so v needs no mask.
inline void append32(Bytes& b, uint32_t v) {
    append16(b, v);
    append16(b, v >> 16);
}
inline uint32_t get16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
// Built from single bytes, so p needs no alignment, but four bytes must be readable there.
inline uint32_t get32(const uint8_t* p) {
    return get16(p) | get16(p + 2) << 16;
}

// The defaults describe mono 16-bit PCM at 22 050 Hz. The length and size overrides change only
// the number written, not the bytes that follow, so a test can make a file whose fields disagree
// with its contents.
struct WavSpec {
    uint32_t tag = 1;
    uint32_t channels = 1;
    uint32_t rate = 22050;
    uint32_t bits = 16;
    Bytes format_extra;         // bytes of the format chunk after the 16-byte common part
    uint32_t format_length = 0; // 0: 16 + extra
    Bytes chunks_before_data;   // whole chunks between "fmt " and "data"
    Bytes data;
    // Signed and 64 bits wide, so that -1 stays apart from every 32-bit size, 0 and 0xFFFFFFFF
    // included.
    int64_t data_size = -1; // the data chunk's size field; -1: the data's length
    int64_t riff_size = -1; // -1: what the file holds
};

inline Bytes wav_file(const WavSpec& w) {
    Bytes fmt;
    append16(fmt, w.tag);
    append16(fmt, w.channels);
    append32(fmt, w.rate);
    // Bytes a second, then bytes a frame: the defaults give 22050 * 1 * 16 / 8 = 44 100 and 2.
    append32(fmt, w.rate * w.channels * w.bits / 8);
    append16(fmt, w.channels * w.bits / 8);
    append16(fmt, w.bits);
    fmt.insert(fmt.end(), w.format_extra.begin(), w.format_extra.end());
    Bytes body;
    append(body, "WAVEfmt ");
    append32(body, w.format_length ? w.format_length : static_cast<uint32_t>(fmt.size()));
    body.insert(body.end(), fmt.begin(), fmt.end());
    body.insert(body.end(), w.chunks_before_data.begin(), w.chunks_before_data.end());
    append(body, "data");
    append32(body, static_cast<uint32_t>(w.data_size >= 0 ? w.data_size : int64_t(w.data.size())));
    body.insert(body.end(), w.data.begin(), w.data.end());
    Bytes file;
    append(file, "RIFF");
    // The RIFF size counts from "WAVE" on, 8 less than the whole file: 36 of 44 bytes for a
    // default spec without data.
    append32(file, static_cast<uint32_t>(w.riff_size >= 0 ? w.riff_size : int64_t(body.size())));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

inline SoundReadResult read_bytes(const Bytes& b) {
    return sound_read_file(memory_sound_input(b.data(), b.size()));
}

// A PCM record with these samples (8-bit: the low byte of each value).
inline SoundHandle pcm_sound(int32_t bits, int32_t channels, int32_t rate,
                             std::initializer_list<int32_t> samples) {
    int32_t n = static_cast<int32_t>(samples.size());
    // The count covers all channels, so stereo samples are passed interleaved: three 16-bit
    // samples take 6 bytes.
    SoundHandle s = sound_create(n * bits / 8);
    s->bits = bits;
    s->channels = channels;
    s->rate = rate;
    int32_t i = 0;
    for (int32_t v : samples) {
        if (bits == 8) {
            s->data[i++] = static_cast<uint8_t>(v);
        } else {
            int16_t x = static_cast<int16_t>(v);
            std::memcpy(s->data + 2 * i++, &x, 2);
        }
    }
    return s;
}

// 8-bit samples come back unsigned (0 to 255), 16-bit ones signed. Channels stay interleaved, and
// an odd last byte of 16-bit data is left out.
inline std::vector<int32_t> samples_of(const SoundRecord& s) {
    std::vector<int32_t> out;
    if (s.bits == 8) {
        for (int32_t i = 0; i < s.size; ++i) out.push_back(s.data[i]);
    } else {
        for (int32_t i = 0; i + 1 < s.size; i += 2) {
            int16_t x;
            std::memcpy(&x, s.data + i, 2);
            out.push_back(x);
        }
    }
    return out;
}

} // namespace kuvix::test

/*
 * Turns WAV and MPEG audio bytes into sound records and writes records back out as WAV.
 * sound_read_file examines the first 36 bytes and hands the input to read_wav or, after skipping
 * ID3 tags, to read_mpeg. Both work out where the sound lies, get a record from read_sound_data
 * and then fill in its header and fields; ok is set last, so a refused input comes back with ok
 * false. mpeg_frame_header is the one decoder of frame headers, shared by the tag search,
 * read_mpeg and the walk in mpeg_stream_rates.
 */
#include "audio/sound_files.h"

#include <algorithm>
#include <cstring>

#include "audio/sound_data.h"

namespace kuvix {

namespace {

constexpr int64_t WAV_FORMAT_CHUNK_LIMIT = 100000;
constexpr int32_t ID3_SEARCH_LIMIT = 3000; // bytes after the tags searched for the first frame
constexpr int32_t MPEG_LAYER3_BLOCK = 30;
constexpr int32_t MPEG_BLOCK = 40;
constexpr int32_t TAG_BLOCK = 128;

uint32_t u16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t u32(const uint8_t* p) {
    return u16(p) | u16(p + 2) << 16;
}
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Reads up to count bytes at offset; the bytes past the input's end are 0. The count actually there.
int64_t read_at(const SoundInput& in, int64_t offset, void* target, int32_t count) {
    // Clearing first lets callers compare signatures after a short read without checking the
    // count: missing bytes are 0 and match no letter.
    std::memset(target, 0, static_cast<size_t>(count));
    if (offset < 0 || offset >= in.length) return 0;
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, in.length - offset));
    in.read(in.context, offset, target, n);
    return n;
}

// The bytes [offset, offset + count) of the input behind a prefix of prefix_length bytes, in a new
// record; the caller fills the prefix.
SoundHandle read_sound_data(const SoundInput& in, int32_t prefix_length, int64_t offset, int32_t count) {
    SoundHandle s = sound_create(prefix_length + count);
    if (count > 0) in.read(in.context, offset, s->data + prefix_length, count);
    return s;
}

// The upper cut lies halfway between its neighbours: (22050 + 44100) / 2 is 33075, so 32000
// becomes 22050 and 48000 becomes 44100. Only the recorded rate changes; the samples are not
// resampled.
int32_t snap_rate(uint32_t rate) {
    if (rate < 16537) return 11025;
    if (rate <= 33075) return 22050;
    return 44100;
}

SoundReadResult read_wav(const SoundInput& in, const uint8_t* head) {
    SoundReadResult result;
    int64_t riff_end = std::min<int64_t>(8 + int64_t(u32(head + 4)), in.length);
    int64_t format_length = u32(head + 16);
    int32_t tag = static_cast<int32_t>(u16(head + 20));
    bool pcm = tag == WAVE_FORMAT_PCM || format_length < WAVE_FORMAT_COMMON_SIZE;
    // A block too short for the common format fields counts as 16 bytes whatever length it states,
    // so the chunk search then starts at offset 36.
    if (format_length < WAVE_FORMAT_COMMON_SIZE) format_length = 16;
    if (20 + format_length > in.length) return result;
    int32_t header_length = static_cast<int32_t>(format_length);

    // The chunks after the format block: the first "data" chunk is the sound.
    int64_t at = 20 + format_length;
    int64_t data_at = -1, data_size = 0;
    while (at + 8 <= riff_end) {
        uint8_t chunk[8];
        read_at(in, at, chunk, 8);
        int32_t size = static_cast<int32_t>(u32(chunk + 4));
        // A size of 2 GiB or more turns negative in int32_t. Refusing it also keeps the walk
        // moving forward, since at then grows by at least 8 each round.
        if (size < 0) return result;
        if (std::memcmp(chunk, "data", 4) == 0) {
            data_at = at + 8;
            data_size = size;
            break;
        }
        // A chunk of 5 bytes advances by 8 + 5 + 1 = 14. The sum is 64-bit, so a size near the
        // int32_t limit cannot wrap it.
        at += 8 + int64_t(size) + (size & 1); // chunks are padded to an even length
    }
    if (data_at < 0) return result;
    // A data chunk that claims more than the input holds is shortened and reported as truncated,
    // not refused. The bound here is the input's length, not the RIFF end.
    if (data_size > in.length - data_at) {
        data_size = in.length - data_at;
        result.truncated = true;
    }

    uint32_t channels = u16(head + 22), rate = u32(head + 24), bits = u16(head + 34);
    if (pcm) {
        // More bits or channels than the mixer plays would come out as noise: refused.
        if (bits > 16 || channels > 2) return result;
        if (data_size > SOUND_SIZE_LIMIT) return result;
        result.sound = read_sound_data(in, 0, data_at, static_cast<int32_t>(data_size));
        SoundRecord& s = *result.sound;
        s.channels = channels == 2 ? 2 : 1;
        s.bits = bits == 16 ? 16 : 8;
        s.rate = snap_rate(rate);
    } else {
        if (header_length + data_size > SOUND_SIZE_LIMIT) return result;
        result.sound = read_sound_data(in, header_length, data_at, static_cast<int32_t>(data_size));
        SoundRecord& s = *result.sound;
        read_at(in, 20, s.data, header_length);
        // The extra-size field is rewritten and the file's own value ignored: outside layer 3 it
        // becomes the number of bytes after the first 18, so a 50-byte block gets 32.
        put16(s.data + 16, tag == WAVE_FORMAT_MPEG_LAYER3 ? 12u : static_cast<uint32_t>(header_length - 18));
        s.format = tag;
        s.channels = static_cast<int32_t>(channels);
        s.rate = static_cast<int32_t>(std::min<uint32_t>(rate, INT32_MAX));
        s.bits = static_cast<int32_t>(bits);
        s.header_length = header_length;
    }
    result.ok = true;
    result.end = riff_end;
    return result;
}

// Past the ID3v2 tags at offset 0 (each: "ID3", version, flags, a syncsafe size, then a footer when
// flag 0x10 is set): the offset of the first frame header within the search limit, or -1.
int64_t skip_id3_tags(const SoundInput& in) {
    int64_t at = 0;
    for (;;) {
        uint8_t tag[10];
        if (read_at(in, at, tag, 10) < 10 || std::memcmp(tag, "ID3", 3) != 0) break;
        if ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) return -1; // not a syncsafe size
        // Each byte carries 7 bits. The bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the next tag
        // is looked for 267 bytes further on, or 277 with a footer.
        int64_t size = int64_t(tag[6]) << 21 | int64_t(tag[7]) << 14 | int64_t(tag[8]) << 7 | tag[9];
        at += 10 + size + ((tag[5] & 0x10) ? 10 : 0);
    }
    // Padding or stray bytes may follow the tags: the first complete frame header counts.
    uint8_t window[ID3_SEARCH_LIMIT + 3];
    // Three bytes beyond the limit let a header starting at the last searched position, 2999,
    // still be seen whole. If the tags run past the input's end, n is 0 and the search fails.
    int64_t n = read_at(in, at, window, ID3_SEARCH_LIMIT + 3);
    MpegFrame frame;
    for (int64_t i = 0; i + 4 <= n; ++i)
        if (mpeg_frame_header(window + i, &frame)) return at + i;
    return -1;
}

// Fills all 30 bytes at b. The byte rate is that of this one frame, 128 kilobits giving 128 * 125
// = 16000; read_mpeg replaces it when the stream has two or more frames.
void build_layer3_block(const MpegFrame& f, uint8_t* b) {
    int32_t bytes_per_second = f.kilobits * 125;
    put16(b + 0, WAVE_FORMAT_MPEG_LAYER3);
    put16(b + 2, static_cast<uint32_t>(f.channels));
    put32(b + 4, static_cast<uint32_t>(f.rate));
    put32(b + 8, static_cast<uint32_t>(bytes_per_second));
    put16(b + 12, 1);  // block align
    put16(b + 14, 0);  // bits per sample
    put16(b + 16, 12); // extra size
    put16(b + 18, 1);  // id: MPEG
    put32(b + 20, 2);  // flags: padding off
    put16(b + 24, static_cast<uint32_t>(f.frame_length));
    put16(b + 26, 1);    // frames per block
    put16(b + 28, 1393); // codec delay
}

void build_mpeg_block(const MpegFrame& f, const uint8_t* h, uint8_t* b) {
    int32_t bytes_per_second = f.kilobits * 125;
    // Frames of the 44.1 kHz family carry a padding byte now and then: no fixed block length.
    bool padded = f.rate == 44100 || f.rate == 22050;
    put16(b + 0, WAVE_FORMAT_MPEG);
    put16(b + 2, static_cast<uint32_t>(f.channels));
    put32(b + 4, static_cast<uint32_t>(f.rate));
    put32(b + 8, static_cast<uint32_t>(bytes_per_second));
    put16(b + 12, padded ? 1u : static_cast<uint32_t>(f.frame_length));
    put16(b + 14, 0);
    put16(b + 16, 22);
    put16(b + 18, 1u << (f.layer - 1));                      // head layer: 1, 2, 4
    put32(b + 20, static_cast<uint32_t>(f.kilobits) * 1000); // head bit rate
    put16(b + 24, 1u << f.mode);                             // 1 stereo, 2 joint, 4 dual, 8 single
    put16(b + 26, 1u << ((h[3] >> 4) & 3));                  // joint-stereo mode extension
    put16(b + 28, (h[3] & 3) + 1u);                          // emphasis
    uint32_t flags = 0;
    if (h[2] & 1) flags |= 1; // private bit
    if (h[3] & 8) flags |= 2; // copyright
    if (h[3] & 4) flags |= 4; // original
    if (h[1] & 1) flags |= 8; // protection bit
    if (f.mpeg1) flags |= 16;
    put16(b + 30, flags);
    put32(b + 32, 0); // time stamps
    put32(b + 36, 0);
}

SoundReadResult read_mpeg(const SoundInput& in, int64_t at) {
    SoundReadResult result;
    uint8_t h[4];
    MpegFrame f;
    if (read_at(in, at, h, 4) < 4 || !mpeg_frame_header(h, &f)) return result;
    int32_t block = f.layer == 3 ? MPEG_LAYER3_BLOCK : MPEG_BLOCK;
    int64_t stream = in.length - at;
    if (block + stream > SOUND_SIZE_LIMIT) return result;
    // A trailing 128-byte "TAG" block is not audio.
    if (block + stream > block + TAG_BLOCK - 1) {
        uint8_t t[3];
        // The test above guarantees at least 128 bytes from the first frame on, so this offset
        // cannot fall before that frame.
        read_at(in, in.length - TAG_BLOCK, t, 3);
        if (std::memcmp(t, "TAG", 3) == 0) stream -= TAG_BLOCK;
    }
    result.sound = read_sound_data(in, block, at, static_cast<int32_t>(stream));
    SoundRecord& s = *result.sound;
    if (f.layer == 3)
        build_layer3_block(f, s.data);
    else
        build_mpeg_block(f, h, s.data);
    MpegRates rates = mpeg_stream_rates(s.data + block, stream);
    if (rates.frames >= 2) put32(s.data + 8, static_cast<uint32_t>(rates.average));
    s.format = f.layer == 3 ? WAVE_FORMAT_MPEG_LAYER3 : WAVE_FORMAT_MPEG;
    s.channels = f.channels;
    s.rate = f.rate;
    s.bits = 0;
    s.header_length = block;
    result.ok = true;
    result.end = in.length;
    return result;
}

void read_memory(void* context, int64_t offset, void* target, int32_t count) {
    std::memcpy(target, static_cast<const uint8_t*>(context) + offset, static_cast<size_t>(count));
}

} // namespace

// The input only points at data, so the bytes must stay valid while it is in use. read_memory does
// not write through the pointer, despite the cast.
SoundInput memory_sound_input(const uint8_t* data, size_t size) {
    return {static_cast<int64_t>(size), read_memory, const_cast<uint8_t*>(data)};
}

// Writes to f only when it returns true, as the checks come first. For the bytes FF FB 90 00 the
// layer bits are 1, meaning layer 3; the MPEG-1 bit is set, bit-rate index 9 gives 128 kilobits
// and rate index 0 gives 44100. The frame length is then 144 * 128000 / 44100, rounded down to
// 417.
bool mpeg_frame_header(const uint8_t h[4], MpegFrame* f) {
    // Kilobits per second by [MPEG-1][layer - 1][index]; index 0 (free format) and 15 are unusable.
    static const int16_t KILOBITS[2][3][15] = {
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    };
    static const int32_t RATES[3] = {44100, 48000, 32000};
    if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) return false;
    int32_t layer_bits = (h[1] >> 1) & 3;
    int32_t bitrate_index = h[2] >> 4;
    int32_t rate_index = (h[2] >> 2) & 3;
    // These tests must precede the lookups: a table row has entries 0 to 14 only, and RATES has
    // just three.
    if (layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return false;
    f->layer = 4 - layer_bits;
    f->mpeg1 = (h[1] & 8) != 0;
    f->rate = RATES[rate_index] >> (f->mpeg1 ? 0 : 1);
    f->mode = h[3] >> 6;
    f->channels = f->mode == 3 ? 1 : 2;
    f->kilobits = KILOBITS[f->mpeg1][f->layer - 1][bitrate_index];
    int64_t bits_per_second = int64_t(f->kilobits) * 1000;
    // Samples per frame / 8 x bit rate / sample rate, whatever the channel count.
    if (f->layer == 1)
        f->frame_length = static_cast<int32_t>(12 * bits_per_second / f->rate * 4);
    else if (f->layer == 2 || f->mpeg1)
        f->frame_length = static_cast<int32_t>(144 * bits_per_second / f->rate);
    else
        f->frame_length = static_cast<int32_t>(72 * bits_per_second / f->rate);
    return true;
}

// Stops where no frame header follows or fewer than 4 bytes are left, so a last frame counts even
// when its body is cut off. Each frame weighs the same in the average: 16000 and 8000 give an
// average of 12000 and a lowest of 8000. Without a single frame the three values stay 0.
MpegRates mpeg_stream_rates(const uint8_t* stream, int64_t length) {
    MpegRates rates;
    int64_t sum = 0, at = 0;
    MpegFrame f;
    while (at + 4 <= length && mpeg_frame_header(stream + at, &f)) {
        int32_t padding = (stream[at + 2] >> 1) & 1;
        int32_t bytes_per_second = f.kilobits * 125;
        at += f.frame_length + (f.layer == 1 ? 4 * padding : padding);
        sum += bytes_per_second;
        rates.lowest = rates.frames == 0 ? bytes_per_second : std::min(rates.lowest, bytes_per_second);
        ++rates.frames;
    }
    if (rates.frames > 0) rates.average = static_cast<int32_t>(sum / rates.frames);
    return rates;
}

SoundReadResult sound_read_file(const SoundInput& in) {
    uint8_t head[36];
    read_at(in, 0, head, 36);
    // The format chunk has to come first because its fields are read at fixed offsets. A RIFF
    // input that fails a test here falls through to read_mpeg, which refuses it since its first
    // byte is not 0xFF.
    if (std::memcmp(head, "RIFF", 4) == 0 && u32(head + 4) >= 36 &&
        std::memcmp(head + 8, "WAVEfmt ", 8) == 0 && u32(head + 16) <= WAV_FORMAT_CHUNK_LIMIT)
        return read_wav(in, head);
    int64_t frame_at = 0;
    if (std::memcmp(head, "ID3", 3) == 0) {
        frame_at = skip_id3_tags(in);
        if (frame_at < 0) return {};
    }
    return read_mpeg(in, frame_at);
}

void sound_write_wav(const SoundRecord& s, void (*write)(void*, const void*, int32_t), void* context) {
    int32_t size = std::max(s.size, 0);
    if (sound_is_pcm(s)) {
        uint8_t h[44];
        int32_t frame = s.bits / 8 * s.channels;
        std::memcpy(h, "RIFF", 4);
        put32(h + 4, static_cast<uint32_t>(size) + 36);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(h + 16, 16);
        put16(h + 20, WAVE_FORMAT_PCM);
        put16(h + 22, static_cast<uint32_t>(s.channels));
        put32(h + 24, static_cast<uint32_t>(s.rate));
        put32(h + 28, static_cast<uint32_t>(frame * s.rate));
        put16(h + 32, static_cast<uint32_t>(frame));
        put16(h + 34, static_cast<uint32_t>(s.bits));
        std::memcpy(h + 36, "data", 4);
        put32(h + 40, static_cast<uint32_t>(size));
        write(context, h, 44);
        if (size > 0) write(context, s.data, size);
        return;
    }
    // Clamping keeps the format part inside the record and size - header from going negative.
    int32_t header = std::clamp(s.header_length, 0, size);
    uint8_t h[20];
    std::memcpy(h, "RIFF", 4);
    // The 20 is "WAVE" (4) plus two chunk headers (8 + 8); size already covers both the format
    // block and the data.
    put32(h + 4, static_cast<uint32_t>(size) + 20);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, static_cast<uint32_t>(header));
    write(context, h, 20);
    if (header > 0) write(context, s.data, header);
    uint8_t d[8];
    std::memcpy(d, "data", 4);
    put32(d + 4, static_cast<uint32_t>(size - header));
    write(context, d, 8);
    if (size > header) write(context, s.data + header, size - header);
}

} // namespace kuvix

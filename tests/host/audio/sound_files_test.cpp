// The WAV and MPEG audio readers and the WAV writer, over bytes in memory.
#include <gtest/gtest.h>

#include "audio/sound_data.h"
#include "audio/sound_files.h"
#include "foundation/memory.h"
#include "tests/host/audio/sound_fixture.h"

namespace kuvix {
namespace {

using test::Bytes;

// Builds WAV and MPEG files as byte vectors, reads them through the test helper and checks the
// resulting record field by field. WAV input comes from a WavSpec turned into bytes, while MPEG
// input is put together from hand-packed frame headers, filler and tag blocks. PCM comes back as
// bare samples with a header length of 0. Compressed sound comes back as its format block followed
// by the stream, so many expectations are offsets into that block. The last test sends records
// through the WAV writer and reads the output again.
class SoundFiles : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no sound is created when memory_init
    // fails.
    void SetUp() override { ASSERT_TRUE(memory_init()); }
};

TEST_F(SoundFiles, PcmFieldsAreNormalisedAndSamplesKept) {
    // Pairs of neighbouring rates pin the borders: 16536 is the last to become 11025 and 16537 the
    // first to become 22050, while 33075 still gives 22050 and 33076 gives 44100. The final row
    // covers odd fields: 0 channels count as 1, and 12 bits become 8.
    struct Case {
        uint32_t tag, channels, rate, bits;
        int32_t want_channels, want_rate, want_bits;
    } cases[] = {
        {1, 2, 48000, 16, 2, 44100, 16}, // 48 kHz plays at 44.1 kHz, samples untouched
        {1, 1, 16000, 8, 1, 11025, 8},   {1, 1, 16536, 16, 1, 11025, 16}, {1, 1, 16537, 16, 1, 22050, 16},
        {1, 1, 33075, 16, 1, 22050, 16}, {1, 1, 33076, 16, 1, 44100, 16}, {1, 0, 22050, 12, 1, 22050, 8},
    };
    Bytes samples = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case& c : cases) {
        test::WavSpec w;
        w.tag = c.tag;
        w.channels = c.channels;
        w.rate = c.rate;
        w.bits = c.bits;
        w.data = samples;
        SoundReadResult r = test::read_bytes(test::wav_file(w));
        ASSERT_TRUE(r.ok) << c.rate;
        EXPECT_EQ(r.sound->format, 1);
        EXPECT_EQ(r.sound->channels, c.want_channels) << c.rate;
        EXPECT_EQ(r.sound->rate, c.want_rate) << c.rate;
        EXPECT_EQ(r.sound->bits, c.want_bits) << c.rate;
        EXPECT_EQ(r.sound->header_length, 0);
        // Only the fields are snapped. The bytes must match exactly even where the rate changed,
        // which shows that reading does no resampling.
        EXPECT_EQ(Bytes(r.sound->data, r.sound->data + r.sound->size), samples);
    }
}

// A 16-byte format chunk has no room for an extra size field, so the tag 2 is overruled and the
// two data bytes are taken as samples.
TEST_F(SoundFiles, AShortFormatChunkIsPcmWhateverItsTag) {
    test::WavSpec w;
    w.tag = 2; // ADPCM named, but only 16 bytes of format
    w.data = {9, 9};
    SoundReadResult r = test::read_bytes(test::wav_file(w));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.sound->format, 1);
    EXPECT_EQ(r.sound->size, 2);
}

TEST_F(SoundFiles, PcmBeyondTwoChannelsOrSixteenBitsIsRefused) {
    // The first two pairs break only the bit limit and the last two only the channel limit, so
    // each limit is tested on its own.
    for (auto [channels, bits] : {std::pair{1u, 24u}, {2u, 32u}, {3u, 16u}, {6u, 8u}}) {
        test::WavSpec w;
        w.channels = channels;
        w.bits = bits;
        // 48 is a multiple of all four frame sizes (3, 8, 6 and 6 bytes), so a partial frame
        // cannot be the cause of the refusal.
        w.data = Bytes(48, 0);
        EXPECT_FALSE(test::read_bytes(test::wav_file(w)).ok) << channels << " x " << bits;
    }
}

TEST_F(SoundFiles, ChunksBeforeTheDataAreSkippedWithTheirPadding) {
    test::WavSpec w;
    test::append(w.chunks_before_data, "LIST");
    // The size field says 3 but the chunk takes 4 bytes. A reader that stepped by 3 would look for
    // the next chunk id one byte early and miss "fact".
    test::append32(w.chunks_before_data, 3);
    w.chunks_before_data.insert(w.chunks_before_data.end(), {'a', 'b', 'c', 0}); // odd: one pad byte
    test::append(w.chunks_before_data, "fact");
    test::append32(w.chunks_before_data, 4);
    test::append32(w.chunks_before_data, 77);
    w.data = {10, 20, 30, 40};
    Bytes file = test::wav_file(w);
    file.insert(file.end(), {0xEE, 0xEE}); // bytes after the RIFF end are not read
    SoundReadResult r = test::read_bytes(file);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(Bytes(r.sound->data, r.sound->data + r.sound->size), w.data);
    // The end position is where the RIFF chunk stops, two bytes short of the file, so it does not
    // cover the trailing bytes.
    EXPECT_EQ(r.end, static_cast<int64_t>(file.size()) - 2);
}

TEST_F(SoundFiles, DataSizesAreBoundedByTheFile) {
    test::WavSpec w;
    w.data = {1, 2, 3, 4, 5, 6};
    w.data_size = 0x7FFFFFF0; // far more than the file holds
    SoundReadResult r = test::read_bytes(test::wav_file(w));
    ASSERT_TRUE(r.ok);
    // An oversized data chunk is still accepted: the size is cut to the 6 bytes present and the
    // flag reports the cut.
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.sound->size, 6);

    w.data_size = 0x80000000u; // a negative chunk size
    EXPECT_FALSE(test::read_bytes(test::wav_file(w)).ok);

    test::WavSpec no_data;
    Bytes file = test::wav_file(no_data);
    // With no samples the data chunk is just its 8-byte header at the end of the file, so cutting
    // 8 bytes removes it whole.
    file.resize(file.size() - 8); // no data chunk at all
    EXPECT_FALSE(test::read_bytes(file).ok);

    test::WavSpec huge_format;
    huge_format.format_length = 90000; // within the limit, beyond the file
    EXPECT_FALSE(test::read_bytes(test::wav_file(huge_format)).ok);
}

TEST_F(SoundFiles, CompressedWavKeepsItsFormatBlock) {
    test::WavSpec w;
    w.tag = 2;
    w.channels = 2;
    w.rate = 22050;
    w.bits = 4;
    // The format chunk is 16 + 4 = 20 bytes long. That length decides the header length, and the
    // stored extra size becomes 20 - 18 = 2 in place of the 32 claimed here.
    w.format_extra = {32, 0, 0xF4, 0x01}; // extra size 32 (wrong: only 2 bytes follow), then 2 bytes
    w.data = {0xAA, 0xBB, 0xCC};
    SoundReadResult r = test::read_bytes(test::wav_file(w));
    ASSERT_TRUE(r.ok);
    const SoundRecord& s = *r.sound;
    EXPECT_EQ(s.format, 2);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.bits, 4);
    EXPECT_EQ(s.header_length, 20);
    // 20 bytes of format block plus 3 bytes of stream; the size of a compressed record counts
    // both.
    ASSERT_EQ(s.size, 23);
    EXPECT_EQ(test::get16(s.data), 2u);
    EXPECT_EQ(test::get16(s.data + 16), 2u); // the extra size is what the chunk holds
    EXPECT_EQ(s.data[18], 0xF4);
    EXPECT_EQ(Bytes(s.data + 20, s.data + 23), w.data);

    test::WavSpec mp3;
    mp3.tag = 85;
    mp3.bits = 0;
    mp3.format_extra = Bytes(14, 0); // 30-byte block, extra size field 0
    mp3.data = {1, 2};
    r = test::read_bytes(test::wav_file(mp3));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.sound->header_length, 30);
    // The same correction upward: 30 - 18 = 12 replaces the 0 in the file.
    EXPECT_EQ(test::get16(r.sound->data + 16), 12u);
}

// A layer-3 or layer-1/2 frame header.
Bytes frame_header(int layer, bool mpeg1, int bitrate_index, int rate_index, int mode, bool crc = false) {
    // The layer is stored inverted, so layer 3 gives 1 and layer 1 gives 3. The lowest bit is set
    // when there is no CRC. MPEG-1 layer 3 without CRC is 0xF0 | 8 | 2 | 1 = 0xFB.
    uint8_t b1 = static_cast<uint8_t>(0xF0 | (mpeg1 ? 8 : 0) | ((4 - layer) << 1) | (crc ? 0 : 1));
    // The padding bit stays clear, so frame lengths follow from the rounded-down formula alone.
    // Index 9 with rate index 0 gives 0x90.
    uint8_t b2 = static_cast<uint8_t>(bitrate_index << 4 | rate_index << 2);
    uint8_t b3 =
        static_cast<uint8_t>(mode << 6 | 0x10 | 0x04 | 0x01); // mode extension 1, original, emphasis 1
    return {0xFF, b1, b2, b3};
}

Bytes mpeg_file(const Bytes& header, size_t frame_bytes) {
    Bytes file = header;
    // The length includes the 4 header bytes. The filler 0x55 can never look like a sync byte, so
    // the first header is the only one in the stream.
    file.resize(frame_bytes, 0x55);
    return file;
}

TEST_F(SoundFiles, Layer3HeaderTheReaderBuilds) {
    struct Case {
        bool mpeg1;
        int bitrate_index, rate_index, mode;
        uint32_t rate, channels, bytes_per_second, block_size;
    } cases[] = {
        // MPEG-1 128 kbit/s 44.1 kHz: 144 x 128000 / 44100 = 417, in stereo and in mono alike.
        {true, 9, 0, 0, 44100, 2, 16000, 417},
        {true, 9, 0, 3, 44100, 1, 16000, 417},
        // MPEG-2 64 kbit/s at 22.05 kHz: 72 x 64000 / 22050 = 208.
        {false, 8, 0, 1, 22050, 2, 8000, 208},
        {false, 8, 2, 3, 16000, 1, 8000, 288},
    };
    // The block size is rounded down: 72 x 64000 / 22050 is 208.98 and must give 208. Mode 3 is
    // the single-channel one; the others give two channels.
    for (const Case& c : cases) {
        Bytes file = mpeg_file(frame_header(3, c.mpeg1, c.bitrate_index, c.rate_index, c.mode), 1000);
        SoundReadResult r = test::read_bytes(file);
        ASSERT_TRUE(r.ok);
        const SoundRecord& s = *r.sound;
        EXPECT_EQ(s.format, 85);
        EXPECT_EQ(s.header_length, 30);
        EXPECT_EQ(s.bits, 0);
        EXPECT_EQ(s.rate, static_cast<int32_t>(c.rate));
        EXPECT_EQ(s.channels, static_cast<int32_t>(c.channels));
        ASSERT_EQ(s.size, 30 + 1000);
        const uint8_t* h = s.data;
        EXPECT_EQ(test::get16(h), 85u);
        EXPECT_EQ(test::get16(h + 2), c.channels);
        EXPECT_EQ(test::get32(h + 4), c.rate);
        EXPECT_EQ(test::get32(h + 8), c.bytes_per_second);
        EXPECT_EQ(test::get16(h + 12), 1u);
        EXPECT_EQ(test::get16(h + 16), 12u);
        EXPECT_EQ(test::get16(h + 18), 1u);
        EXPECT_EQ(test::get32(h + 20), 2u);
        EXPECT_EQ(test::get16(h + 24), c.block_size) << c.rate << " " << c.channels;
        EXPECT_EQ(test::get16(h + 26), 1u);
        EXPECT_EQ(test::get16(h + 28), 1393u);
        // The stream follows the 30-byte block with its own frame header still in place.
        EXPECT_EQ(Bytes(h + 30, h + 34), Bytes(file.begin(), file.begin() + 4));
        EXPECT_EQ(r.end, 1000);
    }
}

TEST_F(SoundFiles, Layer1And2HeaderTheReaderBuilds) {
    // Layer 2, MPEG-1, 192 kbit/s, 48 kHz, joint stereo, no CRC: frame 144 x 192000 / 48000 = 576.
    Bytes file = mpeg_file(frame_header(2, true, 10, 1, 1), 2000);
    SoundReadResult r = test::read_bytes(file);
    ASSERT_TRUE(r.ok);
    const uint8_t* h = r.sound->data;
    EXPECT_EQ(r.sound->format, 80);
    EXPECT_EQ(r.sound->header_length, 40);
    EXPECT_EQ(test::get32(h + 4), 48000u);
    EXPECT_EQ(test::get32(h + 8), 24000u);
    EXPECT_EQ(test::get16(h + 12), 576u);
    // 40 - 18 = 22 bytes follow the extra size field.
    EXPECT_EQ(test::get16(h + 16), 22u);
    EXPECT_EQ(test::get16(h + 18), 2u);            // layer 2
    EXPECT_EQ(test::get32(h + 20), 192000u);       // bits per second
    EXPECT_EQ(test::get16(h + 24), 2u);            // joint stereo
    EXPECT_EQ(test::get16(h + 26), 2u);            // mode extension 1
    EXPECT_EQ(test::get16(h + 28), 2u);            // emphasis 1, plus one
    EXPECT_EQ(test::get16(h + 30), 4u | 8u | 16u); // original, protection bit, MPEG-1
    EXPECT_EQ(test::get32(h + 32), 0u);

    // Layer 1, 44.1 kHz: frames vary by padding, so no fixed block.
    r = test::read_bytes(mpeg_file(frame_header(1, true, 12, 0, 3, true), 2000));
    ASSERT_TRUE(r.ok);
    // 12 x 384000 / 44100 is about 104.49, not a whole number, so the block is given as 1.
    EXPECT_EQ(test::get16(r.sound->data + 12), 1u);
    EXPECT_EQ(test::get16(r.sound->data + 18), 1u);
    EXPECT_EQ(r.sound->channels, 1);
    // Layer 1 at 32 kHz: (12 x 384000 / 32000) x 4 = 576.
    r = test::read_bytes(mpeg_file(frame_header(1, true, 12, 2, 0), 2000));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(test::get16(r.sound->data + 12), 576u);
}

// Frames one after the other, MPEG-2 layer 3 at 22.05 kHz, each at its own bit rate index.
Bytes vbr_stream(std::initializer_list<int> bitrate_indices) {
    // Indexed by the bit rate index of MPEG-2 layer 3. Entry 0 only keeps the positions aligned,
    // because index 0 means free format and gives no frame length.
    static const int KILOBITS[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    Bytes stream;
    for (int index : bitrate_indices) {
        Bytes frame = frame_header(3, false, index, 0, 3);
        // Each frame must have exactly the length its header implies, or the next header would not
        // be where a walk over the frames looks for it. Index 8 gives 72 x 64000 / 22050 = 208
        // bytes, index 2 gives 52.
        frame.resize(static_cast<size_t>(72 * KILOBITS[index] * 1000 / 22050), 0x11);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

TEST_F(SoundFiles, AVariableRateStreamIsMeasuredOverAllItsFrames) {
    Bytes stream = vbr_stream({8, 2, 2, 4, 8, 2}); // 64, 16, 16, 32, 64, 16 kbit/s
    MpegRates rates = mpeg_stream_rates(stream.data(), static_cast<int64_t>(stream.size()));
    EXPECT_EQ(rates.frames, 6);
    // The six rates add up to 208 kbit/s, and 1 kbit/s is 125 bytes a second, so the mean is 26000
    // / 6 = 4333. The lowest is 16 x 125 = 2000.
    EXPECT_EQ(rates.average, 208 * 125 / 6);
    EXPECT_EQ(rates.lowest, 2000);
    SoundReadResult r = test::read_bytes(stream);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(test::get32(r.sound->data + 8), uint32_t(208 * 125 / 6));
    EXPECT_EQ(test::get16(r.sound->data + 24), 208u); // the block stays the first frame's
    // Six frames of 576 samples at 22 050 Hz.
    EXPECT_NEAR(sound_length_seconds(*r.sound), 6 * 576 / 22050.0, 0.001);
}

TEST_F(SoundFiles, UnusableFrameHeadersAreRefused) {
    // Apart from the RIFF row, each entry differs from the usable header FF FB 90 00 in a single
    // byte, so only the named fault can cause the refusal.
    const Bytes bad[] = {
        {0xFF, 0xE3, 0x90, 0x00}, // MPEG 2.5 sync
        {0xFF, 0xF9, 0x90, 0x00}, // reserved layer
        {0xFF, 0xFB, 0x00, 0x00}, // free format
        {0xFF, 0xFB, 0xF0, 0x00}, // bit rate index 15
        {0xFF, 0xFB, 0x9C, 0x00}, // reserved sample rate
        {0xFE, 0xFB, 0x90, 0x00}, // no sync
        {'R', 'I', 'F', 'F'},
    };
    for (const Bytes& h : bad) EXPECT_FALSE(test::read_bytes(mpeg_file(h, 500)).ok) << int(h[1]);
    EXPECT_FALSE(test::read_bytes({}).ok);
}

// The size is spread over four bytes of 7 bits each and counts the body alone, without the 10-byte
// header or the footer. A body of 300 bytes is written as 0, 0, 2, 44.
Bytes id3_tag(const Bytes& body, uint8_t flags = 0) {
    Bytes tag = {'I', 'D', '3', 4, 0, flags};
    size_t n = body.size();
    tag.insert(tag.end(),
               {uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F), uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F)});
    tag.insert(tag.end(), body.begin(), body.end());
    // Flag 0x10 announces a 10-byte footer that the size leaves out, so a reader has to add it
    // when skipping.
    if (flags & 0x10) tag.insert(tag.end(), {'3', 'D', 'I', 4, 0, flags, 0, 0, 0, 0});
    return tag;
}

TEST_F(SoundFiles, Id3TagsAreSkippedByTheirSizeAndTrailingTagDropped) {
    // A UTF-16 text frame: its byte-order mark FF FE would read as a layer-1 frame header.
    Bytes body = {'T', 'I', 'T', '2', 0, 0, 0, 9, 0, 0, 1, 0xFF, 0xFE, 'a', 0, 'b', 0, 0xFF, 0xFB};
    body.resize(300, 0); // the tag's padding
    Bytes frame = frame_header(3, true, 9, 0, 0);
    Bytes stream = mpeg_file(frame, 700);
    Bytes trailer(128, 'x');
    trailer[0] = 'T', trailer[1] = 'A', trailer[2] = 'G';

    // The layout is a 310-byte tag, a 23-byte tag (10 + 3 + 10), 3 zero bytes, 700 bytes of stream
    // and the 128-byte trailer. Only the 700 may reach the record.
    Bytes file = id3_tag(body);
    Bytes second = id3_tag({1, 2, 3}, 0x10); // a second tag, with a footer
    file.insert(file.end(), second.begin(), second.end());
    file.insert(file.end(), {0, 0, 0}); // stray padding after the tags
    file.insert(file.end(), stream.begin(), stream.end());
    file.insert(file.end(), trailer.begin(), trailer.end());
    SoundReadResult r = test::read_bytes(file);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.sound->format, 85);
    ASSERT_EQ(r.sound->size, 30 + 700);
    EXPECT_EQ(Bytes(r.sound->data + 30, r.sound->data + r.sound->size), stream);

    // A tag with no frame behind it within reach is no sound.
    Bytes only_tag = id3_tag(body);
    // The zeros hold no sync, and the FF FB inside the tag body must not be picked up in its
    // place.
    only_tag.resize(only_tag.size() + 4000, 0);
    EXPECT_FALSE(test::read_bytes(only_tag).ok);
    // A size that is not syncsafe.
    Bytes broken = id3_tag({});
    // Size bytes keep their top bit clear, so 0x80 spoils the tag. A good stream follows directly,
    // which leaves the size as the only reason to refuse.
    broken[9] = 0x80;
    broken.insert(broken.end(), stream.begin(), stream.end());
    EXPECT_FALSE(test::read_bytes(broken).ok);
}

TEST_F(SoundFiles, ATagBlockIsKeptWhenTheStreamIsTooShortForIt) {
    Bytes file = frame_header(3, true, 9, 0, 0);
    // A trailing tag takes 128 bytes and this file has 127, so the letters TAG count as audio. The
    // header implies a 417-byte frame, so a first frame that is cut short is still accepted.
    file.resize(127, 0);
    file[4] = 'T', file[5] = 'A', file[6] = 'G';
    SoundReadResult r = test::read_bytes(file);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.sound->size, 30 + 127);
}

// Output sink for the writer. The function is static so that it can be passed as a plain function
// pointer, and the object arrives through the context argument. Appending keeps the pieces in
// order however the writer splits them.
struct Collected {
    Bytes bytes;
    static void write(void* context, const void* data, int32_t n) {
        auto* c = static_cast<Collected*>(context);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        c->bytes.insert(c->bytes.end(), p, p + n);
    }
};

TEST_F(SoundFiles, WrittenWavReadsBackTheSame) {
    SoundHandle pcm = test::pcm_sound(16, 2, 44100, {1, -1, 300, -300, 32767, -32768});
    Collected out;
    sound_write_wav(*pcm, Collected::write, &out);
    // 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data chunk header make 44; six
    // 16-bit samples add 12. The RIFF size leaves out its own first 8 bytes: 56 - 8 = 48.
    ASSERT_EQ(out.bytes.size(), 44u + 12);
    EXPECT_EQ(test::get32(out.bytes.data() + 4), 12u + 36);
    EXPECT_EQ(test::get32(out.bytes.data() + 28), 44100u * 4);
    EXPECT_EQ(test::get16(out.bytes.data() + 32), 4u);
    SoundReadResult r = test::read_bytes(out.bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(test::samples_of(*r.sound), test::samples_of(*pcm));
    EXPECT_EQ(r.sound->channels, 2);
    EXPECT_EQ(r.sound->rate, 44100);
    EXPECT_EQ(r.end, static_cast<int64_t>(out.bytes.size()));

    Bytes mp3 = mpeg_file(frame_header(3, true, 9, 0, 0), 600);
    SoundReadResult m = test::read_bytes(mp3);
    ASSERT_TRUE(m.ok);
    Collected wav;
    sound_write_wav(*m.sound, Collected::write, &wav);
    // A compressed record already starts with its format block, so the writer's output holds those
    // 30 bytes as the format chunk and the remaining 600 as data. The RIFF size is 658 - 8 = 650.
    EXPECT_EQ(wav.bytes.size(), 20u + 30 + 8 + 600);
    EXPECT_EQ(test::get32(wav.bytes.data() + 4), 630u + 20);
    EXPECT_EQ(test::get32(wav.bytes.data() + 16), 30u);
    SoundReadResult back = test::read_bytes(wav.bytes);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.sound->format, 85);
    // Comparing the whole record covers the format block and the stream together.
    EXPECT_EQ(Bytes(back.sound->data, back.sound->data + back.sound->size),
              Bytes(m.sound->data, m.sound->data + m.sound->size));
}

} // namespace
} // namespace kuvix

// The music file reader over bytes in memory (and a few inputs too large to hold): what is taken, what is
// refused, and that the writer gives the bytes back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/music_files.h"
#include "foundation/memory.h"

namespace kuvix {
namespace {

using Bytes = std::vector<uint8_t>;

// Most significant byte first, the order of MIDI chunk lengths: 6 becomes 0, 0, 0, 6.
void put_be32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

// Least significant byte first, the order of RIFF sizes: 6 becomes 6, 0, 0, 0.
void put_le32(Bytes& b, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

// Exactly four characters, without the terminating zero.
void put_tag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// A MIDI header chunk for tracks tracks, then one chunk per length given, each filled with its index.
Bytes midi(uint16_t tracks, const std::vector<uint32_t>& lengths, const char* chunk_tag = "MTrk") {
    Bytes b;
    put_tag(b, "MThd");
    put_be32(b, 6);
    // The six bytes the header announces: format, track count and time division, two bytes each.
    // The count comes from the argument and not from lengths, so a test can make the two disagree.
    b.insert(b.end(), {0, 1, static_cast<uint8_t>(tracks >> 8), static_cast<uint8_t>(tracks), 1, 0xE0});
    for (size_t i = 0; i < lengths.size(); ++i) {
        put_tag(b, chunk_tag);
        put_be32(b, lengths[i]);
        b.insert(b.end(), lengths[i], static_cast<uint8_t>(i + 1));
    }
    return b;
}

// A RIFF MIDI file whose RIFF size field says riff_size, around the MIDI file inside.
Bytes riff(uint32_t riff_size, const Bytes& inside, const char* form = "RMID") {
    Bytes b;
    put_tag(b, "RIFF");
    put_le32(b, riff_size);
    put_tag(b, form);
    put_tag(b, "data");
    // The data size is true whatever riff_size says, so a test can falsify the outer size alone.
    put_le32(b, static_cast<uint32_t>(inside.size()));
    b.insert(b.end(), inside.begin(), inside.end());
    return b;
}

MusicReadResult read(const Bytes& b) {
    return music_read_file(memory_sound_input(b.data(), b.size()));
}

// Reading creates a music record, so memory has to be set up first.
class MusicFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(memory_init()); }
};

TEST_F(MusicFilesTest, TakesTheFileUpToTheEndOfItsLastTrack) {
    Bytes two = midi(2, {10, 3});
    Bytes trailing = two;
    trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
    for (const Bytes* b : {&two, &trailing}) {
        MusicReadResult r = read(*b);
        ASSERT_TRUE(r.ok);
        // The end is found by adding up chunks, 14 + (8 + 10) + (8 + 3) = 43, and not taken from
        // the input's length, which is 47 with the trailing bytes.
        EXPECT_EQ(r.end, int64_t(two.size()));
        ASSERT_EQ(r.music->size, int32_t(two.size()));
        EXPECT_EQ(0, std::memcmp(r.music->data, two.data(), two.size()));
    }
}

TEST_F(MusicFilesTest, TakesTheRiffChunkOfARiffMidiFile) {
    Bytes inside = midi(1, {4});
    // The RIFF size counts "RMID", "data", the data size and the data.
    Bytes file = riff(static_cast<uint32_t>(4 + 4 + 4 + inside.size()), inside);
    size_t whole = file.size();
    file.insert(file.end(), 7, 0xEE); // not part of the RIFF chunk
    MusicReadResult r = read(file);
    ASSERT_TRUE(r.ok);
    // Here the RIFF size decides: 26 bytes inside make it 38, and with the 8 bytes of tag and size
    // in front the record ends at 46.
    EXPECT_EQ(r.end, int64_t(whole));
    ASSERT_EQ(r.music->size, int32_t(whole));
    EXPECT_EQ(0, std::memcmp(r.music->data, file.data(), whole));
}

TEST_F(MusicFilesTest, RefusesWhatIsNoMusicOrDoesNotFit) {
    Bytes inside = midi(1, {4});
    // 38, the size that matches the 46-byte file. The cases bend this one number, so that nothing
    // else can be the reason for the refusal.
    uint32_t fitting = static_cast<uint32_t>(4 + 4 + 4 + inside.size());
    Bytes too_many(midi(1001, {}));
    // All 1001 tracks are really there, empty but well formed, so only their number can be
    // refused.
    for (int i = 0; i < 1001; ++i) {
        put_tag(too_many, "MTrk");
        put_be32(too_many, 0);
    }
    Bytes cut = midi(2, {10, 30});
    // One byte less than the last track's length asks for.
    cut.resize(cut.size() - 1);
    Bytes header_only = midi(1, {0});
    // 22 bytes cut to 16: the header and the first two bytes of the track chunk, just long enough
    // not to be refused for its length.
    header_only.resize(16);
    Bytes fifteen = header_only;
    fifteen.resize(15);
    // Among the RIFF sizes, 0xFFFFFFFC is the one that tempts 32-bit arithmetic: with the 8 bytes
    // in front it wraps to 4 and would seem to fit.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"shorter than 16 bytes", fifteen},
        {"a header without its track", header_only},
        {"no track", midi(0, {})},
        {"1001 tracks", too_many},
        {"a track chunk of another name", midi(1, {4}, "MTrx")},
        {"fewer tracks than the header says", midi(3, {4, 4})},
        {"the last track cut short", cut},
        {"not MThd",
         [] {
             // One letter of an otherwise valid file.
             Bytes b = midi(1, {4});
             b[3] = 'x';
             return b;
         }()},
        {"RIFF of another form", riff(fitting, inside, "WAVE")},
        {"RIFF larger than the file", riff(fitting + 1, inside)},
        {"RIFF too small for a MIDI header", riff(8, inside)},
        {"RIFF size 0", riff(0, inside)},
        {"RIFF beyond the size limit", riff(uint32_t(MUSIC_SIZE_LIMIT - 8), inside)},
        {"RIFF whose size wraps 32 bits", riff(0xFFFFFFFC, inside)},
    };
    for (const Case& c : cases) {
        MusicReadResult r = read(c.bytes);
        EXPECT_FALSE(r.ok) << c.name;
        // A refusal must hand out no music, not even a part of it.
        EXPECT_TRUE(r.music.is_empty()) << c.name;
    }
}

TEST_F(MusicFilesTest, AcceptsTheTrackCountLimit) {
    Bytes b = midi(1000, {});
    for (int i = 0; i < 1000; ++i) {
        put_tag(b, "MTrk");
        put_be32(b, 0);
    }
    MusicReadResult r = read(b);
    ASSERT_TRUE(r.ok);
    // The header's 14 bytes and 1000 empty chunks of 8 make 8014.
    EXPECT_EQ(r.music->size, int32_t(14 + 8 * 1000));
}

// A file of any length that only stores its first bytes: every other byte reads as 0.
struct SparseFile {
    Bytes head;
    int64_t length;
    static void read(void* context, int64_t offset, void* target, int32_t count) {
        auto* f = static_cast<SparseFile*>(context);
        // The zeros go in first and the stored bytes over them, so a read that crosses the end of
        // head gets both.
        std::memset(target, 0, size_t(count));
        // How much of head lies at or after offset; zero or negative when the read starts behind
        // it, and then the zeros stand.
        int64_t stored = int64_t(f->head.size()) - offset;
        if (stored > 0) std::memcpy(target, f->head.data() + offset, size_t(stored < count ? stored : count));
    }
    // The callback is static and finds its object through the context pointer.
    MusicReadResult read_music() { return music_read_file({length, read, this}); }
};

TEST_F(MusicFilesTest, TrackLengthsAddUpWithoutWrapping) {
    // A second track of almost 4 GiB: added up in 32 bits, the end would wrap around to byte 22, inside
    // this 38-byte file.
    Bytes b = midi(2, {8});
    // The header announces two tracks but midi() wrote one, so the oversized second chunk is added
    // by hand.
    put_tag(b, "MTrk");
    put_be32(b, 0xFFFFFFF0);
    EXPECT_FALSE(read(b).ok);
}

TEST_F(MusicFilesTest, SizeLimitHoldsForFilesLargerThanIt) {
    // 1 GiB long, so that the size limit and not the end of the file is what stops the reader.
    SparseFile at_limit{midi(1, {}), int64_t(1) << 30};
    put_tag(at_limit.head, "MTrk");
    // The header takes 14 bytes and the chunk's tag and length 8, so this track ends exactly on
    // the limit.
    put_be32(at_limit.head, uint32_t(MUSIC_SIZE_LIMIT - 14 - 8));
    MusicReadResult r = at_limit.read_music();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.music->size, MUSIC_SIZE_LIMIT);

    SparseFile over = at_limit;
    // The last byte of head is the lowest of the big-endian track length, so the track now ends
    // one byte past the limit.
    over.head.back() += 1;
    EXPECT_FALSE(over.read_music().ok);
}

TEST_F(MusicFilesTest, StandardFormOfARiffMidiFileIsItsDataChunk) {
    Bytes inside = midi(1, {4});
    Bytes wrapped = riff(static_cast<uint32_t>(12 + inside.size()), inside);
    Bytes data_too_long = wrapped;
    // Byte 16 is the lowest of the data chunk's size, behind "RIFF", its size, "RMID" and "data".
    // It goes from 26 to 27.
    data_too_long[16] += 1; // the data chunk passes the end of the record
    Bytes data_too_short = wrapped;
    // One byte less than the 14 of a MIDI header.
    data_too_short[16] = 13;
    struct Case {
        const char* name;
        Bytes file;
        Bytes expected;
    } cases[] = {
        {"RIFF MIDI", wrapped, inside},
        {"a data chunk longer than the file", data_too_long, data_too_long},
        {"a data chunk too short for a MIDI header", data_too_short, data_too_short},
        {"MIDI", inside, inside},
    };
    for (const Case& c : cases) {
        MusicReadResult r = read(c.file);
        // The reader takes even the two files with a bad data size, as it goes by the RIFF size.
        // Only music_midi_bytes looks at the data chunk, and it falls back to the whole record
        // when that chunk cannot be used.
        ASSERT_TRUE(r.ok) << c.name;
        MidiBytes midi_bytes = music_midi_bytes(*r.music);
        EXPECT_EQ(Bytes(midi_bytes.data, midi_bytes.data + midi_bytes.size), c.expected) << c.name;
    }
    // Empty music is no error here and gives no bytes.
    EXPECT_EQ(music_midi_bytes(*MusicHandle()).size, 0);
}

TEST_F(MusicFilesTest, WritesTheBytesAsTheyAre) {
    Bytes file = midi(2, {5, 9});
    MusicHandle m = read(file).music;
    Bytes written;
    // Captures nothing, so that it can serve as a plain callback; the target comes in through
    // context. It appends, which leaves the writer free to deliver the file in pieces.
    auto collect = [](void* context, const void* bytes, int32_t count) {
        auto* out = static_cast<Bytes*>(context);
        const auto* p = static_cast<const uint8_t*>(bytes);
        out->insert(out->end(), p, p + count);
    };
    music_write_file(*m, collect, &written);
    EXPECT_EQ(written, file);
    written.clear();
    music_write_file(*MusicHandle(), collect, &written);
    EXPECT_TRUE(written.empty());
}

} // namespace
} // namespace kuvix

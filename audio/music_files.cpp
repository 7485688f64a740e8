/*
 * Finds, loads and writes MIDI music, either as a plain file or wrapped in RIFF. music_read_file
 * recognises the form from the first 16 bytes, works out the length from the file's own headers
 * and copies exactly that many bytes into a new record. The wrapper is stored as read, and
 * music_midi_bytes skips it when the bare MIDI data is wanted.
 */
#include "audio/music_files.h"

#include <cstring>
#include <new>

#include "foundation/memory.h"

namespace kuvix {

namespace {

uint32_t big_endian_32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t little_endian_32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool tag(const uint8_t* p, const char* name) {
    return std::memcmp(p, name, 4) == 0;
}

// The length of the MIDI file that starts with header, walking its track chunks; 0 when it is none.
int64_t midi_length(const SoundInput& in, const uint8_t* header) {
    if (!tag(header, "MThd")) return 0;
    int32_t tracks = header[10] << 8 | header[11];
    if (tracks < 1 || tracks > MIDI_TRACK_LIMIT) return 0;
    // The first track chunk follows the 8-byte chunk header and 6 data bytes of MThd.
    int64_t end = 14;
    for (int32_t t = 0; t < tracks; ++t) {
        uint8_t chunk[8];
        if (end + 8 > in.length) return 0;
        in.read(in.context, end, chunk, 8);
        if (!tag(chunk, "MTrk")) return 0;
        // Added in 64 bits, so a chunk length near 4 GB cannot wrap round; the limit below then
        // rejects it.
        end += 8 + int64_t(big_endian_32(chunk + 4));
        if (end > MUSIC_SIZE_LIMIT) return 0;
    }
    return end > 16 ? end : 0;
}

// The length of the RIFF MIDI file that starts with header; 0 when it is none.
int64_t riff_midi_length(const uint8_t* header) {
    if (!tag(header, "RIFF") || !tag(header + 8, "RMID") || !tag(header + 12, "data")) return 0;
    // The RIFF size field leaves out the tag and the field itself, hence the 8.
    int64_t length = int64_t(little_endian_32(header + 4)) + 8;
    return length >= RIFF_MIDI_MINIMUM && length < MUSIC_SIZE_LIMIT ? length : 0;
}

} // namespace

MusicHandle music_create(int32_t size) {
    if (size < 0) size = 0;
    void* block = memory_alloc(static_cast<ptrdiff_t>(sizeof(MusicRecord)) + size);
    MusicRecord* r = new (block) MusicRecord{1};
    r->size = size;
    // The bytes lie directly behind the record in the same block, so they need no allocation of
    // their own.
    r->data = reinterpret_cast<uint8_t*>(r + 1);
    return MusicHandle::adopt(r);
}

MusicReadResult music_read_file(const SoundInput& in) {
    MusicReadResult r;
    uint8_t header[16];
    if (in.length < 16) return r;
    in.read(in.context, 0, header, 16);
    int64_t length = tag(header, "RIFF") ? riff_midi_length(header) : midi_length(in, header);
    if (length == 0 || length > in.length) return r;
    r.music = music_create(static_cast<int32_t>(length));
    in.read(in.context, 0, r.music->data, static_cast<int32_t>(length));
    r.ok = true;
    r.end = length;
    return r;
}

MidiBytes music_midi_bytes(const MusicRecord& m) {
    if (m.size < 20 || !tag(m.data, "RIFF") || !tag(m.data + 12, "data")) return {m.data, m.size};
    int64_t size = little_endian_32(m.data + 16);
    // An inner size that does not fit gives the whole data instead. In a record of 120 bytes, 100
    // is accepted (20 + 100) and 101 is not.
    if (size < 14 || 20 + size > m.size) return {m.data, m.size};
    return {m.data + 20, static_cast<int32_t>(size)};
}

void music_write_file(const MusicRecord& m, void (*write)(void* context, const void* bytes, int32_t count),
                      void* context) {
    if (m.size > 0) write(context, m.data, m.size);
}

} // namespace kuvix

/*
 * Allocates sound records together with their samples, copies them and measures them. Whether a
 * record owns its data is told from the address alone: the data must begin right behind the
 * record. sound_create sets this up, sound_make_unique tests it before handing out a record for
 * changes, and sound_copy departs from it for image sounds.
 */
#include "audio/sound_data.h"

#include <cstring>
#include <new>

#include "foundation/memory.h"

namespace kuvix {

namespace {

uint8_t* inline_data(SoundRecord* r) {
    return reinterpret_cast<uint8_t*>(r + 1);
}

} // namespace

SoundHandle sound_create(int32_t size) {
    if (size < 0) size = 0;
    void* block = memory_alloc(static_cast<ptrdiff_t>(sizeof(SoundRecord)) + size);
    SoundRecord* r = new (block) SoundRecord{1};
    r->size = size;
    r->data = inline_data(r);
    return SoundHandle::adopt(r);
}

// Only the format fields are taken over; the caller fills the samples.
SoundHandle sound_create_like(const SoundRecord& from, int32_t size) {
    SoundHandle h = sound_create(size);
    h->rate = from.rate;
    h->format = from.format;
    h->channels = from.channels;
    h->bits = from.bits;
    h->header_length = from.header_length;
    return h;
}

bool sound_owns_data(const SoundRecord& s) {
    return s.data == reinterpret_cast<const uint8_t*>(&s + 1);
}

SoundHandle sound_make_unique(const SoundHandle& s) {
    // Being the only holder is not enough: data outside the block may belong to the program image
    // and must be copied first.
    if (!s.shared() && sound_owns_data(*s)) return s;
    SoundHandle copy = sound_create_like(*s, s->size);
    if (s->size > 0) std::memcpy(copy->data, s->data, static_cast<size_t>(s->size));
    return copy;
}

SoundHandle sound_copy(const SoundHandle& s) {
    if (s->count < RECORD_PERMANENT || s.is_empty()) {
        SoundHandle copy = sound_create_like(*s, s->size);
        if (s->size > 0) std::memcpy(copy->data, s->data, static_cast<size_t>(s->size));
        return copy;
    }
    // An image sound: a record of its own over the image's data, which lives as long as the process.
    SoundHandle copy = sound_create_like(*s, 0);
    // Set after creation with size 0, so the block holds no samples. sound_owns_data is then
    // false, which makes sound_make_unique copy before a change.
    copy->size = s->size;
    copy->data = s->data;
    return copy;
}

uint32_t sound_header_u16(const SoundRecord& s, int32_t offset) {
    if (offset < 0 || offset + 2 > s.header_length || offset + 2 > s.size) return 0;
    return uint32_t(s.data[offset]) | uint32_t(s.data[offset + 1]) << 8;
}

uint32_t sound_header_u32(const SoundRecord& s, int32_t offset) {
    // Checks all four bytes at once, so a field cut off in the middle reads as 0 and not as its
    // lower half.
    if (offset < 0 || offset + 4 > s.header_length || offset + 4 > s.size) return 0;
    return sound_header_u16(s, offset) | sound_header_u16(s, offset + 2) << 16;
}

double sound_length_seconds(const SoundRecord& s) {
    // 44100 Hz, 16 bits, stereo gives 176400 bytes per second. The division is whole, so 4-bit
    // formats give 0 and take the fallback: 22050 Hz mono then counts 11025.
    int64_t per_second = int64_t(s.rate) * (s.bits / 8) * s.channels;
    if (per_second == 0) {
        per_second =
            is_mpeg_format(s.format) ? int64_t(sound_header_u32(s, 8)) : int64_t(s.rate) * s.channels / 2;
    }
    if (per_second <= 0) per_second = 1;
    return static_cast<double>(int64_t(s.size) - s.header_length) / static_cast<double>(per_second);
}

} // namespace kuvix

// The program's two data files: the read channel and the write channel. Each has a name, a position and
// a 60 KiB buffer; files open on the first access and close after FILE_IDLE_TICKS ticks without one.
// Every reader and writer of numbers, texts and resources works through the operations below; failures
// set the one error flag and never stop the caller.
//
// Both channels may hold one and the same file. Then every read sees every byte written before it: a
// read that goes to the file writes the pending bytes first, and a write that lands on bytes the read
// buffer holds changes them there too (writes then take the slow path, which does that).
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/text.h"
#include "platform/files.h"

namespace kuvix {

constexpr int32_t FILE_BUFFER_SIZE = 61440;
constexpr int32_t FILE_READ_BEHIND = 15360; // kept before the position by a refill
constexpr int32_t FILE_IDLE_TICKS = 10;

struct ReadChannel {
    TextString name;
    int64_t position = 0;
    platform::FileHandle file = nullptr;
    uint8_t* buffer = nullptr;
    int64_t offset = 0; // file offset of buffer[0]
    int64_t valid = 0;  // bytes of the buffer read from the file; 0 while closed
};

struct WriteChannel {
    TextString name;
    int64_t position = 0;
    platform::FileHandle file = nullptr;
    uint8_t* buffer = nullptr;
    int64_t offset = -1; // file offset of buffer[0]; -1 while closed
    int64_t dirty = 0;   // buffered bytes not yet in the file
    // The end of the buffer for the inline writers: FILE_BUFFER_SIZE, 0 while the read channel holds
    // the same file (every write then takes the slow path).
    int64_t fast_end = FILE_BUFFER_SIZE;
};

struct FileState {
    bool error = false;
    int32_t idle_countdown = 0; // ticks left before both channels close
    bool unicode_text = false;
    int32_t text_length_fixed = 10;
    bool same_file = false; // both channels are open on one file
};

extern ReadChannel g_read_channel;
extern WriteChannel g_write_channel;
extern FileState g_files;

// Names are trimmed of codes 0 to 32 at both ends; setting one closes both channels and sets its
// channel's position to 0.
void files_set_read_name(const TextString& name);
void files_set_write_name(const TextString& name);
TextString files_trim_name(const TextString& name);

// Both channels closed: the read buffer emptied, the write buffer flushed. Positions and names stay.
void files_close_channels();
// Shutdown: closes the channels and frees their buffers.
void files_close_all();
// One timer tick: counts the idle countdown down and closes the channels when it runs out.
void files_tick();
// Back to the state at start (closes everything first).
void files_reset();

// Open on demand (with the idle countdown restarted); false, with the error flag set, for an empty
// name or a file that cannot be opened.
bool files_open_read();
bool files_open_write();
// Writes the pending bytes of the write buffer.
void files_flush();

// Reading at the read position, which advances by the bytes consumed, also past the end of the file
// (where the bytes are 0 and the error flag is set). With no open read file nothing is read or moved.
uint8_t file_read_byte_refill();
inline uint8_t file_read_byte() {
    ReadChannel& r = g_read_channel;
    g_files.idle_countdown = FILE_IDLE_TICKS;
    uint64_t at = static_cast<uint64_t>(r.position - r.offset);
    if (at < static_cast<uint64_t>(r.valid)) {
        ++r.position;
        return r.buffer[at];
    }
    return file_read_byte_refill();
}
// count bytes one after the other (numbers and text units); missing bytes are 0.
void file_read_bytes_slow(void* target, int32_t count);
inline void file_read_bytes(void* target, int32_t count) {
    ReadChannel& r = g_read_channel;
    g_files.idle_countdown = FILE_IDLE_TICKS;
    uint64_t at = static_cast<uint64_t>(r.position - r.offset);
    if (at < static_cast<uint64_t>(r.valid) && static_cast<int64_t>(at) + count <= r.valid) {
        std::memcpy(target, r.buffer + at, static_cast<size_t>(count));
        r.position += count;
        return;
    }
    file_read_bytes_slow(target, count);
}
// A block of count bytes (the resource readers): through the buffer below FILE_BUFFER_SIZE, straight
// from the file above. False when not all bytes could be read (the rest is 0).
bool file_read_block(void* target, int32_t count);

// Writing at the write position, which advances by the bytes written. A byte continues the buffered
// run when it lands inside it or just past it; anywhere else the buffer is flushed first.
void file_write_byte_slow(uint8_t value);
inline void file_write_byte(uint8_t value) {
    WriteChannel& w = g_write_channel;
    g_files.idle_countdown = FILE_IDLE_TICKS;
    uint64_t at = static_cast<uint64_t>(w.position - w.offset);
    if (at <= static_cast<uint64_t>(w.dirty) && at < static_cast<uint64_t>(w.fast_end)) {
        w.buffer[at] = value;
        if (static_cast<int64_t>(at) >= w.dirty) w.dirty = static_cast<int64_t>(at) + 1;
        ++w.position;
        return;
    }
    file_write_byte_slow(value);
}
// count bytes as if written one by one (numbers, texts and resources alike).
void file_write_bytes_slow(const void* source, int32_t count);
inline void file_write_bytes(const void* source, int32_t count) {
    WriteChannel& w = g_write_channel;
    g_files.idle_countdown = FILE_IDLE_TICKS;
    uint64_t at = static_cast<uint64_t>(w.position - w.offset);
    if (at <= static_cast<uint64_t>(w.dirty) && static_cast<int64_t>(at) + count <= w.fast_end) {
        std::memcpy(w.buffer + at, source, static_cast<size_t>(count));
        if (static_cast<int64_t>(at) + count > w.dirty) w.dirty = static_cast<int64_t>(at) + count;
        w.position += count;
        return;
    }
    file_write_bytes_slow(source, count);
}

// The read file's size after the pending writes are flushed; 0 with the error flag on failure.
int64_t file_read_size();
// Makes the write file exactly size bytes long (negative sizes count as 0).
void file_set_write_size(int64_t size);

} // namespace kuvix

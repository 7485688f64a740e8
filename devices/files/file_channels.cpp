// The read and write channels: opening on demand, the buffers, closing and the idle countdown.
#include "devices/files/file_channels.h"

#include <cstring>

#include "foundation/memory.h"

namespace kuvix {

ReadChannel g_read_channel;
WriteChannel g_write_channel;
FileState g_files;

namespace {

// The buffer is allocated at the first opening and kept across closes; only files_close_all frees
// it.
uint8_t* channel_buffer(uint8_t*& buffer) {
    if (buffer == nullptr) buffer = static_cast<uint8_t*>(memory_alloc(FILE_BUFFER_SIZE));
    return buffer;
}

// Whether both channels hold one file, checked whenever one of them opens or closes.
void check_same_file() {
    // Both handles must be open before they can be compared. While they share a file, fast_end is
    // 0, otherwise it is the full buffer size. Every change of a handle has to be followed by this
    // call, since flushing and mirroring rely on same_file.
    ReadChannel& r = g_read_channel;
    WriteChannel& w = g_write_channel;
    g_files.same_file = r.file != nullptr && w.file != nullptr && platform::file_same(r.file, w.file);
    w.fast_end = g_files.same_file ? 0 : FILE_BUFFER_SIZE;
}

// Bytes just buffered for writing at file offset `at`: where the read buffer holds those bytes of the
// same file, it takes them too.
void mirror_into_read_buffer(int64_t at, const uint8_t* bytes, int64_t count) {
    // Copies only the overlap of the two ranges. With the read buffer holding 100 to 149, 20 bytes
    // written at 140 give begin 140 and end 150, so 10 bytes go to buffer index 40. The rest is
    // left to a later refill, which flushes first.
    ReadChannel& r = g_read_channel;
    if (!g_files.same_file || r.valid <= 0) return;
    int64_t begin = at > r.offset ? at : r.offset;
    int64_t end = at + count < r.offset + r.valid ? at + count : r.offset + r.valid;
    if (begin < end)
        std::memcpy(r.buffer + (begin - r.offset), bytes + (begin - at), static_cast<size_t>(end - begin));
}

// Before the read channel goes to its file: the bytes still waiting to be written to it.
void flush_for_reading() {
    if (g_files.same_file) files_flush();
}

// Emptying the buffer forces a refill after reopening. Name and position stay, so the next read
// carries on where this one stopped.
void close_read() {
    ReadChannel& r = g_read_channel;
    r.valid = 0;
    if (r.file == nullptr) return;
    if (!platform::file_close(r.file)) g_files.error = true;
    r.file = nullptr;
    check_same_file();
}

// The flush must come before the close, because files_flush discards pending bytes when there is
// no open file. The position stays for a later reopening.
void close_write() {
    WriteChannel& w = g_write_channel;
    if (w.file != nullptr) {
        files_flush();
        if (!platform::file_close(w.file)) g_files.error = true;
        w.file = nullptr;
        check_same_file();
    }
    w.dirty = 0;
    w.offset = -1;
}

// Fills the buffer from FILE_READ_BEHIND bytes before the position on.
void refill() {
    // Starting a little before the position lets short steps backwards stay within the buffer. A
    // failed read counts as an empty buffer.
    ReadChannel& r = g_read_channel;
    flush_for_reading();
    int64_t start = r.position - FILE_READ_BEHIND;
    r.offset = start < 0 ? 0 : start;
    int32_t n = platform::file_read_at(r.file, r.offset, r.buffer, FILE_BUFFER_SIZE);
    r.valid = n < 0 ? 0 : n;
}

// One unsigned comparison checks both ends. With offset 100 and valid 50, position 149 gives 49
// and is inside, 150 gives 50 and is outside, and 99 gives -1, which wraps to a huge number. An
// empty buffer contains no position.
bool in_window(const ReadChannel& r) {
    return static_cast<uint64_t>(r.position - r.offset) < static_cast<uint64_t>(r.valid);
}

} // namespace

// Strips spaces and control characters at both ends and keeps those inside. The cast to unsigned
// stops bytes from 128 up from counting as negative and being trimmed.
TextString files_trim_name(const TextString& name) {
    const char* s = name.chars();
    int32_t begin = 0, end = name.length();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32) --end;
    if (begin == 0 && end == name.length()) return name;
    return name.middle(begin, end - begin);
}

// Closing comes first, or files_open_read would find the old handle and go on using it under the
// new name. The write channel is closed too.
void files_set_read_name(const TextString& name) {
    files_close_channels();
    g_read_channel.name = files_trim_name(name);
    g_read_channel.position = 0;
}

// Closing writes pending bytes to the old file before the new name and position 0 take effect.
void files_set_write_name(const TextString& name) {
    files_close_channels();
    g_write_channel.name = files_trim_name(name);
    g_write_channel.position = 0;
}

void files_close_channels() {
    close_read();
    close_write();
}

// The channels close first because the final flush still reads the write buffer. The cleared
// pointers make the next opening allocate again.
void files_close_all() {
    files_close_channels();
    memory_free(g_read_channel.buffer);
    g_read_channel.buffer = nullptr;
    memory_free(g_write_channel.buffer);
    g_write_channel.buffer = nullptr;
}

// Reaching 0 closes both channels once; after that the countdown rests until an opening call sets
// it again. Closed channels reopen on demand at their kept positions.
void files_tick() {
    if (g_files.idle_countdown > 0 && --g_files.idle_countdown == 0) files_close_channels();
}

// Handles and buffers are released before the structures are overwritten, which would otherwise
// lose them. g_files goes last, replacing whatever the closing stored there.
void files_reset() {
    files_close_all();
    g_read_channel = ReadChannel();
    g_write_channel = WriteChannel();
    g_files = FileState();
}

// Restarts the idle countdown even when the file is already open. An empty name fails like a file
// that cannot be opened.
bool files_open_read() {
    ReadChannel& r = g_read_channel;
    g_files.idle_countdown = FILE_IDLE_TICKS;
    if (r.file != nullptr) return true;
    if (!r.name.empty()) r.file = platform::file_open_read(r.name.chars());
    if (r.file == nullptr) {
        g_files.error = true;
        return false;
    }
    channel_buffer(r.buffer);
    r.offset = 0;
    r.valid = 0;
    check_same_file();
    return true;
}

bool files_open_write() {
    WriteChannel& w = g_write_channel;
    g_files.idle_countdown = FILE_IDLE_TICKS;
    if (w.file != nullptr) return true;
    if (!w.name.empty()) w.file = platform::file_open_write(w.name.chars());
    if (w.file == nullptr) {
        g_files.error = true;
        return false;
    }
    channel_buffer(w.buffer);
    w.offset = w.position;
    w.dirty = 0;
    check_same_file();
    return true;
}

// Pending bytes go to the offset where they were buffered, even if the position has moved since. A
// short write sets the error flag, and the buffer counts as empty either way.
void files_flush() {
    WriteChannel& w = g_write_channel;
    if (w.dirty > 0 && w.file != nullptr) {
        int32_t n = static_cast<int32_t>(w.dirty);
        if (platform::file_write_at(w.file, w.offset, w.buffer, n) != n) g_files.error = true;
    }
    w.dirty = 0;
    w.offset = w.file != nullptr ? w.position : -1;
}

// Past the end of the file the result is 0 with the error flag set, and the position still
// advances. If the file cannot be opened, the position stays.
uint8_t file_read_byte_refill() {
    ReadChannel& r = g_read_channel;
    if (r.file == nullptr && !files_open_read()) return 0;
    if (!in_window(r)) refill();
    uint8_t value = 0;
    if (in_window(r))
        value = r.buffer[r.position - r.offset];
    else
        g_files.error = true;
    ++r.position;
    return value;
}

void file_read_bytes_slow(void* target, int32_t count) {
    auto* out = static_cast<uint8_t*>(target);
    ReadChannel& r = g_read_channel;
    if (r.file == nullptr && !files_open_read()) {
        std::memset(out, 0, static_cast<size_t>(count));
        return;
    }
    for (int32_t i = 0; i < count; ++i) out[i] = file_read_byte();
}

// Requests smaller than the buffer go through it; larger ones are read straight into the target.
// The target is always filled completely, with zeros for what is missing.
bool file_read_block(void* target, int32_t count) {
    if (count <= 0) return true;
    auto* out = static_cast<uint8_t*>(target);
    ReadChannel& r = g_read_channel;
    if (!files_open_read()) {
        std::memset(out, 0, static_cast<size_t>(count));
        return false;
    }
    int32_t done = 0;
    if (count < FILE_BUFFER_SIZE) {
        while (done < count) {
            if (!in_window(r)) {
                refill();
                // Still outside after a refill means the end of the file or a failed read;
                // breaking here prevents an endless loop.
                if (!in_window(r)) break;
            }
            int64_t at = r.position - r.offset;
            int64_t n = r.valid - at;
            if (n > count - done) n = count - done;
            std::memcpy(out + done, r.buffer + at, static_cast<size_t>(n));
            done += static_cast<int32_t>(n);
            r.position += n;
        }
    } else {
        // This read bypasses the buffer, so bytes pending for the same file must be written first.
        flush_for_reading();
        int32_t n = platform::file_read_at(r.file, r.position, out, count);
        done = n < 0 ? 0 : n;
        r.position += done;
    }
    if (done == count) return true;
    // With 4 bytes left and 10 wanted, 6 zeros follow, the position moves by 10 and the result is
    // false.
    std::memset(out + done, 0, static_cast<size_t>(count - done));
    r.position += count - done;
    g_files.error = true;
    return false;
}

void file_write_byte_slow(uint8_t value) {
    WriteChannel& w = g_write_channel;
    if (w.file == nullptr && !files_open_write()) return;
    if (w.dirty == 0) w.offset = w.position;
    int64_t at = w.position - w.offset;
    // The buffer holds one unbroken run. With offset 100 and 10 dirty bytes, position 105
    // overwrites, 110 appends, and 111 would leave a gap, so the run is flushed and a new one
    // starts at index 0.
    if (at < 0 || at > w.dirty || at >= FILE_BUFFER_SIZE) {
        files_flush();
        at = 0;
    }
    w.buffer[at] = value;
    if (at >= w.dirty) w.dirty = at + 1;
    mirror_into_read_buffer(w.position, &value, 1);
    ++w.position;
}

void file_write_bytes_slow(const void* source, int32_t count) {
    const auto* in = static_cast<const uint8_t*>(source);
    WriteChannel& w = g_write_channel;
    if (count <= 0) return;
    if (w.file == nullptr && !files_open_write()) return;
    while (count > 0) {
        if (w.dirty == 0) w.offset = w.position;
        int64_t at = w.position - w.offset;
        if (at < 0 || at > w.dirty || at >= FILE_BUFFER_SIZE) {
            files_flush();
            at = 0;
        }
        // Each pass takes what fits. A buffer filled to the end stays pending until the next pass
        // or a later write finds no room and flushes it.
        int64_t n = FILE_BUFFER_SIZE - at;
        if (n > count) n = count;
        std::memcpy(w.buffer + at, in, static_cast<size_t>(n));
        if (at + n > w.dirty) w.dirty = at + n;
        mirror_into_read_buffer(w.position, in, n);
        w.position += n;
        in += n;
        count -= static_cast<int32_t>(n);
    }
}

int64_t file_read_size() {
    // Flushed without asking same_file, which is false while the read file is still closed, so
    // that pending bytes count in the size.
    files_flush();
    if (!files_open_read()) return 0;
    int64_t size = platform::file_size(g_read_channel.file);
    if (size >= 0) return size;
    g_files.error = true;
    return 0;
}

void file_set_write_size(int64_t size) {
    if (!files_open_write()) return;
    // Flushing after the resize could lengthen a shortened file again. A negative size is taken as
    // 0.
    files_flush();
    if (!platform::file_set_size(g_write_channel.file, size < 0 ? 0 : size)) g_files.error = true;
    if (g_files.same_file) g_read_channel.valid = 0; // what it held may be gone or grown
}

} // namespace kuvix

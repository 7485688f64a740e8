// The sound file elements over the program's read and write channels: the two element libraries do not
// see each other, so start-up connects them, as the first step of the run.
#include "audio/tables.h"
#include "devices/files/file_channels.h"
#include "startup/subsystems.h"

namespace kuvix {

namespace {

int64_t g_read_start = 0; // the read position when the sound read began

void read_at(void*, int64_t offset, void* target, int32_t count) {
    g_read_channel.position = g_read_start + offset;
    file_read_block(target, count);
}

bool begin_read(SoundInput* input) {
    if (!files_open_read()) return false;
    g_read_start = g_read_channel.position;
    int64_t size = file_read_size();
    *input = {size > g_read_start ? size - g_read_start : 0, read_at, nullptr};
    return true;
}

void end_read(int64_t consumed) {
    g_read_channel.position = g_read_start + consumed;
}

void write(void*, const void* bytes, int32_t count) {
    file_write_bytes(bytes, count);
}

void set_error() {
    g_files.error = true;
}

void connect() {
    sound_connect_channels({begin_read, end_read, write, set_error});
}

} // namespace

const Subsystem SOUND_FILES_SUBSYSTEM = {
    .name = "sound files",
    .start = connect,
};

} // namespace kuvix

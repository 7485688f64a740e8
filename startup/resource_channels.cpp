// Connects the resource readers and writers of the graphics to the file channels: the two libraries
// are peers, so the table they meet in is filled here.
#include "startup/subsystems.h"

#include "devices/files/file_channels.h"
#include "graphics/resource_channels.h"

namespace kuvix {

namespace {

void connect_resource_channels() {
    g_resource_channels = {
        files_open_read,
        [] { return g_read_channel.position; },
        [](int64_t position) { g_read_channel.position = position; },
        file_read_size,
        file_read_block,
        files_open_write,
        [](const void* source, int32_t count) { file_write_bytes(source, count); },
        [] { g_files.error = true; },
    };
}

} // namespace

const Subsystem RESOURCE_CHANNELS_SUBSYSTEM = {
    .name = "resource channels",
    .start = connect_resource_channels,
};

} // namespace kuvix

// The program's read and write channels as the picture and icon readers and writers reach them: a table
// over the file channels, which tests and fuzz targets may point elsewhere.
#pragma once
#include <cstdint>

#include "graphics/byte_stream.h"

namespace kuvix {

struct ResourceChannels {
    bool (*open_read)(); // false (with the error flag set) when the read file cannot be opened
    int64_t (*read_position)();
    void (*set_read_position)(int64_t position);
    int64_t (*read_size)(); // the read file's size
    bool (*read_block)(void* target, int32_t count);
    bool (*open_write)();
    void (*write_block)(const void* source, int32_t count);
    void (*set_error)(); // the one file error flag
};

extern ResourceChannels g_resource_channels;

// A source over the read channel for one reading: its size is taken once, at the start.
struct ChannelSource {
    int64_t size = 0;
    ByteSource source();
};
// Opens the read channel and makes the source; false when there is no read file.
bool channel_source_open(ChannelSource& channel);

// A sink into the write channel; false when there is no write file.
bool channel_sink_open(ByteSink& sink);

// Reading a resource: on failure the read position goes back and the error flag is set.
template <class Handle, class Reader> Handle read_resource(Reader reader) {
    Handle result;
    ChannelSource channel;
    if (!channel_source_open(channel)) return result;
    ByteSource source = channel.source();
    int64_t start = source.position();
    if (!reader(source, &result)) {
        source.seek(start);
        g_resource_channels.set_error();
    }
    return result;
}

} // namespace kuvix

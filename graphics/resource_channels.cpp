/*
 * Adapts the read and write channels to the byte source and sink interfaces. Reads and writes go
 * through the g_resource_channels table and move the channel's one shared position, so two sources
 * open at once would disturb each other. A reading begins with channel_source_open, which fixes
 * the size, then takes its source.
 */
#include "graphics/resource_channels.h"

#include "devices/files/file_channels.h"

namespace kuvix {

namespace {

// Requests are split into pieces of 16 MiB because the table's block functions take a 32-bit
// count.
constexpr int64_t BLOCK = int64_t(1) << 24;

int64_t channel_read(void* context, void* out, int64_t count) {
    auto* c = static_cast<ChannelSource*>(context);
    // Past the end this is negative, so the loop is skipped and 0 is returned.
    int64_t left = c->size - g_resource_channels.read_position();
    if (count > left) count = left;
    auto* target = static_cast<uint8_t*>(out);
    int64_t done = 0;
    while (done < count) {
        int64_t n = count - done < BLOCK ? count - done : BLOCK;
        // A failed block is not counted, so the caller sees a short read.
        if (!g_resource_channels.read_block(target + done, static_cast<int32_t>(n))) break;
        done += n;
    }
    return done;
}
int64_t channel_position(void*) {
    return g_resource_channels.read_position();
}
void channel_seek(void*, int64_t at) {
    g_resource_channels.set_read_position(at);
}
int64_t channel_size(void* context) {
    return static_cast<ChannelSource*>(context)->size;
}
const ByteSourceOps CHANNEL_SOURCE = {channel_read, channel_position, channel_seek, channel_size};

void channel_write(void*, const void* data, int64_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (int64_t done = 0; done < count;) {
        int64_t n = count - done < BLOCK ? count - done : BLOCK;
        g_resource_channels.write_block(p + done, static_cast<int32_t>(n));
        done += n;
    }
}
const ByteSinkOps CHANNEL_SINK = {channel_write};

} // namespace

// Until start-up connects the channels there are no files: reads fail, writes go nowhere.
ResourceChannels g_resource_channels = {
    files_open_read,
    [] { return g_read_channel.position; },
    [](int64_t position) { g_read_channel.position = position; },
    file_read_size,
    file_read_block,
    files_open_write,
    [](const void* source, int32_t count) { file_write_bytes(source, count); },
    [] { g_files.error = true; },
};

// The source keeps a pointer to this object, which must outlive it.
ByteSource ChannelSource::source() {
    return {&CHANNEL_SOURCE, this};
}

bool channel_source_open(ChannelSource& channel) {
    if (!g_resource_channels.open_read()) return false;
    channel.size = g_resource_channels.read_size();
    return true;
}

bool channel_sink_open(ByteSink& sink) {
    if (!g_resource_channels.open_write()) return false;
    // The sink needs no context, as its state is in the channel.
    sink = {&CHANNEL_SINK, nullptr};
    return true;
}

} // namespace kuvix

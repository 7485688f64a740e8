/*
 * Implements the source and sink tables over memory: a bounded buffer to read from and a growing
 * vector to write to.
 */
#include "graphics/byte_stream.h"

namespace kuvix {

namespace {

int64_t memory_read(void* context, void* out, int64_t count) {
    auto* m = static_cast<MemorySource*>(context);
    // A position past the end leaves 0 bytes rather than a negative count; memory_seek bounds only
    // the low side.
    int64_t left = m->at < m->size ? m->size - m->at : 0;
    int64_t n = count < left ? count : left;
    if (n > 0) std::memcpy(out, m->data + m->at, static_cast<size_t>(n));
    m->at += n;
    return n;
}
int64_t memory_position(void* context) {
    return static_cast<MemorySource*>(context)->at;
}
void memory_seek(void* context, int64_t at) {
    static_cast<MemorySource*>(context)->at = at < 0 ? 0 : at;
}
int64_t memory_size(void* context) {
    return static_cast<MemorySource*>(context)->size;
}
const ByteSourceOps MEMORY_SOURCE = {memory_read, memory_position, memory_seek, memory_size};

void vector_write(void* context, const void* data, int64_t count) {
    auto* v = static_cast<VectorSink*>(context)->bytes;
    const auto* p = static_cast<const uint8_t*>(data);
    v->insert(v->end(), p, p + count);
}
const ByteSinkOps VECTOR_SINK = {vector_write};

} // namespace

// The result points at this object, which must stay in place while the source is in use.
ByteSource MemorySource::source() {
    return {&MEMORY_SOURCE, this};
}

ByteSink VectorSink::sink() {
    return {&VECTOR_SINK, this};
}

} // namespace kuvix

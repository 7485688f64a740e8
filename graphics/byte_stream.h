// The bytes a picture or icon file is read from and written to: the program's file channels in the
// run, a buffer in memory in tests and fuzzing. Parsers see only these two tables.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace kuvix {

struct ByteSourceOps {
    int64_t (*read)(void* context, void* out, int64_t count); // copies up to count bytes; gives the count
    int64_t (*position)(void* context);
    void (*seek)(void* context, int64_t position);
    int64_t (*size)(void* context); // where the bytes end
};

struct ByteSource {
    const ByteSourceOps* ops;
    void* context;

    int64_t read(void* out, int64_t count) const { return count > 0 ? ops->read(context, out, count) : 0; }
    // All count bytes, or false.
    bool read_all(void* out, int64_t count) const { return read(out, count) == count; }
    int64_t position() const { return ops->position(context); }
    void seek(int64_t at) const { ops->seek(context, at); }
    int64_t remaining() const {
        int64_t left = ops->size(context) - position();
        return left < 0 ? 0 : left;
    }
};

struct ByteSinkOps {
    void (*write)(void* context, const void* data, int64_t count);
};

struct ByteSink {
    const ByteSinkOps* ops;
    void* context;
    void write(const void* data, int64_t count) const { ops->write(context, data, count); }
};

// A source over bytes in memory.
struct MemorySource {
    const uint8_t* data;
    int64_t size;
    int64_t at = 0;
    ByteSource source();
};

// A sink into a growing vector (tests, tools).
struct VectorSink {
    std::vector<uint8_t>* bytes;
    ByteSink sink();
};

inline uint16_t load_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t load_u32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t load_i32(const uint8_t* p) {
    return static_cast<int32_t>(load_u32(p));
}
inline void store_u16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
}
inline void store_u32(uint8_t* p, uint32_t v) {
    store_u16(p, v), store_u16(p + 2, v >> 16);
}

} // namespace kuvix

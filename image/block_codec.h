// The block codec of the run-time's own resources: an LZ77-style byte coder whose control bits come in
// 16-bit words interleaved with the data bytes.
#pragma once
#include <cstdint>
#include <vector>

namespace kuvix {

// Header of a LOADER resource, before the stream.
constexpr uint8_t BLOCK_RESOURCE_HEADER[6] = {0x1B, 'X', 'C', 'D', 0, 0};

struct BlockDecodeResult {
    uint32_t produced; // bytes written to the output
    uint32_t consumed; // stream bytes read
    bool end_marker;   // decoding stopped at the end marker
};

// Decodes stream into out (at most capacity bytes). Never reads past stream_size or writes past
// capacity; a truncated stream or a distance before the start of the output ends decoding quietly.
BlockDecodeResult block_decompress(uint8_t* out, uint32_t capacity, const uint8_t* stream,
                                   uint32_t stream_size);

// Encodes data into a stream that block_decompress reads back exactly; the stream ends with the end
// marker (length code 7 and the byte 255), whose byte is the stream's last.
std::vector<uint8_t> block_compress(const uint8_t* data, uint32_t size);

} // namespace kuvix

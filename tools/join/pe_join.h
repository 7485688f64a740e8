// Joins a program image with the run-time: the image becomes the new last PE section ".kuvprg" and
// the run-time's two image words point at it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kuvix {

struct JoinResult {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> executable;
};

// Works on bytes in memory; the caller writes the result.
JoinResult join_image(const std::vector<uint8_t>& runtime, const std::vector<uint8_t>& image);

// The PE header checksum of a file whose checksum field lies at checksum_offset.
uint32_t pe_checksum(const uint8_t* data, size_t size, size_t checksum_offset);

} // namespace kuvix

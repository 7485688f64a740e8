/*
 * Computes the colour lookup table from the built palette, compresses it and puts the resource
 * header in front. The stream is decoded again and compared before it is returned, and a mismatch
 * gives an empty vector, which kuvix-resbuild turns into exit status 1.
 */
#include "tools/resbuild/loader_resource.h"

#include "graphics/palette.h"
#include "image/block_codec.h"

#include <cstdio>
#include <cstring>

namespace kuvix {

std::vector<uint8_t> build_loader_resource() {
    PaletteTables tables;
    build_palette(tables);
    std::vector<uint8_t> table(RGB_INDEX_TABLE_SIZE);
    compute_rgb_index_table(tables.header, table.data());
    std::vector<uint8_t> stream = block_compress(table.data(), RGB_INDEX_TABLE_SIZE);

    // Refuse to ship a table the run-time would read back differently.
    std::vector<uint8_t> check(RGB_INDEX_TABLE_SIZE + 16, 0xEE);
    // The 16 spare bytes let a stream that decodes too long show up as a wrong r.produced instead
    // of stopping exactly at the table's size.
    BlockDecodeResult r = block_decompress(check.data(), static_cast<uint32_t>(check.size()), stream.data(),
                                           static_cast<uint32_t>(stream.size()));
    if (r.produced != RGB_INDEX_TABLE_SIZE || !r.end_marker || r.consumed != stream.size() ||
        std::memcmp(check.data(), table.data(), RGB_INDEX_TABLE_SIZE) != 0) {
        std::fprintf(stderr, "kuvix-resbuild: the encoded table does not decode back exactly\n");
        return {};
    }
    std::vector<uint8_t> out(sizeof BLOCK_RESOURCE_HEADER + stream.size());
    std::memcpy(out.data(), BLOCK_RESOURCE_HEADER, sizeof BLOCK_RESOURCE_HEADER);
    std::memcpy(out.data() + sizeof BLOCK_RESOURCE_HEADER, stream.data(), stream.size());
    return out;
}

} // namespace kuvix

/*
 * Appends a program image to a 32-bit PE executable as one more section and stores the section's
 * address and size in the two words behind the run-time's marker. join_image first checks the
 * headers, the section table, the marker and the image, leaving through fail() at the first
 * problem, before anything is copied. It then edits a copy of the run-time, using the offsets and
 * limits that the checks worked out. The checksum has to come last because it covers the other
 * edits.
 */
#include "tools/join/pe_join.h"

#include "image/image_location.h"

#include <algorithm>
#include <cstring>

namespace kuvix {

namespace {

// Fills the 8-byte name field exactly; the closing 0 takes part in the comparison that detects an
// earlier join.
constexpr char SECTION_NAME[8] = {'.', 'k', 'u', 'v', 'p', 'r', 'g', 0};
constexpr uint32_t SECTION_FLAGS = 0x40000040; // initialised data, readable
constexpr size_t SECTION_HEADER_SIZE = 40;

// Copies through memcpy because the offset may be unaligned. There is no bounds check here: the
// caller must have shown that at + 4 lies within the vector.
uint32_t rd32(const std::vector<uint8_t>& v, size_t at) {
    uint32_t x;
    std::memcpy(&x, v.data() + at, 4);
    return x;
}
uint16_t rd16(const std::vector<uint8_t>& v, size_t at) {
    uint16_t x;
    std::memcpy(&x, v.data() + at, 2);
    return x;
}
void wr32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    std::memcpy(v.data() + at, &x, 4);
}
// The alignment must not be 0, which join_image rules out first; it need not be a power of two.
// For example, align_up(0x1234, 0x200) gives 0x1400.
uint32_t align_up(uint32_t x, uint32_t a) {
    return (x + a - 1) / a * a;
}

JoinResult fail(std::string message) {
    JoinResult r;
    r.error = std::move(message);
    return r;
}

} // namespace

// Adds the file as 16-bit little-endian words, folds each carry back into the low 16 bits and
// finally adds the file size. The bytes FF FF 02 00, with the checksum field elsewhere, sum to
// 0x10001, fold to 2 and give 2 + 4 = 6.
uint32_t pe_checksum(const uint8_t* data, size_t size, size_t checksum_offset) {
    uint64_t sum = 0;
    for (size_t i = 0; i < size; i += 2) {
        if (i == checksum_offset || i == checksum_offset + 2) continue;
        // With an odd size the last byte is the low half of a word whose high half is 0.
        uint32_t word = data[i] | (i + 1 < size ? data[i + 1] << 8 : 0);
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + size);
}

JoinResult join_image(const std::vector<uint8_t>& runtime, const std::vector<uint8_t>& image) {
    const size_t n = runtime.size();
    if (n < 0x40 || runtime[0] != 'M' || runtime[1] != 'Z')
        return fail("not a Windows executable (no MZ header)");
    const size_t pe = rd32(runtime, 0x3C);
    // 24 bytes are the signature and the COFF header. The size check above keeps n - 24 from
    // wrapping below zero.
    if (pe > n - 24 || std::memcmp(runtime.data() + pe, "PE\0\0", 4) != 0)
        return fail("not a Windows executable (no PE header)");
    const size_t coff = pe + 4;
    if (rd16(runtime, coff) != 0x14C) return fail("not a 32-bit x86 executable");
    const uint32_t sections = rd16(runtime, coff + 2);
    const uint32_t optional_size = rd16(runtime, coff + 16);
    const size_t opt = coff + 20;
    // 96 bytes are the fixed part of a PE32 optional header, so the fields read below, up to opt +
    // 95, are inside the file.
    if (optional_size < 96 || opt + optional_size > n || rd16(runtime, opt) != 0x10B)
        return fail("not a 32-bit executable (no PE32 optional header)");
    const uint32_t section_alignment = rd32(runtime, opt + 32);
    const uint32_t file_alignment = rd32(runtime, opt + 36);
    const uint32_t headers_size = rd32(runtime, opt + 60);
    const uint32_t directories = rd32(runtime, opt + 92);
    if (section_alignment == 0 || file_alignment == 0 || sections == 0)
        return fail("malformed PE header (alignment or section count is 0)");
    // Directory 4 is the certificate table, and its size field is non-zero in a signed file.
    // Joining changes the bytes the signature covers, which would invalidate it.
    if (directories > 4 && optional_size >= 96 + 5 * 8 && rd32(runtime, opt + 96 + 4 * 8 + 4) != 0)
        return fail("the run-time is signed; join an unsigned run-time");

    const size_t table = opt + optional_size;
    const size_t table_end = table + sections * SECTION_HEADER_SIZE;
    if (table_end > n) return fail("malformed PE header (section table past the end)");

    uint32_t end_of_image = 0, end_of_raw = 0, first_raw = 0xFFFFFFFF;
    for (uint32_t i = 0; i < sections; ++i) {
        size_t s = table + i * SECTION_HEADER_SIZE;
        if (std::memcmp(runtime.data() + s, SECTION_NAME, 8) == 0)
            return fail("the executable already holds a program image (.kuvprg section)");
        uint32_t vsize = rd32(runtime, s + 8), va = rd32(runtime, s + 12);
        uint32_t raw_size = rd32(runtime, s + 16), raw_at = rd32(runtime, s + 20);
        // Testing raw_at first keeps n - raw_at from wrapping.
        if (raw_size != 0 && (raw_at > n || raw_size > n - raw_at))
            return fail("malformed PE section table (section data past the end of the file)");
        // Either size can be the larger one, for instance with zero-filled data that takes no file
        // space, so the new section starts beyond both.
        end_of_image = std::max(end_of_image, va + std::max(vsize, raw_size));
        if (raw_size != 0) {
            end_of_raw = std::max(end_of_raw, raw_at + raw_size);
            first_raw = std::min(first_raw, raw_at);
        }
    }
    // The new header goes straight after the table and must not run into section data. A table
    // ending at 0x2F0 needs space up to 0x318, which fits headers of 0x400 bytes.
    if (table_end + SECTION_HEADER_SIZE > headers_size || table_end + SECTION_HEADER_SIZE > first_raw)
        return fail("no room for another section header in the executable's headers");

    // The run-time's image words, found by their marker in the file.
    size_t marker_at = 0;
    int markers = 0;
    // Tries each byte offset and goes on after a hit, so that a second marker is noticed instead
    // of one being picked arbitrarily.
    for (size_t i = 0; i + sizeof(ImageLocation) <= n; ++i) {
        if (std::memcmp(runtime.data() + i, IMAGE_LOCATION_MARKER, sizeof IMAGE_LOCATION_MARKER) == 0) {
            marker_at = i;
            ++markers;
        }
    }
    if (markers == 0) return fail("this executable is not the Kuvix run-time (no image words)");
    if (markers > 1) return fail("the run-time holds its image marker more than once");
    if (rd32(runtime, marker_at + 16) != 0 || rd32(runtime, marker_at + 20) != 0)
        return fail("the executable already holds a program image (image words set)");
    if (image.empty()) return fail("the program image is empty");
    if (image.size() > 0x7FFFFFFF) return fail("the program image is too large");

    JoinResult r;
    r.executable = runtime;
    std::vector<uint8_t>& out = r.executable;
    const uint32_t image_size = static_cast<uint32_t>(image.size());
    const uint32_t va = align_up(end_of_image, section_alignment);
    // Starting from the file's end keeps bytes that follow the last section in place. With file
    // alignment 0x200, a file of 0x5A10 bytes puts the image at 0x5C00, and an image of 0x3210
    // bytes occupies 0x3400.
    const uint32_t raw_at = align_up(std::max(end_of_raw, static_cast<uint32_t>(n)), file_alignment);
    const uint32_t raw_size = align_up(image_size, file_alignment);

    out.resize(raw_at, 0);
    out.insert(out.end(), image.begin(), image.end());
    out.resize(static_cast<size_t>(raw_at) + raw_size, 0);

    // Take this pointer only after the resizes and the insert, which may move the vector's
    // storage.
    uint8_t* header = out.data() + table_end;
    std::memset(header, 0, SECTION_HEADER_SIZE);
    std::memcpy(header, SECTION_NAME, 8);
    // The virtual size is the exact image length; only the size in the file is rounded up.
    wr32(out, table_end + 8, image_size);
    wr32(out, table_end + 12, va);
    wr32(out, table_end + 16, raw_size);
    wr32(out, table_end + 20, raw_at);
    wr32(out, table_end + 36, SECTION_FLAGS);

    out[coff + 2] = static_cast<uint8_t>((sections + 1) & 0xFF);
    out[coff + 3] = static_cast<uint8_t>((sections + 1) >> 8);
    wr32(out, opt + 8, rd32(out, opt + 8) + raw_size); // size of initialised data
    // The size of the whole loaded image must grow to cover the new section.
    wr32(out, opt + 56, align_up(va + image_size, section_alignment));

    // The address is relative to where the executable is loaded, and the size excludes the
    // padding.
    wr32(out, marker_at + 16, va);
    wr32(out, marker_at + 20, image_size);

    wr32(out, opt + 64, 0);
    // Any edit made after this line would leave the checksum stale.
    wr32(out, opt + 64, pe_checksum(out.data(), out.size(), opt + 64));
    r.ok = true;
    return r;
}

} // namespace kuvix

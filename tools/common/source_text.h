// Pieces shared by the program assembler and disassembler: errors with positions, base64, code pages.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kuvix::tools {

// An error in a source file, at a 1-based line and column.
struct SourceError : std::runtime_error {
    int line, column;
    SourceError(int l, int c, const std::string& message) : std::runtime_error(message), line(l), column(c) {}
};

std::string base64_encode(const uint8_t* data, size_t size);
// False if the text holds anything but base64 characters (spaces are skipped) or has a bad length.
bool base64_decode(const std::string& text, std::vector<uint8_t>& out);

// Converts UTF-8 to a code page ("1252" -> CP1252); false with the offending byte offset if impossible.
bool utf8_to_code_page(const std::string& utf8, uint32_t code_page, std::string& out, size_t& bad_offset);
// Converts one byte of a single-byte code page to UTF-8; false if the code page leaves it undefined.
bool code_page_byte_to_utf8(uint8_t byte, uint32_t code_page, std::string& out);
// False if the system has no converter for this code page.
bool code_page_known(uint32_t code_page);

// The number literal grammar of the source format: -?D+(.D+)?([eE]-?D+)?
bool is_number_literal(const std::string& text);

bool read_file(const std::string& path, std::vector<uint8_t>& out);
// Writes through a temporary file renamed into place, so a failed run leaves nothing half-written.
bool write_file_atomic(const std::string& path, const void* data, size_t size, std::string& error);

} // namespace kuvix::tools

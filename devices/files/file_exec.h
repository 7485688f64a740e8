// The exec functions of the file elements, gathered into one table by file_elements.cpp.
#pragma once

#include <cstdint>

#include "foundation/text.h"

namespace kuvix {

// Round to nearest, ties to even, for magnitudes below 2^51: adding and taking away 1.5 x 2^52 leaves
// the integer in double arithmetic, without the library's rounding call (a per-byte cost here).
inline double file_round(double value) {
    constexpr double SHIFT = 6755399441055744.0;
    return (value + SHIFT) - SHIFT;
}

// A number as an integer operand: round to nearest, ties to even; outside the 32-bit range (and NaN)
// it is -2147483648.
inline int32_t file_integer(double value) {
    if (!(value > -2147483648.5 && value < 2147483647.5)) return INT32_MIN;
    return static_cast<int32_t>(file_round(value));
}

// file_channels_elements (in file_values.cpp)
void exec_read_file_name(TextString* out);
void exec_set_read_file_name();
void exec_write_file_name(TextString* out);
void exec_set_write_file_name();
double exec_read_position();
void exec_set_read_position();
double exec_write_position();
void exec_set_write_position();
double exec_file_size();
void exec_set_file_size();
uint8_t exec_file_error();
void exec_set_file_error();
uint8_t exec_unicode_text();
void exec_set_unicode_text();
double exec_text_length_fixed();
void exec_set_text_length_fixed();

double exec_read_int8();
double exec_read_uint8();
double exec_read_int16();
double exec_read_uint16();
double exec_read_int24();
double exec_read_uint24();
double exec_read_int32();
double exec_read_uint32();
double exec_read_float();
double exec_read_double();
uint8_t exec_read_bool();
void exec_write_int8();
void exec_write_uint8();
void exec_write_int16();
void exec_write_uint16();
void exec_write_int24();
void exec_write_uint24();
void exec_write_int32();
void exec_write_uint32();
void exec_write_float();
void exec_write_double();
void exec_write_bool();

void exec_read_text_zero(TextString* out);
void exec_read_text_line(TextString* out);
void exec_read_text_fixed(TextString* out);
void exec_write_text_zero();
void exec_write_text_line();
void exec_write_text_fixed();

// file_operations.cpp
uint8_t exec_file_create();
void exec_file_create_command();
uint8_t exec_dir_create();
void exec_dir_create_command();
uint8_t exec_file_delete();
void exec_file_delete_command();
uint8_t exec_file_exists();
uint8_t exec_file_copy();
void exec_file_copy_command();
uint8_t exec_file_move();
void exec_file_move_command();
void exec_file_list(TextString* out);
void exec_file_list_all(TextString* out);
bool compile_file_list(int32_t node);

// directories.cpp
void exec_current_dir(TextString* out);
void exec_set_current_dir();
void exec_volume_label(TextString* out);
void exec_set_volume_label();
double exec_volume_serial();
double exec_drive_type();
double exec_disk_size();
double exec_disk_free();

// file_attributes.cpp
uint8_t exec_attr_readonly();
uint8_t exec_attr_hidden();
uint8_t exec_attr_system();
uint8_t exec_attr_directory();
uint8_t exec_attr_archive();
uint8_t exec_attr_temporary();
uint8_t exec_attr_compressed();
uint8_t exec_attr_offline();
void exec_set_attr_readonly();
void exec_set_attr_hidden();
void exec_set_attr_system();
void exec_set_attr_archive();
double exec_file_time_created();
double exec_file_time_accessed();
double exec_file_time_written();
void exec_set_file_time_created();
void exec_set_file_time_accessed();
void exec_set_file_time_written();

// aliases.cpp
void exec_file_alias(TextString* out);
void exec_set_file_alias();

} // namespace kuvix

// The exec functions of the file elements, whose rows sit beside them; declared here for the tests and
// the files bench, which call them directly.
#pragma once
#include "exec/exec.h"

#include <cstdint>

#include "foundation/text.h"

namespace kuvix {

// file_channels_elements (in file_values.cpp)
void exec_read_file_name(const ExecItem* self, TextString* out);
void exec_set_read_file_name(const ExecItem* self);
void exec_write_file_name(const ExecItem* self, TextString* out);
void exec_set_write_file_name(const ExecItem* self);
double exec_read_position(const ExecItem* self);
// An operand outside the 32-bit integer range sets the error flag and leaves the position as it
// was; a negative one becomes 0. The getter has no such limit and reports the 64-bit position as a
// double.
void exec_set_read_position(const ExecItem* self);
double exec_write_position(const ExecItem* self);
void exec_set_write_position(const ExecItem* self);
double exec_file_size(const ExecItem* self);
// Resizes the write channel's file, while exec_file_size measures the read channel's, so both
// channels must name one file for the new size to be read back.
void exec_set_file_size(const ExecItem* self);
uint8_t exec_file_error(const ExecItem* self);
void exec_set_file_error(const ExecItem* self);
uint8_t exec_unicode_text(const ExecItem* self);
// Takes effect from the next text read or write on. Numbers ignore the flag, and bytes already
// written are not converted.
void exec_set_unicode_text(const ExecItem* self);
double exec_text_length_fixed(const ExecItem* self);
void exec_set_text_length_fixed(const ExecItem* self);

// Each number reader moves the read position by its own width, 1 to 8 bytes. Missing bytes count
// as 0, so an int16 read with just the byte 05 left gives 5 and sets the error flag.
double exec_read_int8(const ExecItem* self);
double exec_read_uint8(const ExecItem* self);
double exec_read_int16(const ExecItem* self);
double exec_read_uint16(const ExecItem* self);
double exec_read_int24(const ExecItem* self);
double exec_read_uint24(const ExecItem* self);
double exec_read_int32(const ExecItem* self);
double exec_read_uint32(const ExecItem* self);
double exec_read_float(const ExecItem* self);
double exec_read_double(const ExecItem* self);
uint8_t exec_read_bool(const ExecItem* self);
// The integer writers up to 24 bits clamp to the range of their type: 300 written as int8 is
// stored as 127. The 32-bit ones convert without that clamp.
void exec_write_int8(const ExecItem* self);
void exec_write_uint8(const ExecItem* self);
void exec_write_int16(const ExecItem* self);
void exec_write_uint16(const ExecItem* self);
void exec_write_int24(const ExecItem* self);
void exec_write_uint24(const ExecItem* self);
void exec_write_int32(const ExecItem* self);
void exec_write_uint32(const ExecItem* self);
void exec_write_float(const ExecItem* self);
void exec_write_double(const ExecItem* self);
void exec_write_bool(const ExecItem* self);

void exec_read_text_zero(const ExecItem* self, TextString* out);
void exec_read_text_line(const ExecItem* self, TextString* out);
void exec_read_text_fixed(const ExecItem* self, TextString* out);
void exec_write_text_zero(const ExecItem* self);
void exec_write_text_line(const ExecItem* self);
void exec_write_text_fixed(const ExecItem* self);

// file_operations.cpp
uint8_t exec_file_create(const ExecItem* self);
// The command forms run the same operation as their value forms and drop the result, so a failure
// shows in the error flag alone.
void exec_file_create_command(const ExecItem* self);
uint8_t exec_dir_create(const ExecItem* self);
void exec_dir_create_command(const ExecItem* self);
uint8_t exec_file_delete(const ExecItem* self);
void exec_file_delete_command(const ExecItem* self);
// A missing name gives 0 without setting the error flag, and both channels stay open.
uint8_t exec_file_exists(const ExecItem* self);
// Copy and move take no operands: the names come from the two channels and must be set beforehand.
uint8_t exec_file_copy(const ExecItem* self);
void exec_file_copy_command(const ExecItem* self);
uint8_t exec_file_move(const ExecItem* self);
void exec_file_move_command(const ExecItem* self);
void exec_file_list(const ExecItem* self, TextString* out);
void exec_file_list_all(const ExecItem* self, TextString* out);
// Runs at compile time: it chooses between the two list functions above and returns true for
// either.
bool compile_file_list(int32_t node);

// directories.cpp
void exec_current_dir(const ExecItem* self, TextString* out);
void exec_set_current_dir(const ExecItem* self);
void exec_volume_label(const ExecItem* self, TextString* out);
void exec_set_volume_label(const ExecItem* self);
double exec_volume_serial(const ExecItem* self);
double exec_drive_type(const ExecItem* self);
double exec_disk_size(const ExecItem* self);
double exec_disk_free(const ExecItem* self);

// file_attributes.cpp
uint8_t exec_attr_readonly(const ExecItem* self);
uint8_t exec_attr_hidden(const ExecItem* self);
uint8_t exec_attr_system(const ExecItem* self);
uint8_t exec_attr_directory(const ExecItem* self);
uint8_t exec_attr_archive(const ExecItem* self);
uint8_t exec_attr_temporary(const ExecItem* self);
uint8_t exec_attr_compressed(const ExecItem* self);
uint8_t exec_attr_offline(const ExecItem* self);
void exec_set_attr_readonly(const ExecItem* self);
void exec_set_attr_hidden(const ExecItem* self);
void exec_set_attr_system(const ExecItem* self);
void exec_set_attr_archive(const ExecItem* self);
double exec_file_time_created(const ExecItem* self);
double exec_file_time_accessed(const ExecItem* self);
double exec_file_time_written(const ExecItem* self);
void exec_set_file_time_created(const ExecItem* self);
void exec_set_file_time_accessed(const ExecItem* self);
void exec_set_file_time_written(const ExecItem* self);

// aliases.cpp
void exec_file_alias(const ExecItem* self, TextString* out);
void exec_set_file_alias(const ExecItem* self);

} // namespace kuvix

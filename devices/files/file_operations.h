// Whole files, directories, drives, attributes, file times and the alias file. Each operation that
// fails sets the file error flag; those that touch a channel's file close the channels first.
#pragma once

#include <cstdint>

#include "foundation/text.h"
#include "platform/files.h"

namespace kuvix {

bool file_create(const TextString& name);      // creates or empties, with missing folders
bool dir_create(const TextString& name);       // with all missing parents
bool file_delete(const TextString& name);      // the file, else the empty directory
bool file_exists(const TextString& name);      // a drive "C:", a drive with medium "C:\", or any match
bool file_copy();                              // read file to the write file's name, never overwriting
bool file_move();                              // read file to the write file's name
TextString file_list(const TextString& masks); // masks separated by ";"; each match and CR LF

TextString current_dir();
void set_current_dir(const TextString& name);
TextString volume_label();
void set_volume_label(const TextString& label);
double volume_serial();
double drive_type();
double disk_size();
double disk_free();

// The attribute bit of the read file; setting changes it on the write file.
bool file_attribute(uint32_t bit);
void file_set_attribute(uint32_t bit, bool on);
// Times of the read file as local time values (seconds since 1601); setting changes the write file's.
double file_time(platform::FileTime which);
void file_set_time(platform::FileTime which, double value);
// Time values and the system's time stamps (100 ns units): rounded to nearest, negative gives 0.
uint64_t time_value_to_stamp(double value);
inline double time_stamp_to_value(uint64_t stamp) {
    return static_cast<double>(stamp) / 10000000.0;
}

// The display name of the read file from the alias file of its folder (default: the name without its
// extension); setting writes the write file's alias for the current language (empty: removes it).
TextString file_alias();
void file_set_alias(const TextString& alias);

} // namespace kuvix

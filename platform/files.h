// Files, directories, drives, volumes and initialisation files, in the system's 8-bit file-name
// characters. Every call reports failure by its result and never stops the caller.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace kuvix::platform {

using FileHandle = void*; // nullptr: no file

// An existing file opened for reading (others may read and write it).
FileHandle file_open_read(const char* name);
// A file opened for writing, created when missing and never truncated (others may read it).
FileHandle file_open_write(const char* name);
bool file_close(FileHandle file);
// Up to count bytes at offset; the number read (0 at the end of the file), -1 on failure.
int32_t file_read_at(FileHandle file, int64_t offset, void* target, int32_t count);
// count bytes at offset; the number written, -1 when seeking or writing fails.
int32_t file_write_at(FileHandle file, int64_t offset, const void* source, int32_t count);
// -1 on failure.
int64_t file_size(FileHandle file);
// Truncates or extends the file to size bytes.
bool file_set_size(FileHandle file, int64_t size);

// File times: 100-nanosecond units since 1 January 1601, universal time.
enum class FileTime : uint8_t { CREATED, ACCESSED, WRITTEN };
struct FileTimes {
    uint64_t created, accessed, written;
};
bool file_times(const char* name, FileTimes& out);
bool file_set_time(FileHandle file, FileTime which, uint64_t stamp);
bool time_utc_to_local(uint64_t utc, uint64_t& local);
bool time_local_to_utc(uint64_t local, uint64_t& utc);

// Attribute bits as the system stores them; FILE_NO_ATTRIBUTES when the name cannot be found.
constexpr uint32_t FILE_NO_ATTRIBUTES = 0xFFFFFFFFu;
constexpr uint32_t ATTRIBUTE_DIRECTORY = 16;
constexpr uint32_t ATTRIBUTE_COMPRESSED = 2048;
uint32_t file_attributes(const char* name);
bool file_set_attributes(const char* name, uint32_t attributes);

// Creates the file with read and write access, replacing (emptying) an existing one, and closes it.
bool file_create_empty(const char* name);
bool file_remove(const char* name);
// Creates a new empty file of its own in the user's temporary folder; its name in target (false when
// none can be made or the name does not fit capacity).
bool file_create_temporary(char* target, int capacity);
bool file_copy_new(const char* from, const char* to); // fails when to exists
bool file_rename(const char* from, const char* to);
bool directory_create(const char* name);
bool directory_remove(const char* name);
bool set_current_directory(const char* name);

// Calls found(name, context) for every file or directory matching mask (wildcards * and ?), in the
// order the system reports them; names are without their folder. False when nothing matches.
using FoundFn = void (*)(const char* name, void* context);
bool find_files(const char* mask, FoundFn found, void* context);

// Bit n set: drive letter 'A' + n is present.
uint32_t logical_drives();
// Volume of a root such as "C:\" (nullptr: the current drive): its label (zero-terminated, at most
// label_capacity - 1 characters) and serial number.
bool volume_information(const char* root, char* label, int label_capacity, uint32_t& serial);
bool set_volume_label(const char* label); // of the current drive
uint32_t drive_type();                    // of the current drive: 0 unknown ... 6 RAM disk
// The 64-bit free-space query of newer systems: whether this system has it, and the query itself
// (false when it fails or is absent).
bool has_disk_space_ex();
bool disk_space_ex(uint64_t& total, uint64_t& free);
bool disk_space(uint32_t& sectors_per_cluster, uint32_t& bytes_per_sector, uint32_t& free_clusters,
                uint32_t& total_clusters);

// The full path of name; the length written (without terminator), 0 on failure or when it does not fit.
int full_path_name(const char* name, char* target, int capacity);

// Initialisation files: a value of key in section (at most capacity - 1 characters, zero-terminated);
// the length, 0 when absent. Writing a null value deletes the key. A section, key or value of
// PROFILE_STRING_LIMIT characters or more is refused (nothing read, false) before the system sees it.
constexpr int PROFILE_STRING_LIMIT = 32767;
inline bool profile_strings_fit(std::initializer_list<const char*> strings) {
    for (const char* s : strings)
        if (s != nullptr && std::strlen(s) >= size_t(PROFILE_STRING_LIMIT)) return false;
    return true;
}
int profile_read(const char* file, const char* section, const char* key, char* target, int capacity);
bool profile_write(const char* file, const char* section, const char* key, const char* value);

// Two open files are one and the same file (on its volume), however they were named.
bool file_same(FileHandle a, FileHandle b);

// The system's default language id.
uint16_t system_default_language();

} // namespace kuvix::platform

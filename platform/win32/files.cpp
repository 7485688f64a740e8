/*
 * Wraps the Win32 calls for files, file times, folders, drives and profile files, using their ANSI
 * forms for names. Opened files travel as opaque handles in which null means failure, and reads
 * and writes name their own offset, so callers keep no file position. File times travel as 64-bit
 * stamps that convert to and from FILETIME without loss. Several drive queries take no drive and
 * work on the current one, so set_current_directory decides what they report.
 */
#include "platform/files.h"
#include "platform/system.h"

#include <cstring>
#include <windows.h>

namespace kuvix::platform {

namespace {

HANDLE handle_of(FileHandle file) {
    return static_cast<HANDLE>(file);
}

// CreateFile reports failure with INVALID_HANDLE_VALUE, which is not null; mapping it here lets
// callers test for null.
FileHandle from_handle(HANDLE h) {
    return h == INVALID_HANDLE_VALUE ? nullptr : static_cast<FileHandle>(h);
}

// Splits the offset for the call: 0x100000010 becomes high 1 and low 0x10.
bool seek(HANDLE h, int64_t offset) {
    LONG high = static_cast<LONG>(offset >> 32);
    DWORD low = SetFilePointer(h, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
    // 0xFFFFFFFF is also the low half of a valid position, so the error code has to confirm a
    // failure.
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

// High half above low half, so stamps compare and subtract as plain numbers; filetime_of is the
// inverse.
uint64_t stamp_of(const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME filetime_of(uint64_t stamp) {
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(stamp);
    t.dwHighDateTime = static_cast<DWORD>(stamp >> 32);
    return t;
}

} // namespace

FileHandle file_open_read(const char* name) {
    // Sharing for writing is needed to open a file that is already held open by file_open_write.
    return from_handle(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Creates a missing file but keeps the content of an existing one; file_set_size shortens it. The
// handle has no read access, so file_read_at fails on it.
FileHandle file_open_write(const char* name) {
    return from_handle(CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool file_close(FileHandle file) {
    return CloseHandle(handle_of(file)) != 0;
}

// Returns the bytes read, which is fewer than count near the end of the file and 0 at the end; -1
// means an error. The seek moves the handle's shared position, so threads using one handle must
// take turns.
int32_t file_read_at(FileHandle file, int64_t offset, void* target, int32_t count) {
    HANDLE h = handle_of(file);
    if (!seek(h, offset)) return -1;
    DWORD read = 0;
    if (!ReadFile(h, target, static_cast<DWORD>(count), &read, nullptr)) return -1;
    return static_cast<int32_t>(read);
}

// An offset beyond the end makes the file grow. Compare the result with count to notice a partial
// write.
int32_t file_write_at(FileHandle file, int64_t offset, const void* source, int32_t count) {
    HANDLE h = handle_of(file);
    if (!seek(h, offset)) return -1;
    DWORD written = 0;
    if (!WriteFile(h, source, static_cast<DWORD>(count), &written, nullptr)) return -1;
    return static_cast<int32_t>(written);
}

int64_t file_size(FileHandle file) {
    DWORD high = 0;
    DWORD low = GetFileSize(handle_of(file), &high);
    // A file of 4294967295 bytes has this very low half, so the error code decides here as well.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

bool file_set_size(FileHandle file, int64_t size) {
    HANDLE h = handle_of(file);
    // SetEndOfFile cuts or extends at the current position, hence the seek first.
    return seek(h, size) && SetEndOfFile(h) != 0;
}

bool file_times(const char* name, FileTimes& out) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) return false;
    out.created = stamp_of(data.ftCreationTime);
    out.accessed = stamp_of(data.ftLastAccessTime);
    out.written = stamp_of(data.ftLastWriteTime);
    return true;
}

bool file_set_time(FileHandle file, FileTime which, uint64_t stamp) {
    FILETIME t = filetime_of(stamp);
    // A null pointer leaves that time as it is, so one call changes just the chosen one.
    return SetFileTime(handle_of(file), which == FileTime::CREATED ? &t : nullptr,
                       which == FileTime::ACCESSED ? &t : nullptr,
                       which == FileTime::WRITTEN ? &t : nullptr) != 0;
}

// The shift uses the current daylight saving setting, not the one in force at the stamp's date: a
// winter stamp converted in summer gets the summer offset. time_local_to_utc works the same way.
bool time_utc_to_local(uint64_t utc, uint64_t& local) {
    FILETIME in = filetime_of(utc), out;
    if (!FileTimeToLocalFileTime(&in, &out)) return false;
    local = stamp_of(out);
    return true;
}

bool time_local_to_utc(uint64_t local, uint64_t& utc) {
    FILETIME in = filetime_of(local), out;
    if (!LocalFileTimeToFileTime(&in, &out)) return false;
    utc = stamp_of(out);
    return true;
}

// Failure shows as INVALID_FILE_ATTRIBUTES, with every bit set, so test for it before testing
// single bits.
uint32_t file_attributes(const char* name) {
    return GetFileAttributesA(name);
}

bool file_set_attributes(const char* name, uint32_t attributes) {
    return SetFileAttributesA(name, attributes) != 0;
}

bool file_create_empty(const char* name) {
    // CREATE_ALWAYS empties a file that already exists.
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool file_remove(const char* name) {
    return DeleteFileA(name) != 0;
}
bool file_create_temporary(char* target, int capacity) {
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof folder, folder);
    // A result above MAX_PATH is the size needed, not a length. With 0 as its number,
    // GetTempFileNameA picks a free name and creates the file, which the caller must later remove.
    if (n == 0 || n > MAX_PATH || GetTempFileNameA(folder, "kvx", 0, name) == 0) return false;
    size_t length = std::strlen(name);
    if (length + 1 > static_cast<size_t>(capacity)) {
        // The file exists by now; without this it would stay behind under a name the caller never
        // learns.
        DeleteFileA(name);
        return false;
    }
    std::memcpy(target, name, length + 1);
    return true;
}
bool file_copy_new(const char* from, const char* to) {
    // TRUE makes the copy fail when the target exists, so nothing is overwritten.
    return CopyFileA(from, to, TRUE) != 0;
}
bool file_rename(const char* from, const char* to) {
    // Fails when the new name is already taken.
    return MoveFileA(from, to) != 0;
}
bool directory_create(const char* name) {
    return CreateDirectoryA(name, nullptr) != 0;
}
bool directory_remove(const char* name) {
    // Works on an empty folder only.
    return RemoveDirectoryA(name) != 0;
}
bool set_current_directory(const char* name) {
    return SetCurrentDirectoryA(name) != 0;
}

// False also when nothing matches. Folders are reported too, including "." and ".." where the mask
// covers them.
bool find_files(const char* mask, FoundFn found, void* context) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(mask, &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        // The name comes without its folder, and its buffer is reused for the next match, so the
        // callback must copy what it keeps.
        found(data.cFileName, context);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    return true;
}

uint32_t logical_drives() {
    // Bit 0 is drive A, bit 2 drive C; 0 means failure.
    return GetLogicalDrives();
}

bool volume_information(const char* root, char* label, int label_capacity, uint32_t& serial) {
    DWORD s = 0, max_component = 0, flags = 0;
    // No error box for a drive without a medium.
    UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    BOOL ok = GetVolumeInformationA(root, label, static_cast<DWORD>(label_capacity), &s, &max_component,
                                    &flags, nullptr, 0);
    // The mode applies to the whole process, so it is restored before the result is looked at.
    SetErrorMode(old_mode);
    if (!ok) return false;
    serial = s;
    return true;
}

bool set_volume_label(const char* label) {
    // A null root means the current folder's drive, as it does in drive_type.
    return SetVolumeLabelA(nullptr, label) != 0;
}

uint32_t drive_type() {
    return GetDriveTypeA(nullptr);
}

namespace {

using DiskSpaceQuery = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

// Looked up once: systems before the NT line's and the later 9x builds do not have it.
DiskSpaceQuery disk_space_query() {
    static DiskSpaceQuery query = [] {
        OsVersion os = platform::os_version();
        // NT-based systems pass at once. Others need a negative version_word and a build above
        // 1000: build 950 gets null, 1111 goes on to the lookup.
        if (!os.nt_based && !(os.version_word < 0 && os.build > 1000)) return DiskSpaceQuery(nullptr);
        return reinterpret_cast<DiskSpaceQuery>(
            platform::load_optional("KERNEL32.DLL", "GetDiskFreeSpaceExA"));
    }();
    return query;
}

} // namespace

bool has_disk_space_ex() {
    return disk_space_query() != nullptr;
}

bool disk_space_ex(uint64_t& total, uint64_t& free) {
    DiskSpaceQuery query = disk_space_query();
    ULARGE_INTEGER available, all, all_free;
    if (query == nullptr || !query(nullptr, &available, &all, &all_free)) return false;
    total = all.QuadPart;
    // Reports what the calling user may use, which a quota can make smaller than all_free.
    free = available.QuadPart;
    return true;
}

// Free bytes are the product of the first three values: 8 * 512 * 1000 = 4096000. Multiply in 64
// bits, as large disks exceed 32.
bool disk_space(uint32_t& sectors_per_cluster, uint32_t& bytes_per_sector, uint32_t& free_clusters,
                uint32_t& total_clusters) {
    DWORD spc = 0, bps = 0, fc = 0, tc = 0;
    if (!GetDiskFreeSpaceA(nullptr, &spc, &bps, &fc, &tc)) return false;
    sectors_per_cluster = spc;
    bytes_per_sector = bps;
    free_clusters = fc;
    total_clusters = tc;
    return true;
}

int full_path_name(const char* name, char* target, int capacity) {
    DWORD n = GetFullPathNameA(name, static_cast<DWORD>(capacity), target, nullptr);
    // When the buffer is too small, the call returns the size it needs and the target is not
    // usable; that gives 0 like other failures.
    if (n == 0 || n >= static_cast<DWORD>(capacity)) return 0;
    return static_cast<int>(n);
}

int profile_read(const char* file, const char* section, const char* key, char* target, int capacity) {
    if (capacity <= 0) return 0;
    // Leaves an empty string even when the length check below turns the call away.
    target[0] = 0;
    if (!profile_strings_fit({file, section, key})) return 0;
    return static_cast<int>(
        GetPrivateProfileStringA(section, key, "", target, static_cast<DWORD>(capacity), file));
}

bool profile_write(const char* file, const char* section, const char* key, const char* value) {
    // Longer strings crash the call under some systems instead of failing.
    if (!profile_strings_fit({file, section, key, value})) return false;
    return WritePrivateProfileStringA(section, key, value, file) != 0;
}

// Compares volume serial and file index, so two different paths or hard links to one file match.
// Both files must be open.
bool file_same(FileHandle a, FileHandle b) {
    BY_HANDLE_FILE_INFORMATION x, y;
    if (!GetFileInformationByHandle(handle_of(a), &x) || !GetFileInformationByHandle(handle_of(b), &y))
        return false;
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

uint16_t system_default_language() {
    return GetSystemDefaultLangID();
}

} // namespace kuvix::platform

// Host version over POSIX, so that the file logic above it runs natively in unit tests. Backslashes in
// names are read as slashes; there are no drives (the current drive counts as a fixed disk), the
// attributes are the directory, read-only and archive bits, and local time is universal time.
#include "platform/files.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace kuvix::platform {

namespace {

std::string host_path(const char* name) {
    std::string s(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

int fd_of(FileHandle file) {
    return static_cast<int>(reinterpret_cast<intptr_t>(file)) - 1;
}
FileHandle from_fd(int fd) {
    return fd < 0 ? nullptr : reinterpret_cast<FileHandle>(static_cast<intptr_t>(fd) + 1);
}

// Seconds between 1601 and 1970.
constexpr uint64_t EPOCH_1601 = 11644473600ull;

uint64_t stamp_of(const timespec& t) {
    return (static_cast<uint64_t>(t.tv_sec) + EPOCH_1601) * 10000000ull +
           static_cast<uint64_t>(t.tv_nsec) / 100;
}

timespec timespec_of(uint64_t stamp) {
    timespec t;
    uint64_t seconds = stamp / 10000000ull;
    t.tv_sec = static_cast<time_t>(seconds) - static_cast<time_t>(EPOCH_1601);
    t.tv_nsec = static_cast<long>(stamp % 10000000ull) * 100;
    return t;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return lines;
    std::string line;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    std::fclose(f);
    return lines;
}

bool is_section(const std::string& line, std::string& name) {
    std::string t = trimmed(line);
    if (t.size() < 2 || t.front() != '[') return false;
    size_t end = t.find(']');
    if (end == std::string::npos) return false;
    name = trimmed(t.substr(1, end - 1));
    return true;
}

bool is_key(const std::string& line, const std::string& key, std::string* value) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || lower(trimmed(line.substr(0, eq))) != lower(key)) return false;
    if (value) *value = trimmed(line.substr(eq + 1));
    return true;
}

} // namespace

FileHandle file_open_read(const char* name) {
    return from_fd(open(host_path(name).c_str(), O_RDONLY));
}

FileHandle file_open_write(const char* name) {
    return from_fd(open(host_path(name).c_str(), O_WRONLY | O_CREAT, 0644));
}

bool file_close(FileHandle file) {
    return close(fd_of(file)) == 0;
}

int32_t file_read_at(FileHandle file, int64_t offset, void* target, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd_of(file), static_cast<char*>(target) + done, static_cast<size_t>(count - done),
                          static_cast<off_t>(offset + done));
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t file_write_at(FileHandle file, int64_t offset, const void* source, int32_t count) {
    ssize_t n = pwrite(fd_of(file), source, static_cast<size_t>(count), static_cast<off_t>(offset));
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

int64_t file_size(FileHandle file) {
    struct stat st;
    if (fstat(fd_of(file), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool file_set_size(FileHandle file, int64_t size) {
    return ftruncate(fd_of(file), static_cast<off_t>(size)) == 0;
}

bool file_times(const char* name, FileTimes& out) {
    struct stat st;
    if (stat(host_path(name).c_str(), &st) != 0) return false;
    out.created = stamp_of(st.st_ctim);
    out.accessed = stamp_of(st.st_atim);
    out.written = stamp_of(st.st_mtim);
    return true;
}

bool file_set_time(FileHandle file, FileTime which, uint64_t stamp) {
    timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (which == FileTime::ACCESSED)
        times[0] = timespec_of(stamp);
    else if (which == FileTime::WRITTEN)
        times[1] = timespec_of(stamp);
    else
        return true; // no creation time to set here
    return futimens(fd_of(file), times) == 0;
}

bool time_utc_to_local(uint64_t utc, uint64_t& local) {
    local = utc;
    return true;
}

bool time_local_to_utc(uint64_t local, uint64_t& utc) {
    utc = local;
    return true;
}

uint32_t file_attributes(const char* name) {
    std::string path = host_path(name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return FILE_NO_ATTRIBUTES;
    uint32_t a = S_ISDIR(st.st_mode) ? ATTRIBUTE_DIRECTORY : 32;
    if ((st.st_mode & S_IWUSR) == 0) a |= 1;
    return a;
}

bool file_set_attributes(const char* name, uint32_t attributes) {
    std::string path = host_path(name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & 1) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    return chmod(path.c_str(), mode) == 0;
}

bool file_create_empty(const char* name) {
    int fd = open(host_path(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool file_create_temporary(char* target, int capacity) {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/kvxXXXXXX";
    if (pattern.size() + 1 > static_cast<size_t>(capacity)) return false;
    int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    close(fd);
    std::memcpy(target, pattern.c_str(), pattern.size() + 1);
    return true;
}

bool file_remove(const char* name) {
    std::string path = host_path(name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return unlink(path.c_str()) == 0;
}

bool file_copy_new(const char* from, const char* to) {
    int in = open(host_path(from).c_str(), O_RDONLY);
    if (in < 0) return false;
    int out = open(host_path(to).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (write(out, buffer, static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    close(in);
    close(out);
    return ok;
}

bool file_rename(const char* from, const char* to) {
    std::string target = host_path(to);
    struct stat st;
    if (stat(target.c_str(), &st) == 0) return false; // never replaces, as the system's move
    return rename(host_path(from).c_str(), target.c_str()) == 0;
}

bool directory_create(const char* name) {
    return mkdir(host_path(name).c_str(), 0755) == 0;
}
bool directory_remove(const char* name) {
    return rmdir(host_path(name).c_str()) == 0;
}
bool set_current_directory(const char* name) {
    return chdir(host_path(name).c_str()) == 0;
}

bool find_files(const char* mask, FoundFn found, void* context) {
    std::string path = host_path(mask);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (pattern == "*.*") pattern = "*";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (fnmatch(pattern.c_str(), e->d_name, 0) == 0) names.push_back(e->d_name);
    closedir(dir);
    for (const std::string& n : names) found(n.c_str(), context);
    return !names.empty();
}

uint32_t logical_drives() {
    return 1u << 2;
} // C

bool volume_information(const char* root, char* label, int label_capacity, uint32_t& serial) {
    if (root != nullptr && std::strcmp(root, "C:\\") != 0) return false;
    struct statvfs st;
    if (statvfs(".", &st) != 0) return false;
    if (label_capacity > 0) label[0] = 0;
    serial = static_cast<uint32_t>(st.f_fsid);
    return true;
}

bool set_volume_label(const char*) {
    return false;
}

uint32_t drive_type() {
    return 3;
}

bool has_disk_space_ex() {
    return true;
}

bool disk_space_ex(uint64_t& total, uint64_t& free) {
    struct statvfs st;
    if (statvfs(".", &st) != 0) return false;
    total = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    free = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    return true;
}

bool disk_space(uint32_t& sectors_per_cluster, uint32_t& bytes_per_sector, uint32_t& free_clusters,
                uint32_t& total_clusters) {
    struct statvfs st;
    if (statvfs(".", &st) != 0) return false;
    sectors_per_cluster = 1;
    bytes_per_sector = static_cast<uint32_t>(st.f_frsize);
    free_clusters = static_cast<uint32_t>(st.f_bavail);
    total_clusters = static_cast<uint32_t>(st.f_blocks);
    return true;
}

int full_path_name(const char* name, char* target, int capacity) {
    std::string path = host_path(name);
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return 0;
        path = std::string(cwd) + "/" + path;
    }
    if (static_cast<int>(path.size()) >= capacity) return 0;
    std::memcpy(target, path.c_str(), path.size() + 1);
    return static_cast<int>(path.size());
}

int profile_read(const char* file, const char* section, const char* key, char* target, int capacity) {
    if (capacity <= 0) return 0;
    target[0] = 0;
    if (!profile_strings_fit({file, section, key})) return 0;
    std::string current;
    bool inside = false;
    for (const std::string& line : read_lines(host_path(file))) {
        if (is_section(line, current)) {
            inside = lower(current) == lower(section);
            continue;
        }
        std::string value;
        if (inside && is_key(line, key, &value)) {
            int n =
                static_cast<int>(value.size()) < capacity - 1 ? static_cast<int>(value.size()) : capacity - 1;
            std::memcpy(target, value.data(), static_cast<size_t>(n));
            target[n] = 0;
            return n;
        }
    }
    return 0;
}

bool profile_write(const char* file, const char* section, const char* key, const char* value) {
    if (!profile_strings_fit({file, section, key, value})) return false;
    std::string path = host_path(file);
    std::vector<std::string> lines = read_lines(path);
    std::string current;
    bool inside = false, found_section = false, done = false;
    size_t insert_at = lines.size();
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (is_section(lines[i], current)) {
            if (inside) insert_at = i;
            inside = lower(current) == lower(section);
            if (inside) found_section = true;
            continue;
        }
        if (inside && is_key(lines[i], key, nullptr)) {
            if (value)
                lines[i] = std::string(key) + "=" + value;
            else
                lines.erase(lines.begin() + static_cast<ptrdiff_t>(i));
            done = true;
        }
    }
    if (!done && value) {
        if (!found_section) {
            lines.push_back("[" + std::string(section) + "]");
            insert_at = lines.size();
        } else if (inside) {
            insert_at = lines.size();
        }
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(insert_at), std::string(key) + "=" + value);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    for (const std::string& line : lines) std::fprintf(f, "%s\r\n", line.c_str());
    return std::fclose(f) == 0;
}

bool file_same(FileHandle a, FileHandle b) {
    struct stat x, y;
    if (fstat(fd_of(a), &x) != 0 || fstat(fd_of(b), &y) != 0) return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

uint16_t system_default_language() {
    return 0x0409;
}

} // namespace kuvix::platform

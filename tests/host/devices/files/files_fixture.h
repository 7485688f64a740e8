// A temporary folder per test and the file state at its start values. Names handed to the file code use
// backslashes, as programs write them (the host platform reads them as slashes).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "devices/files/file_channels.h"
#include "foundation/memory.h"

namespace kuvix::test {

inline std::string str(const TextString& t) {
    return std::string(t.chars(), static_cast<size_t>(t.length()));
}
inline TextString txt(const std::string& s) {
    return text_from_chars(s.data(), static_cast<ptrdiff_t>(s.size()));
}

class FilesTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;

    void SetUp() override {
        ASSERT_TRUE(memory_init());
        char pattern[] = "/tmp/kuvix-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        files_reset();
    }
    void TearDown() override {
        files_reset();
        std::error_code ignored;
        std::filesystem::permissions(dir, std::filesystem::perms::all, ignored);
        std::filesystem::remove_all(dir, ignored);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    // The name as a program gives it: with backslashes.
    TextString name(const std::string& relative) const {
        std::string s = path(relative);
        for (char& c : s)
            if (c == '/') c = '\\';
        return txt(s);
    }
    void put(const std::string& relative, const std::string& bytes) const {
        std::ofstream(path(relative), std::ios::binary) << bytes;
    }
    std::string get(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& relative) const { return std::filesystem::exists(path(relative)); }
    void read_from(const std::string& relative) const { files_set_read_name(name(relative)); }
    void write_to(const std::string& relative) const { files_set_write_name(name(relative)); }
};

} // namespace kuvix::test

// kuvix-build: one step from a source file to the executable that kuvix-asm and kuvix-join would make.
#include "image/image_writer.h"
#include "tests/host/tools/join/small_runtime.h"
#include "tools/common/assembler.h"
#include "tools/common/source_text.h"
#include "tools/join/pe_join.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kuvix;

namespace {

const char* const SOURCE =
    "number answer = 0\nfunction main\n  do\n    @answer (* 6 7)\n    return_code @answer\n";

struct Folder {
    std::string path;
    Folder() {
        // mkdtemp writes the final name over the six X characters, so the template must be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/kuvix-build-test-XXXXXX";
        const char* d = mkdtemp(tmpl);
        path = d ? d : "/tmp";
    }
    ~Folder() { std::system(("rm -rf " + path).c_str()); }
    std::string file(const std::string& name, const std::string& text) const {
        // Binary mode keeps the bytes of an executable unchanged. The temporary stream is closed
        // at the end of this statement, so the file is written out before a command gets its path.
        std::ofstream(path + "/" + name, std::ios::binary) << text;
        return path + "/" + name;
    }
};

std::vector<uint8_t> bytes_of(const std::string& path) {
    std::vector<uint8_t> b;
    tools::read_file(path, b);
    return b;
}

// What kuvix-asm and kuvix-join make of SOURCE with this run-time.
std::vector<uint8_t> expected(const std::vector<uint8_t>& runtime) {
    // Goes through the library calls in this process, so the tool's output is compared with the
    // separate steps. The check below is an EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    JoinResult r = join_image(runtime, write_image(tools::assemble(SOURCE, ".")));
    EXPECT_TRUE(r.ok) << r.error;
    return r.executable;
}

// The exit status of a command.
int run(const std::string& command) {
    int status = std::system((command + " 2> /dev/null").c_str());
    // A status lies between 0 and 255, so -1 for a shell that did not exit normally cannot be
    // mistaken for one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Build, SourceToExecutableInOneStep) {
    Folder dir;
    std::vector<uint8_t> runtime = small_runtime();
    std::string rt = dir.file("rt.exe", std::string(runtime.begin(), runtime.end()));
    std::string src = dir.file("prog.kvs", SOURCE);
    // The output takes the source's name by default, or the one given.
    ASSERT_EQ(run(std::string(KUVIX_BUILD) + " " + src + " --runtime " + rt), 0);
    EXPECT_EQ(bytes_of(dir.path + "/prog.exe"), expected(runtime));
    ASSERT_EQ(run(std::string(KUVIX_BUILD) + " " + src + " -o " + dir.path + "/other.exe --runtime " + rt),
              0);
    EXPECT_EQ(bytes_of(dir.path + "/other.exe"), expected(runtime));
}

// The tool is copied next to a kuvix.exe and started without --runtime, so it has to find the
// run-time in its own folder.
TEST(Build, TakesTheRunTimeBesideItself) {
    Folder dir;
    std::vector<uint8_t> runtime = small_runtime();
    dir.file("kuvix.exe", std::string(runtime.begin(), runtime.end()));
    std::vector<uint8_t> tool = bytes_of(KUVIX_BUILD);
    std::string copy = dir.file("kuvix-build", std::string(tool.begin(), tool.end()));
    // A file written through a stream gets no execute permission, and without it the shell could
    // not start the copy.
    chmod(copy.c_str(), 0755);
    std::string src = dir.file("prog.kvs", SOURCE);
    ASSERT_EQ(run(copy + " " + src), 0);
    EXPECT_EQ(bytes_of(dir.path + "/prog.exe"), expected(runtime));
}

TEST(Build, AShapeErrorOrABadRunTimeLeavesNoExecutable) {
    Folder dir;
    std::vector<uint8_t> runtime = small_runtime();
    std::string rt = dir.file("rt.exe", std::string(runtime.begin(), runtime.end()));
    // The command under repeat stands in no slot, which is a shape error; the break outside a loop
    // in the next source is only a warning.
    std::string bad = dir.file("bad.kvs", "function main\n  do\n    repeat 10\n      return_code 1\n");
    std::string warn = dir.file("warn.kvs", "function main\n  do\n    break\n");
    std::string src = dir.file("prog.kvs", SOURCE);
    std::string not_runtime = dir.file("text.exe", "not a program");
    struct stat st;
    EXPECT_NE(run(std::string(KUVIX_BUILD) + " " + bad + " --runtime " + rt), 0);
    // A result other than 0 from stat shows that no such file was left behind; the contents of st
    // are not used.
    EXPECT_NE(stat((dir.path + "/bad.exe").c_str(), &st), 0);
    EXPECT_NE(run(std::string(KUVIX_BUILD) + " -Werror " + warn + " --runtime " + rt), 0);
    EXPECT_NE(stat((dir.path + "/warn.exe").c_str(), &st), 0);
    // The same source builds once -Werror is gone. This run must come after the check that
    // warn.exe is absent, because it succeeds.
    EXPECT_EQ(run(std::string(KUVIX_BUILD) + " " + warn + " --runtime " + rt), 0);
    EXPECT_NE(run(std::string(KUVIX_BUILD) + " " + src + " --runtime " + not_runtime), 0);
    EXPECT_NE(stat((dir.path + "/prog.exe").c_str(), &st), 0);
    // An unknown option has its own status, exactly 2, while the failures above are only required
    // to differ from 0.
    EXPECT_EQ(run(std::string(KUVIX_BUILD) + " " + src + " --bogus"), 2);
}

} // namespace

// The console's conversions and reads over the host's buffered console, and the fallbacks of starting
// a command line over a scripted process runner.
#include <filesystem>
#include <unistd.h>

#include "devices/files/file_channels.h"
#include "devices/system/console.h"
#include "executor/runtime_state.h"
#include "platform/host_console.h"
#include "system_fixture.h"

namespace kuvix::test {
namespace {

using platform::host_console;

// Each test starts from a reset, buffered host console with the error flag clear. The console is
// shut down before the host is reset, so closing it still acts on the state that the test used.
class ConsoleTest : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        platform::host_console_reset();
        host_console().buffered = true;
        g_files.error = false;
    }
    void TearDown() override {
        console_shutdown();
        platform::host_console_reset();
        SystemTest::TearDown();
    }
};

TEST_F(ConsoleTest, TextsGoToTheOemCodePageAndBack) {
    struct Case {
        std::string ansi, oem;
    } cases[] = {
        {"Caf\xE9\r\n", "Caf\x82\r\n"},
        {"", ""},
        {"\x80 1", "? 1"}, // the euro sign is not in the console's code page
        {"\xC4\xD6\xDC\xDF", "\x8E\x99\x9A\xE1"},
    };
    for (const Case& c : cases) {
        // The length is taken from the whole string, so the empty row also checks that an empty
        // text converts to an empty text.
        EXPECT_EQ(str(text_to_oem(txt(c.ansi))), c.oem) << c.ansi;
        // A "?" in the expected text marks a character lost on the way out: "\x80 1" becomes "?
        // 1", from which the euro sign cannot be recovered. Only the rows without such a loss are
        // converted back.
        if (c.oem.find('?') == std::string::npos) {
            EXPECT_EQ(str(text_from_oem(c.oem.data(), static_cast<int32_t>(c.oem.size()))), c.ansi) << c.ansi;
        }
    }
}

TEST_F(ConsoleTest, OffWritesNothingAndReadsEmptyWithoutTakingInput) {
    host_console().input = "abc\r\n";
    // The console has not been switched on here. Neither the write nor the read may open it as a
    // side effect, and the waiting input must stay for a later read.
    console_put(txt("x"), false);
    EXPECT_EQ(str(console_get()), "");
    EXPECT_EQ(host_console().input, "abc\r\n");
    EXPECT_EQ(host_console().output, "");
    EXPECT_EQ(host_console().opens, 0);
}

TEST_F(ConsoleTest, WritesAddNoLineEndAndErrorsGoToTheirOwnHandle) {
    console_switch(true);
    console_switch(true); // already on: nothing
    EXPECT_EQ(host_console().opens, 1);
    // Two writes in a row show that nothing is put between them: the output is "Caf\x82!", with
    // \xE9 converted to \x82. The error text ends its line only because it brings its own "\r\n".
    console_put(txt("Caf\xE9"), false);
    console_put(txt("!"), false);
    console_put(txt("bad\r\n"), true);
    EXPECT_EQ(host_console().output, "Caf\x82!");
    EXPECT_EQ(host_console().error, "bad\r\n");
    console_switch(false);
    // A write after switching off is dropped, not kept for later, so the output still ends at "!".
    console_put(txt("late"), false);
    EXPECT_EQ(host_console().output, "Caf\x82!");
    EXPECT_EQ(host_console().closes, 1);
}

TEST_F(ConsoleTest, AReadTakesOneReadAndDropsOnlyTrailingLineEnds) {
    console_switch(true);
    // All the input fits one read. The line ends are stripped from the back until "b" is met, so
    // the "\r" between "a" and "b" stays.
    host_console().input = "a\rb\n\r\n\r\n";
    EXPECT_EQ(str(console_get()), "a\rb");
    host_console().input = "\x82t\n";
    EXPECT_EQ(str(console_get()), "\xE9t");
    // What goes past the limit is not lost: the first read gives CONSOLE_READ_LIMIT characters and
    // the next one the remaining five.
    host_console().input = std::string(CONSOLE_READ_LIMIT + 5, 'q');
    EXPECT_EQ(console_get().length(), CONSOLE_READ_LIMIT);
    EXPECT_EQ(str(console_get()), "qqqqq");
    EXPECT_EQ(str(console_get()), ""); // nothing left
}

TEST_F(ConsoleTest, CommandLinesThatNoProgramRunsFallBack) {
    // The directory is filled only for DIRECTORY, trimmed of blanks: "cd \\games " gives
    // "\\games". A blank, a dot or a backslash may follow "cd", in upper or lower case, but
    // "cdrom" is another word and "cd" alone names no folder, so both go to the interpreter. "d:"
    // is a drive only when nothing follows it, as "d:x" shows.
    struct Case {
        std::string line;
        CommandFallback kind;
        std::string directory;
    } cases[] = {
        {"d:", CommandFallback::DRIVE, ""},
        {"cd \\games ", CommandFallback::DIRECTORY, "\\games"},
        {"CD..", CommandFallback::DIRECTORY, ".."},
        {"Cd\\", CommandFallback::DIRECTORY, "\\"},
        {"cd\tx", CommandFallback::DIRECTORY, "x"},
        {"cdrom", CommandFallback::INTERPRETER, ""},
        {"cd", CommandFallback::INTERPRETER, ""},
        {"d:x", CommandFallback::INTERPRETER, ""},
        {"echo hi> o.txt", CommandFallback::INTERPRETER, ""},
    };
    for (const Case& c : cases) {
        // A new text for each row, so that a directory found by one row cannot satisfy the next.
        TextString directory;
        EXPECT_EQ(command_fallback(txt(c.line), &directory), c.kind) << c.line;
        EXPECT_EQ(str(directory), c.directory) << c.line;
    }
    // The flag picks the interpreter: system32\cmd.exe when true, command.com directly in the
    // given folder when false.
    EXPECT_EQ(str(interpreter_command("C:\\WINDOWS", true, txt("echo hi"))),
              "C:\\WINDOWS\\system32\\cmd.exe /c echo hi");
    EXPECT_EQ(str(interpreter_command("C:\\WINDOWS", false, txt("dir"))), "C:\\WINDOWS\\command.com /c dir");
}

// The runner of each case: everything starts (exit 42), nothing starts, or only the interpreter does.
bool runs_all(const char*, bool, uint32_t& code) {
    code = 42;
    return true;
}
bool runs_none(const char*, bool, uint32_t&) {
    return false;
}
bool runs_interpreter(const char* line, bool, uint32_t& code) {
    // The code is set even when the line is refused; only the return value tells whether something
    // started.
    code = 7;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    return std::string(line).rfind("C:\\WINDOWS\\system32\\cmd.exe /c ", 0) == 0;
}

TEST_F(ConsoleTest, StartingGivesTheExitCodeOrTheFallbacksResult) {
    // The "cd" rows change the directory of the whole test process, so the current one is saved
    // here and restored at the end.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    std::string folder = std::filesystem::temp_directory_path().string();
    // The result is the exit code when waiting and 0 when not, so "echo hi" gives 0 although its
    // runner sets 7. A failure gives 1 and sets the error flag. The calls are the lines offered to
    // the runner in order: the trimmed line first, then the interpreter's if that is the fallback.
    // A blank line offers none.
    struct Case {
        platform::HostProcessRunner runner;
        std::string line;
        bool wait;
        double result;
        bool error;
        std::vector<std::string> calls;
    } cases[] = {
        {runs_all, "  prog.exe 1", true, 42, false, {"prog.exe 1"}},
        {runs_all, "prog.exe", false, 0, false, {"prog.exe"}},
        {runs_all, " \t ", true, 0, false, {}},
        {runs_none, "cd " + folder, true, 0, false, {"cd " + folder}},
        {runs_none, "cd /no/such/folder/here", true, 1, true, {"cd /no/such/folder/here"}},
        {runs_interpreter,
         "echo hi> o.txt",
         true,
         7,
         false,
         {"echo hi> o.txt", "C:\\WINDOWS\\system32\\cmd.exe /c echo hi> o.txt"}},
        {runs_interpreter,
         "echo hi",
         false,
         0,
         false,
         {"echo hi", "C:\\WINDOWS\\system32\\cmd.exe /c echo hi"}},
        {runs_none, "nothing", true, 1, true, {"nothing", "C:\\WINDOWS\\system32\\cmd.exe /c nothing"}},
    };
    // Makes the fallback use cmd.exe, which runs_interpreter and the expected calls both ask for.
    g_runtime.os.nt_based = true;
    for (const Case& c : cases) {
        platform::host_console_reset();
        platform::host_set_process_runner(c.runner);
        // The flag is shared, and a failing row leaves it set for the row after it.
        g_files.error = false;
        EXPECT_EQ(process_start(txt(c.line), c.wait), c.result) << c.line;
        EXPECT_EQ(g_files.error, c.error) << c.line;
        EXPECT_EQ(platform::host_process_calls(), c.calls) << c.line;
    }
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    // The good "cd" took effect and the failed one after it changed nothing. The temporary folder
    // may be reached through a symbolic link while getcwd gives the resolved path, hence the
    // canonical form.
    EXPECT_EQ(std::filesystem::path(now), std::filesystem::canonical(folder));
    ASSERT_EQ(chdir(here), 0);
}

} // namespace
} // namespace kuvix::test

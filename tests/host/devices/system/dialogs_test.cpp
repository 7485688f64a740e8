// The message box styles, the file dialogs' set-up from the program's texts, and what the host's
// scripted dialogs are given and answer.
#include "devices/system/dialogs.h"
#include "platform/host_dialogs.h"
#include "system_fixture.h"

namespace kuvix::test {
namespace {

using platform::host_dialogs;

std::u16string u16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

using DialogsTest = SystemTest;

TEST_F(DialogsTest, MessageBoxStyles) {
    struct Case {
        int32_t icon, buttons, default_button;
        uint32_t style;
    } cases[] = {
        {0, 3, 9, 0x203},  // Yes, No, Cancel: the default is the third button
        {0, 0, 5, 0x000},  // OK alone
        {2, 4, 0, 0x024},  // question, Yes and No, default below 1: the first
        {5, 6, 2, 0x000},  // unknown icon and buttons: OK without an icon
        {4, 1, 2, 0x141},  // information, OK and Cancel, Cancel the default
        {1, 2, 3, 0x212},  // stop, Abort Retry Ignore, Ignore the default
        {3, 5, -7, 0x035}, // exclamation, Retry and Cancel
    };
    for (const Case& c : cases)
        EXPECT_EQ(message_box_style(c.icon, c.buttons, c.default_button), c.style)
            << c.icon << " " << c.buttons << " " << c.default_button;
    EXPECT_EQ(str(first_line(txt("L1\r\nL2"))), "L1");
}

TEST_F(DialogsTest, FileDialogSetUp) {
    using namespace std::string_literals;
    struct Case {
        std::string names, patterns, initial;
        std::string filter, folder, name, extension;
        int32_t index;
    } cases[] = {
        // Two names and one pattern: the second filter takes every file.
        {"Pics\r\nAll", "*.bmp", "C:\\d\\p.bmp", "Pics\0*.bmp\0All\0*.*\0\0"s, "C:\\d\\", "p.bmp", "bmp", 1},
        {"", "", "", "All files (*.*)\0*.*\0\0"s, "", "", "", 1},
        // Patterns trimmed of spaces and semicolons; the name's extension picks the filter.
        {"Texts\r\nLogs", " ;*.txt\r\n*.log; ;", "  x.LOG ", "Texts\0*.txt\0Logs\0*.log\0\0"s, "", "x.LOG",
         "LOG", 2},
        // A wildcard name: the first pattern's first plain extension is the default.
        {"", "*.*;*.png;*.jpg", "D:*.x?", "All files (*.*)\0*.*;*.png;*.jpg\0\0"s, "D:", "*.x?", "png", 1},
        {"A\r\n\r\nC", "*.a\r\n*.b;*.jpg", "e:\\pics\\*.jpg",
         "A\0*.a\0All files (*.*)\0*.b;*.jpg\0C\0*.*\0\0"s, "e:\\pics\\", "*.jpg", "jpg", 2},
    };
    for (const Case& c : cases) {
        FileDialogSetup s = file_dialog_setup(txt(c.names), txt(c.patterns), txt(c.initial), "All files");
        EXPECT_EQ(str(s.filter), c.filter) << c.names;
        EXPECT_EQ(str(s.folder), c.folder) << c.initial;
        EXPECT_EQ(str(s.name), c.name) << c.initial;
        EXPECT_EQ(str(s.default_extension), c.extension) << c.initial;
        EXPECT_EQ(s.filter_index, c.index) << c.initial;
    }
}

TEST_F(DialogsTest, TheFileDialogsBufferHoldsALongInitialName) {
    std::string name = std::string(1500, 'n') + ".txt";
    host_dialogs() = {};
    host_dialogs().file_ok = true;
    host_dialogs().file_answer = u"C:\\d\\q.txt";
    EXPECT_EQ(str(show_file_dialog(true, txt("Save"), txt(""), txt(""), txt("C:\\d\\" + name))),
              "C:\\d\\q.txt");
    const platform::HostDialogs& d = host_dialogs();
    EXPECT_TRUE(d.file_save);
    EXPECT_EQ(d.file_initial, u16(name));
    EXPECT_EQ(d.file_capacity, name.size() + 1);
    EXPECT_EQ(d.file_folder, u"C:\\d\\");
    EXPECT_EQ(d.file_default_extension, u"txt");
    EXPECT_EQ(d.file_caption, u"Save");

    host_dialogs().file_ok = false;
    EXPECT_EQ(str(show_file_dialog(false, txt(""), txt(""), txt(""), txt("a.txt"))), "");
    EXPECT_EQ(host_dialogs().file_capacity, 1024u);
}

TEST_F(DialogsTest, TheInputBoxGivesTheTextOrNothingOnCancel) {
    host_dialogs() = {};
    TextString lines[3] = {txt("one"), txt(""), txt("three")};
    EXPECT_EQ(str(show_input_box(txt("Ask"), lines, txt("abc"))), ""); // cancelled
    const platform::HostDialogs& d = host_dialogs();
    EXPECT_EQ(d.input_caption, u"Ask");
    EXPECT_EQ(d.input_lines[2], u"three");
    EXPECT_EQ(d.input_initial, u"abc");
    EXPECT_EQ(d.input_cancel_label, u"Cancel");

    host_dialogs().input_ok = true;
    host_dialogs().input_answer = u"xyz";
    select_language(3); // German
    EXPECT_EQ(str(show_input_box(txt("Ask"), lines, txt("abc"))), "xyz");
    EXPECT_EQ(host_dialogs().input_cancel_label, u"Abbrechen");
}

} // namespace
} // namespace kuvix::test

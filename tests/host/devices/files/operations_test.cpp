// Whole-file operations, directories, attributes, times and the alias file through the host platform.
#include "devices/files/file_operations.h"
#include "files_fixture.h"
#include "image/language.h"

namespace kuvix::test {
namespace {

using Operations = FilesTest;

// Runs the whole-file operations in a temporary folder and checks the results on disk, mostly with
// the standard library and not with the code under test. Create, delete and exists take a name,
// while copy, move, attributes, times and aliases work on the names set for the channels. There
// the read name is the source or the file asked about, and the write name is the target or the
// file changed, so tests that read back what they set point both at one file. Failures show in
// g_files.error, which is cleared by hand where a second failure follows.
TEST_F(Operations, CreateMakesMissingFoldersAndEmptiesExistingFiles) {
    EXPECT_TRUE(file_create(name("a\\b\\c\\new.txt")));
    EXPECT_TRUE(exists("a/b/c/new.txt"));
    put("full.txt", "data");
    EXPECT_TRUE(file_create(txt("  " + str(name("full.txt")) + " ")));
    EXPECT_EQ(get("full.txt"), "");
    EXPECT_FALSE(g_files.error);
}

TEST_F(Operations, CreateFailsForEmptyNamesFoldersAndTrailingBackslashes) {
    std::filesystem::create_directory(path("folder"));
    for (const TextString& bad : {TextString(), txt("   "), name("x\\"), name("folder")}) {
        // Cleared in each round, so that every bad name has to set the error itself.
        g_files.error = false;
        EXPECT_FALSE(file_create(bad)) << str(bad);
        EXPECT_TRUE(g_files.error) << str(bad);
    }
    // The name with the trailing backslash is refused before its folder is made.
    EXPECT_FALSE(exists("x"));
}

TEST_F(Operations, CreateOfAFileThatCannotBeReplacedStillSucceeds) {
    put("locked.txt", "keep");
    std::filesystem::permissions(path("locked.txt"), std::filesystem::perms::owner_read);
    // Some accounts, such as root, can write regardless of permissions, which would make the test
    // meaningless. Opening in append mode tries this without emptying the file.
    if (std::ofstream(path("locked.txt"), std::ios::app)) GTEST_SKIP() << "permissions do not apply here";
    // An existing file that cannot be emptied still counts as created.
    EXPECT_TRUE(file_create(name("locked.txt")));
    EXPECT_FALSE(g_files.error);
}

TEST_F(Operations, CreateClosesTheChannelsFirst) {
    write_to("pending.bin");
    file_write_bytes("abc", 3);
    EXPECT_TRUE(file_create(name("other.bin")));
    EXPECT_EQ(g_write_channel.file, nullptr);
    // The pending bytes are flushed although the operation concerns another file.
    EXPECT_EQ(get("pending.bin"), "abc");
}

TEST_F(Operations, DirectoryTreesAreMadeDownward) {
    // The name ends in two backslashes; empty parts at the end are ignored.
    EXPECT_TRUE(dir_create(name("p\\q\\r\\\\")));
    EXPECT_TRUE(std::filesystem::is_directory(path("p/q/r")));
    EXPECT_TRUE(dir_create(name("p\\q"))); // existing
    put("plain", "x");
    // A file stands where the parent folder would have to be.
    EXPECT_FALSE(dir_create(name("plain\\sub")));
    EXPECT_TRUE(g_files.error);
    g_files.error = false;
    EXPECT_FALSE(dir_create(txt(" ")));
    EXPECT_TRUE(g_files.error);
}

TEST_F(Operations, DeleteRemovesFilesThenEmptyDirectories) {
    put("f", "x");
    std::filesystem::create_directories(path("d/inner"));
    EXPECT_TRUE(file_delete(name("f")));
    EXPECT_FALSE(exists("f"));
    EXPECT_FALSE(file_delete(name("d"))); // not empty
    EXPECT_TRUE(g_files.error);
    // The same call removes a directory once nothing is left in it.
    EXPECT_TRUE(file_delete(name("d\\inner")));
    EXPECT_FALSE(exists("d/inner"));
    g_files.error = false;
    EXPECT_FALSE(file_delete(name("gone")));
    EXPECT_TRUE(g_files.error);
}

TEST_F(Operations, ExistsForNamesMasksAndDrives) {
    put("one.txt", "1");
    std::filesystem::create_directory(path("sub"));
    EXPECT_TRUE(file_exists(name("one.txt")));
    EXPECT_TRUE(file_exists(name("sub")));
    EXPECT_TRUE(file_exists(name("*.txt")));
    EXPECT_TRUE(file_exists(name("o?e.*")));
    EXPECT_FALSE(file_exists(name("*.bmp")));
    EXPECT_FALSE(file_exists(name("two.txt")));
    EXPECT_FALSE(file_exists(TextString()));
    // The host reports one drive, C, with a volume.
    EXPECT_TRUE(file_exists(txt("C:")));
    EXPECT_TRUE(file_exists(txt("c:")));
    EXPECT_TRUE(file_exists(txt("C:\\")));
    EXPECT_FALSE(file_exists(txt("D:")));
    EXPECT_FALSE(file_exists(txt("D:\\")));
    // "Not there" is an answer and not a failure, so none of the false results above set the
    // error.
    EXPECT_FALSE(g_files.error);
}

TEST_F(Operations, CopyNeverOverwritesAndResetsThePositions) {
    put("src", "source");
    read_from("src");
    write_to("dst");
    g_read_channel.position = 3;
    g_write_channel.position = 4;
    EXPECT_TRUE(file_copy());
    EXPECT_EQ(get("dst"), "source");
    EXPECT_EQ(g_read_channel.position, 0);
    EXPECT_EQ(g_write_channel.position, 0);
    // The source now differs from the copy, so a second copy that overwrote dst would show.
    put("src", "changed");
    EXPECT_FALSE(file_copy());
    EXPECT_TRUE(g_files.error);
    EXPECT_EQ(get("dst"), "source");
    g_files.error = false;
    files_set_write_name(TextString());
    EXPECT_FALSE(file_copy());
    EXPECT_TRUE(g_files.error);
}

TEST_F(Operations, MoveRenamesTheReadFile) {
    put("old", "content");
    read_from("old");
    write_to("new");
    EXPECT_TRUE(file_move());
    EXPECT_FALSE(exists("old"));
    EXPECT_EQ(get("new"), "content");
    // The first move took the read file away, so there is nothing left to rename.
    EXPECT_FALSE(file_move());
    EXPECT_TRUE(g_files.error);
}

TEST_F(Operations, ListGivesTheMatchesOfEachMaskInTurn) {
    put("b.txt", "");
    put("a.bmp", "");
    // An empty name gives the folder with its trailing backslash, ready to have a mask appended.
    std::string folder = str(name(""));
    // The masks are split at semicolons, blanks around them are dropped and empty parts are
    // skipped. b.txt comes before a.bmp because the order follows the masks, not the names.
    std::string list = str(file_list(txt(folder + "*.txt; " + folder + "*.bmp ;;")));
    EXPECT_EQ(list, "b.txt\r\na.bmp\r\n");
    EXPECT_EQ(str(file_list(txt(folder + "*.wav"))), "");
    // An empty mask lists the current directory, so the test has to move there first.
    std::filesystem::current_path(dir);
    std::string all = str(file_list(TextString()));
    // The order within a directory is not fixed, so each line is searched for by itself; the size
    // check afterwards rules out extra lines.
    for (const char* entry : {".\r\n", "..\r\n", "b.txt\r\n", "a.bmp\r\n"})
        EXPECT_NE(all.find(entry), std::string::npos) << entry;
    EXPECT_EQ(all.size(), std::string(".\r\n..\r\nb.txt\r\na.bmp\r\n").size());
}

TEST_F(Operations, CurrentDirectoryIsReadAndChanged) {
    std::filesystem::create_directory(path("cd"));
    set_current_dir(name("cd"));
    EXPECT_FALSE(g_files.error);
    // The system reports the current directory with symbolic links resolved, so the expected path
    // is resolved too.
    EXPECT_EQ(str(current_dir()), std::filesystem::canonical(path("cd")).string());
    set_current_dir(name("nowhere"));
    EXPECT_TRUE(g_files.error);
}

TEST_F(Operations, DriveQueriesOfTheHost) {
    // The queries take no name and refer to the current directory, so it has to be one that
    // exists.
    std::filesystem::current_path(dir);
    EXPECT_EQ(drive_type(), 3);
    EXPECT_GT(disk_size(), 0);
    // Real sizes depend on the machine, so only their relation is checked.
    EXPECT_LE(disk_free(), disk_size());
}

TEST_F(Operations, AttributesAreTestedOnTheReadFileAndSetOnTheWriteFile) {
    put("f", "x");
    read_from("f");
    write_to("f");
    EXPECT_FALSE(file_attribute(1));
    EXPECT_TRUE(file_attribute(32));
    EXPECT_FALSE(file_attribute(16));
    file_set_attribute(1, true);
    EXPECT_TRUE(file_attribute(1));
    file_set_attribute(1, false);
    EXPECT_FALSE(file_attribute(1));
    EXPECT_FALSE(g_files.error);
    files_set_read_name(name("missing"));
    // The result is false for an unset attribute and for a missing file alike; only the error
    // tells them apart.
    EXPECT_FALSE(file_attribute(32));
    EXPECT_TRUE(g_files.error);
    g_files.error = false;
    files_set_read_name(TextString());
    EXPECT_FALSE(file_attribute(32));
    EXPECT_TRUE(g_files.error);
}

TEST_F(Operations, TimeValuesAndStamps) {
    // One second is 10000000 stamp units, so 1.5 becomes 15000000.
    EXPECT_EQ(time_value_to_stamp(1.5), 15000000u);
    // Stamps are unsigned, so a negative time is held at 0 instead of wrapping to a huge value.
    EXPECT_EQ(time_value_to_stamp(-3), 0u);
    EXPECT_EQ(time_value_to_stamp(0.00000005), 0u); // half a unit: ties to even
    // One and a half units, which ties to the even 2 as the half unit above ties to 0.
    EXPECT_EQ(time_value_to_stamp(0.00000015), 2u);
    EXPECT_DOUBLE_EQ(time_stamp_to_value(125000000), 12.5);
}

TEST_F(Operations, FileTimesAreSetOnTheWriteFileAndReadFromTheReadFile) {
    put("t", "x");
    write_to("t");
    read_from("t");
    // A quarter is exact in binary, so the value can make the round trip unchanged.
    const double when = 13000000000.25; // in 2012
    file_set_time(platform::FileTime::WRITTEN, when);
    // A minute apart, so mixing up the two times would fail a check.
    file_set_time(platform::FileTime::ACCESSED, when + 60);
    EXPECT_DOUBLE_EQ(file_time(platform::FileTime::WRITTEN), when);
    EXPECT_DOUBLE_EQ(file_time(platform::FileTime::ACCESSED), when + 60);
    EXPECT_FALSE(g_files.error);
    files_set_read_name(name("missing"));
    EXPECT_EQ(file_time(platform::FileTime::WRITTEN), 0);
    EXPECT_TRUE(g_files.error);
}

TEST_F(Operations, AliasesFromTheAliasFileOfTheFolder) {
    std::filesystem::create_directory(path("pics"));
    select_language(LANGUAGE_ENGLISH_ROW);
    read_from("pics\\PICTURE.BMP");
    // With no alias file in the folder, the name without its extension stands in. The picture
    // itself does not exist, and an alias does not need it to.
    EXPECT_EQ(str(file_alias()), "PICTURE");
    put("pics/ALIASES.INI", "[LANGID 5]\r\nPICTURE.BMP=Obrazek\r\nOTHER.BMP=Jiny\r\n"
                            "[LANGID 9]\r\nPICTURE.BMP=My picture\r\n");
    // The section of the current language wins, although the other one comes first in the file.
    EXPECT_EQ(str(file_alias()), "My picture");
    // A name found only in another language's section.
    read_from("pics\\OTHER.BMP");
    EXPECT_EQ(str(file_alias()), "Jiny");
    read_from("pics\\NONE.X.BMP");
    // Only the last extension is dropped.
    EXPECT_EQ(str(file_alias()), "NONE.X");
    select_language(language_row_for(5));
    read_from("pics\\PICTURE.BMP");
    EXPECT_EQ(str(file_alias()), "Obrazek");
    // The language is shared state, so it is set back for whatever runs next.
    select_language(LANGUAGE_ENGLISH_ROW);
    EXPECT_FALSE(g_files.error);
    files_set_read_name(TextString());
    EXPECT_EQ(str(file_alias()), "");
    EXPECT_TRUE(g_files.error);
}

TEST_F(Operations, AliasesAreWrittenForTheCurrentLanguageAndRemovedByEmptyTexts) {
    select_language(LANGUAGE_ENGLISH_ROW);
    write_to("song.wav");
    read_from("song.wav");
    file_set_alias(txt("  My song "));
    EXPECT_EQ(str(file_alias()), "My song");
    // The alias file was missing and is made beside the named file, with a section for the current
    // language.
    EXPECT_NE(get("ALIASES.INI").find("[LANGID 9]"), std::string::npos);
    file_set_alias(TextString());
    // With its entry removed, the alias falls back to the name without the extension.
    EXPECT_EQ(str(file_alias()), "song");
    EXPECT_FALSE(g_files.error);
    files_set_write_name(TextString());
    file_set_alias(txt("x"));
    EXPECT_TRUE(g_files.error);
}

} // namespace
} // namespace kuvix::test

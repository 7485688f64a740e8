// The channels through the host platform: buffering, the read-behind window, positions, the end of
// the file, block reads and the idle countdown.
#include <numeric>
#include <vector>

#include "files_fixture.h"

namespace kuvix::test {
namespace {

// Writes known bytes to files and checks what the two channels deliver, where their positions
// stand and what has reached the disk. pattern adds a term that grows every 251 bytes, so the data
// does not repeat every 256: index 0 gives 0 and index 256 gives 1, which exposes a read from a
// wrong offset. Tests move a channel by assigning its position, and the next access acts on it.
// get reads the file itself, so bytes still in the write buffer are missing from it until a flush
// or files_close_channels.
std::string pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

using Channels = FilesTest;

TEST_F(Channels, NamesAreTrimmedAndSettingOneResetsItsPosition) {
    // The space after \x01 also ends the hex escape, which would otherwise swallow the d and a of
    // the name. The control character is trimmed together with the blanks.
    files_set_read_name(txt(" \t\x01 data.bin \r\n"));
    EXPECT_EQ(str(g_read_channel.name), "data.bin");
    g_read_channel.position = 5;
    // Both positions are non-zero, so resetting the wrong channel would show.
    g_write_channel.position = 7;
    files_set_read_name(txt("other"));
    EXPECT_EQ(g_read_channel.position, 0);
    EXPECT_EQ(g_write_channel.position, 7);
    files_set_write_name(txt("out"));
    EXPECT_EQ(g_write_channel.position, 0);
}

TEST_F(Channels, ReadingPastTheEndGivesZeroSetsTheErrorAndStillAdvances) {
    put("a", "xyz");
    read_from("a");
    EXPECT_EQ(file_read_byte(), 'x');
    EXPECT_EQ(file_read_byte(), 'y');
    EXPECT_EQ(file_read_byte(), 'z');
    EXPECT_FALSE(g_files.error);
    EXPECT_EQ(file_read_byte(), 0);
    EXPECT_TRUE(g_files.error);
    // Four reads of a three-byte file: the failed one counts as well.
    EXPECT_EQ(g_read_channel.position, 4);
    EXPECT_EQ(file_read_byte(), 0);
    EXPECT_EQ(g_read_channel.position, 5);
    // A multi-byte read across the end keeps the bytes before it.
    g_files.error = false;
    g_read_channel.position = 2;
    // Filled with 9 so that the zeros below must have been written by the read.
    uint8_t b[3] = {9, 9, 9};
    file_read_bytes(b, 3);
    EXPECT_EQ(b[0], 'z');
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], 0);
    EXPECT_TRUE(g_files.error);
    EXPECT_EQ(g_read_channel.position, 5);
}

TEST_F(Channels, AMissingFileOrNameReadsNothingAndKeepsThePosition) {
    for (const char* missing : {"", "nowhere.bin"}) {
        // Clears the error left by the round before, which would otherwise satisfy the check in
        // the second one.
        files_reset();
        files_set_read_name(missing[0] ? name(missing) : TextString());
        g_read_channel.position = 3;
        uint8_t b[4] = {1, 2, 3, 4};
        file_read_bytes(b, 4);
        EXPECT_EQ(file_read_byte(), 0) << missing;
        EXPECT_EQ(b[0] | b[1] | b[2] | b[3], 0) << missing;
        EXPECT_TRUE(g_files.error) << missing;
        // Unlike a read past the end, a read with no file to open does not advance.
        EXPECT_EQ(g_read_channel.position, 3) << missing;
        EXPECT_FALSE(file_read_block(b, 4));
        EXPECT_EQ(g_read_channel.position, 3) << missing;
    }
}

TEST_F(Channels, RefillKeepsFifteenKilobytesBehindThePosition) {
    std::string data = pattern(200000);
    put("big", data);
    read_from("big");
    g_read_channel.position = 100000;
    EXPECT_EQ(file_read_byte(), static_cast<uint8_t>(data[100000]));
    EXPECT_EQ(g_read_channel.offset, 100000 - FILE_READ_BEHIND);
    // A full buffer fits, as the file goes on well beyond the window.
    EXPECT_EQ(g_read_channel.valid, FILE_BUFFER_SIZE);
    // Backward moves within the window come from the buffer.
    g_read_channel.position = 100000 - FILE_READ_BEHIND;
    EXPECT_EQ(file_read_byte(), static_cast<uint8_t>(data[100000 - FILE_READ_BEHIND]));
    EXPECT_EQ(g_read_channel.offset, 100000 - FILE_READ_BEHIND);
    // One byte before it refills.
    g_read_channel.position = 100000 - FILE_READ_BEHIND - 1;
    EXPECT_EQ(file_read_byte(), static_cast<uint8_t>(data[100000 - FILE_READ_BEHIND - 1]));
    // The window is counted back from the new position: 100000 - FILE_READ_BEHIND - 1, less
    // FILE_READ_BEHIND once more.
    EXPECT_EQ(g_read_channel.offset, 100000 - 2 * FILE_READ_BEHIND - 1);
    // Near the start the window begins at 0; near the end it holds what is left.
    g_read_channel.position = 100;
    file_read_byte();
    // Position 100 has less than FILE_READ_BEHIND before it, so the start is held at 0 instead of
    // going negative.
    EXPECT_EQ(g_read_channel.offset, 0);
    g_read_channel.position = 199990;
    file_read_byte();
    EXPECT_EQ(g_read_channel.offset, 199990 - FILE_READ_BEHIND);
    // The bytes behind the position plus the ten from 199990 to the end at 200000. A partly filled
    // buffer is not an error.
    EXPECT_EQ(g_read_channel.valid, FILE_READ_BEHIND + 10);
    EXPECT_FALSE(g_files.error);
}

TEST_F(Channels, SequentialBytesReadTheWholeFile) {
    // Longer than the buffer, so the loop crosses several refills and ends in a partial one.
    std::string data = pattern(150001);
    put("seq", data);
    read_from("seq");
    std::string back;
    for (size_t i = 0; i < data.size(); ++i) back += static_cast<char>(file_read_byte());
    EXPECT_EQ(back, data);
    EXPECT_FALSE(g_files.error);
}

TEST_F(Channels, BlockReadsThroughTheBufferAndStraightFromTheFile) {
    std::string data = pattern(300000);
    put("blk", data);
    read_from("blk");
    // The sizes lie below, at and above the buffer size, so both ways of reading are covered.
    for (int32_t size : {1, 1000, FILE_BUFFER_SIZE - 1, FILE_BUFFER_SIZE, 100000}) {
        g_read_channel.position = 12345;
        std::vector<char> out(static_cast<size_t>(size));
        EXPECT_TRUE(file_read_block(out.data(), size)) << size;
        EXPECT_EQ(std::string(out.data(), out.size()), data.substr(12345, static_cast<size_t>(size))) << size;
        EXPECT_EQ(g_read_channel.position, 12345 + size);
    }
    EXPECT_FALSE(g_files.error);
    // Across the end: the rest is 0, the position advances by the whole count.
    for (int32_t size : {100, 70000}) {
        g_files.error = false;
        g_read_channel.position = 300000 - 10;
        // The filler is not 0, so the count below proves that the read cleared the rest.
        std::vector<char> out(static_cast<size_t>(size), 'q');
        // The result is false although ten real bytes arrived: true means that the whole block
        // did.
        EXPECT_FALSE(file_read_block(out.data(), size));
        EXPECT_EQ(std::string(out.data(), 10), data.substr(300000 - 10));
        EXPECT_EQ(std::count(out.begin() + 10, out.end(), 0), size - 10);
        EXPECT_TRUE(g_files.error);
        EXPECT_EQ(g_read_channel.position, 300000 - 10 + size);
    }
}

TEST_F(Channels, WritesStayBufferedUntilThePositionJumps) {
    write_to("w");
    file_write_byte('a');
    file_write_byte('b');
    file_write_byte('c');
    EXPECT_EQ(get("w"), ""); // created on opening, the bytes still in the buffer
    // The buffer holds one unbroken run. Position 100 leaves a gap after byte 2, so "abc" has to
    // be written out before 'Z' can start a new run at 100.
    g_write_channel.position = 100;
    file_write_byte('Z');
    EXPECT_EQ(get("w"), "abc");
    EXPECT_EQ(g_write_channel.offset, 100);
    EXPECT_EQ(g_write_channel.dirty, 1);
    files_close_channels();
    // Bytes 3 to 99, 97 in all, were never written and read back as 0.
    std::string expected = "abc" + std::string(97, '\0') + "Z";
    EXPECT_EQ(get("w"), expected);
    EXPECT_FALSE(g_files.error);
}

TEST_F(Channels, MovesInsideOrJustPastTheRunContinueIt) {
    write_to("w");
    file_write_bytes("0123456789", 10);
    g_write_channel.position = 4;
    file_write_byte('X'); // inside
    // The run covers 0 to 9, so position 10 still extends it and causes no flush.
    g_write_channel.position = 10;
    file_write_byte('E'); // just past
    g_write_channel.position = 0;
    file_write_byte('S');
    // Nothing on disk yet: the three moves all stayed within one run.
    EXPECT_EQ(get("w"), "");
    files_close_channels();
    EXPECT_EQ(get("w"), "S123X56789E");
}

TEST_F(Channels, OpeningNeverTruncatesAndWritesLandAtThePosition) {
    put("w", "hello world");
    write_to("w");
    g_write_channel.position = 6;
    file_write_bytes("WORLD", 5);
    files_close_channels();
    EXPECT_EQ(get("w"), "hello WORLD");
}

TEST_F(Channels, AFullBufferFlushesAndLongRunsArriveWhole) {
    std::string data = pattern(FILE_BUFFER_SIZE * 3 + 17);
    write_to("long");
    for (int32_t i = 0; i < FILE_BUFFER_SIZE; ++i)
        file_write_byte(static_cast<uint8_t>(data[static_cast<size_t>(i)]));
    // A full buffer is not written out at once; the next byte forces the flush and then waits in
    // the buffer itself.
    EXPECT_EQ(get("long").size(), 0u);
    file_write_byte(static_cast<uint8_t>(data[FILE_BUFFER_SIZE]));
    EXPECT_EQ(get("long").size(), static_cast<size_t>(FILE_BUFFER_SIZE));
    // The remaining 2 * FILE_BUFFER_SIZE + 16 bytes go in one call, more than the buffer can take
    // at once.
    file_write_bytes(data.data() + FILE_BUFFER_SIZE + 1,
                     static_cast<int32_t>(data.size()) - FILE_BUFFER_SIZE - 1);
    files_close_channels();
    EXPECT_EQ(get("long"), data);
}

TEST_F(Channels, TheSameFileOnBothChannelsCountsPendingWrites) {
    put("same", "");
    read_from("same");
    write_to("same");
    file_write_bytes("12345", 5);
    EXPECT_EQ(file_read_size(), 5);
    EXPECT_EQ(file_read_byte(), '1');
    g_write_channel.position = 5;
    file_write_bytes("678", 3);
    // Five bytes plus the three just written, whether or not they have reached the disk.
    EXPECT_EQ(file_read_size(), 8);
    EXPECT_FALSE(g_files.error);
}

// Every read sees every earlier write: the bytes still buffered for writing, bytes rewritten that the
// read buffer already holds (by byte, by run and across its end), a block read straight from the file,
// and a size change.
TEST_F(Channels, TheSameFileOnBothChannelsReadsEveryEarlierWrite) {
    std::string data = pattern(200000);
    put("same", data);
    read_from("same");
    write_to("same");
    EXPECT_EQ(file_read_byte(), static_cast<uint8_t>(data[0])); // the read buffer now holds the start
    g_write_channel.position = 10;
    file_write_byte('x');
    file_write_bytes("yz", 2);
    // The run straddles the end of the read buffer, so updating only the part it holds would lose
    // CD.
    g_write_channel.position = FILE_BUFFER_SIZE - 2;
    file_write_bytes("ABCD", 4); // the last two bytes of the read buffer and two beyond it
    g_read_channel.position = 10;
    EXPECT_EQ(file_read_byte(), 'x');
    EXPECT_EQ(file_read_byte(), 'y');
    EXPECT_EQ(file_read_byte(), 'z');
    g_read_channel.position = FILE_BUFFER_SIZE - 2;
    char four[4];
    file_read_bytes(four, 4);
    EXPECT_EQ(std::string(four, 4), "ABCD");
    g_write_channel.position = 150000;
    file_write_bytes("block", 5);
    std::vector<char> out(100000);
    // The block covers 100000 to 199999, so the bytes written at 150000 turn up at index 50000.
    g_read_channel.position = 100000;
    EXPECT_TRUE(file_read_block(out.data(), 100000)); // straight from the file
    EXPECT_EQ(std::string(out.data() + 50000, 5), "block");
    // A size of 13 leaves index 12 as the last byte, the 'z' written above, so the next read is
    // past the end.
    file_set_write_size(13);
    g_read_channel.position = 12;
    EXPECT_EQ(file_read_byte(), 'z');
    EXPECT_FALSE(g_files.error);
    EXPECT_EQ(file_read_byte(), 0); // the bytes the read buffer held are gone with the file's end
    EXPECT_TRUE(g_files.error);
    files_close_channels();
    EXPECT_EQ(get("same"), data.substr(0, 10) + "xyz");
    // Another file on the write channel keeps the fast path.
    write_to("other");
    read_from("same");
    file_write_byte('o');
    // The names differ, so no read can depend on these bytes and the fast range spans the whole
    // buffer.
    EXPECT_EQ(g_write_channel.fast_end, FILE_BUFFER_SIZE);
}

TEST_F(Channels, SettingTheSizeTruncatesOrExtendsTheWriteFile) {
    put("s", "0123456789");
    write_to("s");
    file_write_bytes("ab", 2);
    // The pending "ab" must survive the cut, so it counts as written before the size changes:
    // ab23, not 0123.
    file_set_write_size(4);
    files_close_channels();
    EXPECT_EQ(get("s"), "ab23");
    write_to("s");
    file_set_write_size(6);
    files_close_channels();
    // The length is given because the literal would otherwise end at its first zero byte.
    EXPECT_EQ(get("s"), std::string("ab23\0\0", 6));
    write_to("s");
    // A negative size counts as 0 and empties the file.
    file_set_write_size(-5);
    files_close_channels();
    EXPECT_EQ(get("s"), "");
}

TEST_F(Channels, TheChannelsCloseAfterTenIdleTicks) {
    put("r", "abc");
    read_from("r");
    write_to("w");
    file_read_byte();
    file_write_byte('q');
    // One tick short of closing.
    for (int i = 0; i < FILE_IDLE_TICKS - 1; ++i) files_tick();
    EXPECT_NE(g_read_channel.file, nullptr);
    EXPECT_NE(g_write_channel.file, nullptr);
    file_read_byte(); // an access starts the count again
    for (int i = 0; i < FILE_IDLE_TICKS - 1; ++i) files_tick();
    EXPECT_NE(g_read_channel.file, nullptr);
    // Only the read channel was used in between, yet the write channel is still open and
    // unflushed: an access to either one restarts a count they share.
    EXPECT_EQ(get("w"), "");
    files_tick();
    EXPECT_EQ(g_read_channel.file, nullptr);
    EXPECT_EQ(g_write_channel.file, nullptr);
    EXPECT_EQ(get("w"), "q"); // flushed on closing
    // Positions survive closing, and the next access opens again.
    EXPECT_EQ(g_read_channel.position, 2);
    EXPECT_EQ(file_read_byte(), 'c');
    // The write position of 1 survived too, so 'r' lands after 'q' instead of replacing it.
    file_write_byte('r');
    files_close_channels();
    EXPECT_EQ(get("w"), "qr");
    EXPECT_FALSE(g_files.error);
}

TEST_F(Channels, AWriteThatCannotOpenSetsTheErrorAndMovesNothing) {
    files_set_write_name(name("missing-folder\\x.bin"));
    file_write_byte(1);
    file_write_bytes("abc", 3);
    EXPECT_TRUE(g_files.error);
    // A failed write does not advance, so a later attempt would start at the same place.
    EXPECT_EQ(g_write_channel.position, 0);
    // Opening the write channel makes no folders, unlike file_create.
    EXPECT_FALSE(exists("missing-folder"));
}

} // namespace
} // namespace kuvix::test

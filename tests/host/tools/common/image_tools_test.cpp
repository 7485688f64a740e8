/*
 * Exercises the assembler, the image writer and the image reader together. Source text becomes an
 * ImageModel and then bytes. A test either checks the model's nodes and pools directly or
 * disassembles the bytes and assembles them again, and equal bytes are the proof that nothing was
 * lost. Small BMP and WAV files are built in memory and written to temporary directories, so
 * resource import can be checked pixel by pixel and byte by byte. The command-line tests start the
 * program at KUVIX_ASM through the shell and judge it by exit status, stderr text and the files it
 * leaves.
 */
#include "graphics/pixel_codec.h"
#include "image/image_writer.h"
#include "image/vocabulary.h"
#include "tools/common/assembler.h"
#include "tools/common/resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kuvix::tools {
namespace {

// File names inside the source are looked up in dir. A SourceError from assemble passes straight
// through, so a caller that wants the line and column in its message must catch it.
std::vector<uint8_t> assemble_bytes(const std::string& source, const std::string& dir = ".") {
    return write_image(assemble(source, dir));
}

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. After a failed read the model is still returned and the calling test goes on
// with whatever it holds.
ImageModel read_back(const std::vector<uint8_t>& bytes) {
    ImageModel m;
    std::string error;
    EXPECT_TRUE(read_image(bytes.data(), bytes.size(), m, error)) << error;
    return m;
}

// assemble -> disassemble -> assemble gives the same bytes.
void expect_round_trip(const std::vector<uint8_t>& image) {
    // The text is made from the bytes read back, not from the model that was assembled, so the
    // reader is part of the loop being checked.
    std::string text = disassemble(read_back(image));
    std::vector<uint8_t> again;
    try {
        again = assemble_bytes(text);
    } catch (const SourceError& e) {
        // FAIL leaves only this helper, not the test that called it. The text is printed because
        // line and column refer to the disassembly, which exists nowhere on disk.
        FAIL() << "disassembly does not assemble: " << e.line << ":" << e.column << ": " << e.what() << "\n"
               << text;
    }
    EXPECT_EQ(again, image) << text;
}

// mkdtemp overwrites the X characters in place, so the template must be a writable array and not a
// string literal. The return value is a std::string, which copies the name before the local array
// goes away.
std::string temp_dir() {
    char tmpl[] = "/tmp/kuvix-image-tools-XXXXXX";
    const char* d = mkdtemp(tmpl);
    EXPECT_NE(d, nullptr);
    return d ? d : "/tmp";
}

// Binary mode keeps bytes such as 0x0A unchanged on platforms that translate line ends. The stream
// closes when the function returns, so the file is complete before the assembler opens it.
void write_bytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Low byte first, as BMP and RIFF files need: 0x12345678 is appended as 78 56 34 12, whatever the
// byte order of the host.
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x)), v.push_back(static_cast<uint8_t>(x >> 8));
}

// A 24-bit bottom-up BMP whose pixel (x, y), y from the bottom, has colour rgb(x, y).
template <typename F> std::vector<uint8_t> bmp24(uint32_t w, uint32_t h, F rgb) {
    // BMP rows are padded to a multiple of 4 bytes. A width of 50 needs 150 bytes and gives (150 +
    // 3) / 4 * 4 = 152, so 2 bytes of padding; a width of 8 needs 24 and gets none.
    uint32_t stride = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> v = {'B', 'M'};
    // The pixels start at offset 54: 14 bytes of file header and the 40 bytes of info header that
    // follow. A change to either header must be carried into both values here.
    put32(v, 54 + stride * h), put32(v, 0), put32(v, 54);
    // A positive height is what marks the rows as running from bottom to top. The fields after it
    // are one plane, 24 bits per pixel, no compression and the size of the padded pixel data.
    put32(v, 40), put32(v, w), put32(v, h), put16(v, 1), put16(v, 24), put32(v, 0), put32(v, stride * h);
    put32(v, 0), put32(v, 0), put32(v, 0), put32(v, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c = rgb(x, y);
            // The callback gives 0xRRGGBB and BMP stores blue first, so the low byte goes out
            // first: 0xFF0000 becomes 00 00 FF.
            v.push_back(static_cast<uint8_t>(c)), v.push_back(static_cast<uint8_t>(c >> 8));
            v.push_back(static_cast<uint8_t>(c >> 16));
        }
        for (uint32_t p = w * 3; p < stride; ++p) v.push_back(0);
    }
    return v;
}

// Builds a RIFF file with one fmt and one data chunk. With tag 1 (PCM) the fmt chunk is 16 bytes
// long and extra is ignored; with another tag a 16-bit count and the extra bytes follow.
std::vector<uint8_t> wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<uint8_t>& extra, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> fmt;
    // The last field is bytes per second: 11025 * 2 * 16 / 8 = 44100 for the 16-bit stereo sound
    // used below.
    put16(fmt, tag), put16(fmt, channels), put32(fmt, rate), put32(fmt, rate * channels * bits / 8);
    put16(fmt, static_cast<uint16_t>(channels * bits / 8)), put16(fmt, bits);
    if (tag != 1) {
        put16(fmt, static_cast<uint16_t>(extra.size()));
        fmt.insert(fmt.end(), extra.begin(), extra.end());
    }
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out the tag and the size field themselves. It counts 4 bytes for WAVE
    // and 8 for each chunk header: for the PCM file below that is 4 + 8 + 16 + 8 + 8 = 44.
    put32(v, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + samples.size()));
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(v, static_cast<uint32_t>(fmt.size()));
    v.insert(v.end(), fmt.begin(), fmt.end());
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put32(v, static_cast<uint32_t>(samples.size()));
    v.insert(v.end(), samples.begin(), samples.end());
    return v;
}

// The buffer starts as 0xEE so that a pixel the decoder skips shows up as a wrong value. Zeros
// would hide this, because 0 is itself an expected pixel.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& stream, uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(size_t(w) * h, 0xEE);
    pixel_codec_decode(px.data(), w * h, w, stream.data(), static_cast<uint32_t>(stream.size()));
    return px;
}

// Each source holds one mistake, and the position must point at the token to blame. Lines and
// columns count from 1: after four spaces of indentation an element stands in column 5. The
// message is only a piece of the full text, so wording around it may change.
TEST(Assembler, ErrorsNameLineColumnAndCause) {
    struct Case {
        const char* source;
        int line, column;
        const char* message;
    } cases[] = {
        {"number x = 1\nbogus 3\n", 2, 1, "unknown statement 'bogus'"},
        {"function main\n  do\n    no_such_element 1\n", 3, 5, "unknown element 'no_such_element'"},
        {"function main\n  do\n    @missing 1\n", 3, 5, "'missing' is not declared"},
        {"number x = 1\nnumber x = 2\n", 2, 8, "declared twice"},
        {"text t = \"open\n", 1, 10, "not closed"},
        {"function main\n  do\n    return_code 1.2.3\n", 3, 17, "not a number literal"},
        {"number x = 1\n   number y = 2\n", 2, 4, "nothing goes below a number declaration"},
        {"  number x = 1\n", 1, 1, "indented line without a statement"},
        {"function f\n  in\n    number n = 1\n  do\n    @f m=2\n", 5, 8, "no parameter 'm'"},
        {"language cs id=5 codepage=1250\ntext t = \"\xE6\x97\xA5\"\n", 2, 10, "cannot hold"},
        {"icon i = file \"nowhere.bmp\"\n", 1, 15, "cannot read"},
        {"function main\n  do\n    + (+ 1 2\n", 3, 7, "( is not closed"},
        {"function main\n  do\n    + (1 2)\n", 3, 10, "a literal takes no operands"},
        {"number n = 1\tx\n", 1, 13, "tab character"},
        {"function main\n  do\n    (+ 1 2) [off]\n", 3, 13, "unexpected token after the expression"},
        {"function main \"Title\" [notext]\n", 1, 15, "a function with a title takes no text="},
        {"sprite s = packed phases=2\n  frame\n", 1, 1, "phases x directions frames (1 given)"},
        {"sprite s = phases=2\n  frame\n", 2, 3, "only the frame lines of a packed sprite"},
        {"sound s = packed bits=300\n", 1, 23, "too large for bits="},
        {"music m = packed extra\n", 1, 18, "unexpected token after the value"},
        {"number x = 1 [text={en=\"a\"\n", 1, 20, "{ is not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            // The directory does not exist, which makes the case with nowhere.bmp fail on reading
            // the file.
            assemble(c.source, "/nonexistent");
            // ADD_FAILURE records the failure and lets the loop go on, so one case that wrongly
            // assembles does not hide the results of those after it.
            ADD_FAILURE() << "no error";
        } catch (const SourceError& e) {
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.column, c.column);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Assembler, CommandLineToolReportsFileLineColumnAndLeavesNoOutput) {
    std::string dir = temp_dir();
    std::string src = dir + "/bad.kvs", out = dir + "/bad.kuv", err = dir + "/err.txt";
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the tool is started.
    std::ofstream(src) << "function main\n  do\n    frobnicate\n";
    std::string cmd = std::string(KUVIX_ASM) + " " + src + " -o " + out + " 2> " + err;
    // A nonzero status alone would also result if the shell could not start the tool. The check of
    // the message below shows that the tool ran and rejected the source.
    EXPECT_NE(std::system(cmd.c_str()), 0);
    std::ifstream e(err);
    // The extra parentheses around the first argument are needed: without them the line declares a
    // function instead of a string.
    std::string message((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find(src + ":3:5: error: unknown element 'frobnicate'"), std::string::npos) << message;
    struct stat st;
    EXPECT_NE(stat(out.c_str(), &st), 0) << "an output file was left behind";
    DIR* d = opendir(dir.c_str());
    // Names that begin with a dot are not counted, which leaves out the entries for the directory
    // itself and its parent.
    int files = 0;
    while (dirent* ent = readdir(d)) files += ent->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(files, 2); // the source and the message, no temporary file
}

// Runs the command, stores what std::system returns in status and gives back the text from stderr.
// The redirection truncates err on each run, so one file can serve several runs and the result
// holds the output of the latest one.
std::string run_tool(const std::string& command, const std::string& err, int& status) {
    status = std::system((command + " 2> " + err).c_str());
    std::ifstream e(err);
    return std::string((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
}

// Shape errors stop kuvix-asm; warnings are printed and pass, unless -Werror makes them errors.
TEST(Assembler, CommandLineToolPrintsShapeMessagesAndWerrorStopsOnWarnings) {
    std::string dir = temp_dir();
    std::string bad = dir + "/bad.kvs", warn = dir + "/warn.kvs", out = dir + "/out.kuv",
                err = dir + "/err.txt";
    // Two mistakes on different lines, and both are expected from the same run: the shape checks
    // go on after the first error. The 5 stands in column 8, after four spaces, the word if and a
    // space.
    std::ofstream(bad) << "function main\n  do\n    if 5\n    return_code\n";
    std::ofstream(warn) << "function main\n  do\n    break\n";
    struct stat st;
    int status = 0;
    std::string message = run_tool(std::string(KUVIX_ASM) + " " + bad + " -o " + out, err, status);
    EXPECT_NE(status, 0);
    EXPECT_NE(message.find(bad + ":3:8: error: '5' is a number, but if_cond reads a truth value"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(bad + ":4:5: error: return_code needs a number"), std::string::npos) << message;
    EXPECT_NE(stat(out.c_str(), &st), 0) << "an output file was left behind";

    message = run_tool(std::string(KUVIX_ASM) + " " + warn + " -o " + out, err, status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(message.find(warn + ":3:5: warning: break outside a loop"), std::string::npos) << message;
    EXPECT_EQ(stat(out.c_str(), &st), 0);
    // Remove the output of the successful run. Otherwise the check that -Werror writes nothing
    // would find this older file.
    std::remove(out.c_str());

    message = run_tool(std::string(KUVIX_ASM) + " -Werror " + warn + " -o " + out, err, status);
    EXPECT_NE(status, 0);
    // The position and wording are those of the warning; only the severity word changes.
    EXPECT_NE(message.find(warn + ":3:5: error: break outside a loop"), std::string::npos) << message;
    EXPECT_NE(stat(out.c_str(), &st), 0);

    // Without the checks the tree is written as it stands, for tests of what the compiler does with it.
    message = run_tool(std::string(KUVIX_ASM) + " --unchecked " + bad + " -o " + out, err, status);
    EXPECT_EQ(status, 0) << message;
    EXPECT_EQ(message, "");
    std::vector<uint8_t> written;
    ASSERT_TRUE(read_file(out, written));
    // assemble accepts this source without throwing, although the tool rejects it by default. The
    // shape checks are a separate step, and --unchecked must give exactly the bytes that assemble
    // and write_image give.
    EXPECT_EQ(written, assemble_bytes("function main\n  do\n    if 5\n    return_code\n"));
}

// Fixes the node order that index-based references rely on. The three forests are GLOBAL, LOCAL
// and PROGRAM, each a flat array with a parent before its children, and flags say whether children
// or a sibling follow. A function is a chain: its GLOBAL node gives the index of its LOCAL node,
// and that one the index of its body in PROGRAM.
TEST(Assembler, TreeShapesFollowTheCompilersLayout) {
    ImageModel m = assemble("number total = 4\n"
                            "function main \"Title\"\n"
                            "  in\n    command_line\n  out\n    return_code\n"
                            "  do\n    @total (+ @total 12)\n"
                            "    return_code (@twice x=@total)\n"
                            "function twice\n  in\n    number x = 0\n  out\n    number y = 0\n"
                            "  do\n    @y (* 2 @x)\n",
                            ".");
    const auto& g = m.forest[0];
    const auto& l = m.forest[1];
    const auto& p = m.forest[2];
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].element_id, EL_real);
    EXPECT_EQ(g[0].data_section, SECTION_REAL);
    // The node does not hold the number itself. data_section names the pool and data_index the
    // item in it; the index is signed, hence the cast.
    EXPECT_EQ(m.reals[size_t(g[0].data_index)], 4.0);
    EXPECT_EQ(m.texts[size_t(g[0].text_index)][0], "total");
    EXPECT_EQ(g[1].element_id, EL_function);
    EXPECT_EQ(g[1].data_section, SECTION_LOCAL);
    EXPECT_EQ(g[1].data_index, 0); // the main function is LOCAL node 0
    EXPECT_EQ(m.texts[size_t(g[1].text_index)][0], "Title");
    EXPECT_EQ(g[0].flags, NODE_HAS_SIBLING);
    // The last node among its siblings has no sibling bit, which is how a reader knows that the
    // list ends.
    EXPECT_EQ(g[2].flags, 0u);
    // LOCAL: main (function, iparam, command_line, oparam, return_code), then twice.
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[0].element_id, EL_function);
    EXPECT_EQ(l[0].data_section, SECTION_PROGRAM);
    EXPECT_EQ(l[0].data_index, 0);
    EXPECT_EQ(l[1].element_id, EL_iparam);
    EXPECT_EQ(l[1].flags, NODE_HAS_CHILDREN | NODE_HAS_SIBLING);
    EXPECT_EQ(l[2].element_id, EL_command_line);
    EXPECT_EQ(l[5].element_id, EL_function);
    // main takes LOCAL nodes 0 to 4, so the tree of twice starts at 5. Its parameter x is then
    // node 7 and its result y node 9, the indexes used by the references below.
    EXPECT_EQ(g[2].data_index, 5);
    // PROGRAM: main's body; the assignment is a reference with its value as the child.
    EXPECT_EQ(p[0].element_id, EL_function);
    EXPECT_EQ(p[1].ref_kind, REF_GLOBAL);
    EXPECT_EQ(p[1].ref_index, 0);
    // A reference carries the element id of what it refers to, here a number, besides the kind and
    // index of the reference.
    EXPECT_EQ(p[1].element_id, EL_real);
    EXPECT_EQ(p[2].element_id, EL_plus);
    EXPECT_EQ(p[4].element_id, EL_num); // 12: num with the digit children 1, 2
    EXPECT_EQ(p[4].flags, NODE_HAS_CHILDREN);
    EXPECT_EQ(p[5].element_id, EL_digit_1);
    EXPECT_EQ(p[5].flags, NODE_HAS_SIBLING);
    EXPECT_EQ(p[6].element_id, EL_digit_2);
    // A digit is an element like any other and is imported by name, so the node's ref_index leads
    // to the text "1".
    EXPECT_EQ(m.imports[size_t(p[5].ref_index)], "1");
    // The call: a reference to the GLOBAL function node, its argument a LOCAL reference to the parameter.
    EXPECT_EQ(p[8].ref_kind, REF_GLOBAL);
    EXPECT_EQ(p[8].element_id, EL_function);
    EXPECT_EQ(p[8].ref_index, 2);
    EXPECT_EQ(p[9].ref_kind, REF_LOCAL);
    EXPECT_EQ(p[9].ref_index, 7); // twice's parameter x
    EXPECT_EQ(l[7].element_id, EL_real);
    EXPECT_EQ(p[10].ref_kind, REF_GLOBAL);
    // twice's body reads its own locals by LOCAL references.
    EXPECT_EQ(p[11].element_id, EL_function);
    EXPECT_EQ(l[5].data_index, 11);
    EXPECT_EQ(p[12].ref_kind, REF_LOCAL);
    EXPECT_EQ(p[12].ref_index, 9);
    for (int f = 0; f < 3; ++f)
        for (const auto& n : m.forest[f])
            if (n.ref_kind == REF_ELEMENT) {
                const char* name = element_name(n.element_id);
                // This must stop the test, since the next line compares a std::string with the
                // pointer, and that is undefined for null.
                ASSERT_NE(name, nullptr);
                EXPECT_EQ(m.imports[size_t(n.ref_index)], name);
            }
}

TEST(Assembler, ListsCarrySizeIndexAndStep) {
    ImageModel m = assemble("list l size=12 index=-1 step=2\n  text t = \"a\"\n", ".");
    const auto& g = m.forest[0];
    // In order: the list, its size with the digits 1 and 2 below it, the index, the step and the
    // one text. The size is spelled as digit elements, while the index and the step are items in
    // the pool of reals.
    ASSERT_EQ(g.size(), 7u);
    EXPECT_EQ(g[0].element_id, EL_list);
    EXPECT_EQ(g[1].element_id, EL_list_size);
    EXPECT_EQ(g[2].element_id, EL_digit_1);
    EXPECT_EQ(g[3].element_id, EL_digit_2);
    EXPECT_EQ(g[4].element_id, EL_list_index);
    EXPECT_EQ(m.reals[size_t(g[4].data_index)], -1.0);
    EXPECT_EQ(g[5].element_id, EL_list_auto);
    EXPECT_EQ(m.reals[size_t(g[5].data_index)], 2.0);
    EXPECT_EQ(g[6].element_id, EL_text);
    EXPECT_EQ(g[6].data_section, SECTION_TEXT);
}

TEST(Assembler, HexNumbersAreWholeNumbersAndSixteenDigitsABitPattern) {
    ImageModel m =
        assemble("number colour = 0x2B00FF\nnumber low = -0x10\nnumber infinite = 0x7FF0000000000000\n"
                 "number big = 0x0000000000000010\n",
                 ".");
    ASSERT_EQ(m.reals.size(), 4u);
    // 0x2B00FF is 43 * 65536 + 255 = 2818303. Six digits are read as an integer; only the full
    // sixteen are taken as the bits of a double.
    EXPECT_EQ(m.reals[0], 2818303.0);
    EXPECT_EQ(m.reals[1], -16.0);
    EXPECT_EQ(m.reals[2], INFINITY);
    uint64_t bits = 0;
    // Compare the bits and not the value: the number 16.0 has a different bit pattern from the
    // double whose bits are 0x10.
    std::memcpy(&bits, &m.reals[3], 8);
    EXPECT_EQ(bits, 0x10u); // a denormal, given by its bits
    EXPECT_THROW(assemble("number n = 0x12G\n", "."), SourceError);
}

TEST(Assembler, EveryExampleRoundTripsByteForByte) {
    DIR* d = opendir(KUVIX_EXAMPLES_DIR);
    ASSERT_NE(d, nullptr);
    int seen = 0;
    while (dirent* ent = readdir(d)) {
        std::string name = ent->d_name;
        // The length test has to come first. For a name shorter than 4 characters size() - 4 would
        // wrap around and substr would throw.
        if (name.size() < 5 || name.substr(name.size() - 4) != ".kvs") continue;
        SCOPED_TRACE(name);
        std::ifstream f(std::string(KUVIX_EXAMPLES_DIR) + "/" + name);
        std::string src((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> image;
        try {
            image = assemble_bytes(src, KUVIX_EXAMPLES_DIR);
        } catch (const SourceError& e) {
            FAIL() << e.line << ":" << e.column << ": " << e.what();
        }
        EXPECT_EQ(check_image(image.data(), static_cast<uint32_t>(image.size())), ImageCheck::NORMAL);
        expect_round_trip(image);
        ++seen;
    }
    closedir(d);
    // Keeps the test from passing when the directory holds no or hardly any sources.
    EXPECT_GE(seen, 3);
}

TEST(Assembler, ResourcesFromBmpAndWavFiles) {
    std::string dir = temp_dir();
    // Icon: the reserved transparent colour in the left half, shadow at the bottom row, red elsewhere.
    write_bytes(dir + "/icon.bmp", bmp24(32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
                    // The rows count from the bottom, so y == 0 is the lowest line. It wins over
                    // the left half: pixel (0, 0) is shadow, not transparent.
                    if (y == 0) return (97u << 16) | (30u << 8) | 111u;
                    return x < 16 ? (149u << 16) | (34u << 8) | 140u : 0xFF0000u;
                }));
    // The width of 50 is chosen by its effect: rows have 2 bytes of padding, and a reader that
    // ignored them would shift the rows after the first.
    write_bytes(dir + "/pic.bmp",
                bmp24(50, 3, [](uint32_t x, uint32_t) -> uint32_t { return x < 25 ? 0xFFFFFFu : 0u; }));
    write_bytes(dir + "/f0.bmp", bmp24(8, 4, [](uint32_t, uint32_t) -> uint32_t { return 0x0000FFu; }));
    write_bytes(dir + "/f1.bmp", bmp24(8, 4, [](uint32_t, uint32_t) -> uint32_t { return 0x00FF00u; }));
    write_bytes(dir + "/pcm.wav", wav(1, 2, 11025, 16, {}, {1, 2, 3, 4, 5, 6, 7, 8}));
    write_bytes(dir + "/adpcm.wav", wav(2, 1, 22050, 4, {0xAA, 0xBB}, {9, 9, 9}));
    write_bytes(dir + "/tune.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6});
    std::string src = "icon i = file \"icon.bmp\"\n"
                      "picture p = file \"pic.bmp\"\n"
                      "sprite s = frames \"f0.bmp\" \"f1.bmp\" phases=2 directions=1 delay=110 steps=4\n"
                      "sound a = file \"pcm.wav\"\n"
                      "sound b = file \"adpcm.wav\"\n"
                      "music m = file \"tune.mid\"\n"
                      "map level = cells 3 2\n  row @i @i:7 0\n  row 0:1 @i\n";
    std::vector<uint8_t> image = assemble_bytes(src, dir);
    ImageModel m = read_back(image);
    ASSERT_EQ(m.icons.size(), 1u);
    std::vector<uint8_t> px = unpack(m.icons[0], 32, 32);
    // The decoded pixels also start with the bottom row. Index 1 is the shadow and index 0,
    // checked next in row 5, column 3, is transparent.
    EXPECT_EQ(px[0], 1);
    EXPECT_EQ(px[32 * 5 + 3], 0);
    uint8_t red = map_colour(255, 0, 0);
    // Indexes 0 and 1 have these special meanings, so an ordinary colour must map to 2 or above.
    EXPECT_GE(red, 2);
    EXPECT_EQ(px[32 * 5 + 20], red);
    ASSERT_EQ(m.pictures.size(), 1u);
    EXPECT_EQ(m.pictures[0].width, 50u);
    EXPECT_EQ(m.pictures[0].height, 3u);
    std::vector<uint8_t> pic = unpack(m.pictures[0].payload, 50, 3);
    EXPECT_EQ(pic[10], map_colour(255, 255, 255));
    EXPECT_EQ(pic[50 + 40], map_colour(0, 0, 0));
    ASSERT_EQ(m.sprites.size(), 1u);
    const SpriteItem& sp = m.sprites[0];
    EXPECT_EQ(sp.phases, 2u);
    EXPECT_EQ(sp.width, 8);
    EXPECT_EQ(sp.height, 4);
    EXPECT_EQ(sp.delay, 110u);
    EXPECT_EQ(sp.steps, 4.0);
    ASSERT_EQ(sp.pictures.size(), 2u);
    EXPECT_EQ(unpack(sp.pictures[1], 8, 4)[5], map_colour(0, 255, 0));
    ASSERT_EQ(m.sounds.size(), 2u);
    EXPECT_EQ(m.sounds[0].rate, 11025u);
    EXPECT_EQ(m.sounds[0].channels, 2);
    EXPECT_EQ(m.sounds[0].bits, 16);
    EXPECT_EQ(m.sounds[0].data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Not PCM: the format block (18 bytes + 2 extra, extra size at offset 16) goes first.
    EXPECT_EQ(m.sounds[1].format_tag, 2);
    ASSERT_EQ(m.sounds[1].data.size(), 18u + 2 + 3);
    EXPECT_EQ(m.sounds[1].data[16], 2);
    EXPECT_EQ(m.sounds[1].data[18], 0xAA);
    EXPECT_EQ(m.sounds[1].data[20], 9);
    ASSERT_EQ(m.music.size(), 1u);
    EXPECT_EQ(m.music[0].size(), 8u);
    ASSERT_EQ(m.maps.size(), 1u);
    // Each cell is a pair of numbers. Icon i has index 0, so @i gives 0, 0 and @i:7 gives 0, 7.
    // The second row names only two of its three cells, and the last one is filled with 0, 0.
    EXPECT_EQ(m.maps[0].cells, (std::vector<uint32_t>{0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(m.palette, default_palette_bytes());
    expect_round_trip(image);
}

TEST(Assembler, TextsInSeveralLanguagesAndCodePages) {
    std::string src = "language en id=9 codepage=1252\n"
                      "language cs id=5 codepage=1250\n"
                      "language ru id=25 codepage=1251\n"
                      "text a = \"5 \xE2\x82\xAC\"\n"
                      "text b = {en=\"yes\" cs=\"ano ě\" ru=\"\xD0\xB4\xD0\xB0\"}\n"
                      "text c = \"raw \\x81 byte\"\n";
    std::vector<uint8_t> image = assemble_bytes(src);
    ImageModel m = read_back(image);
    ASSERT_EQ(m.languages.size(), 3u);
    EXPECT_EQ(m.languages[1].language, 5u);
    EXPECT_EQ(m.languages[2].code_page, 1251u);
    uint32_t blocks;
    // The section table starts at byte 16 with 32 bytes per entry, and the block count lies 20
    // bytes into the entry. There is one block per language.
    std::memcpy(&blocks, image.data() + 16 + 32 * SECTION_TEXT + 20, 4);
    EXPECT_EQ(blocks, 3u);
    // a, its name, b, its name, c, its name
    ASSERT_EQ(m.texts.size(), 6u);
    EXPECT_EQ(m.texts[0][0], "5 \x80"); // the euro sign in each block's code page
    EXPECT_EQ(m.texts[0][1], "5 \x80");
    // The source is UTF-8 and converted separately for each block: the euro sign is 0x80 in code
    // pages 1250 and 1252 but 0x88 in 1251. The first index is the item, the second the language
    // block.
    EXPECT_EQ(m.texts[0][2], "5 \x88");
    EXPECT_EQ(m.texts[2][1], "ano \xEC");
    EXPECT_EQ(m.texts[2][2], "\xE4\xE0");
    // An escape such as \x81 names a stored byte directly, with no conversion from UTF-8.
    EXPECT_EQ(m.texts[4][0], "raw \x81 byte");
    expect_round_trip(image);
}

TEST(Assembler, AlternateMagicStoresTransformedTextBytes) {
    std::string src = "image alternate\ntext a = \"AB\"\n";
    std::vector<uint8_t> image = assemble_bytes(src);
    EXPECT_EQ(check_image(image.data(), static_cast<uint32_t>(image.size())), ImageCheck::ALTERNATE);
    EXPECT_EQ(std::memcmp(image.data(), "REL\x01", 4), 0);
    std::vector<uint8_t> plain = assemble_bytes("text a = \"AB\"\n");
    // Same layout; only the text bytes differ, each stored as the constant minus the byte.
    ASSERT_EQ(image.size(), plain.size());
    size_t diffs = 0;
    // Starts after the 4 bytes of the magic, which differ by design.
    for (size_t i = 4; i < image.size(); ++i)
        if (image[i] != plain[i]) {
            ++diffs;
            EXPECT_EQ(image[i], static_cast<uint8_t>(TEXT_STORE_CONSTANT - plain[i]));
        }
    EXPECT_EQ(diffs, 2u + 1u); // "AB" and the "a" of the name
    ImageModel m = read_back(image);
    EXPECT_TRUE(m.alternate);
    EXPECT_EQ(m.texts[0][0], "AB");
    expect_round_trip(image);
}

TEST(Assembler, RawFormKeepsWhatTheHighLevelFormCannotSay) {
    ImageModel m = assemble("number x = 1\nnumber y = 2\nfunction main\n  do\n    @x 3\n", ".");
    // The changes below are made in the model because the source used above has no plain way to
    // write them. They set bits and words that must survive even though they do not affect the
    // declarations.
    m.forest[0][0].flags |= 0x04;              // editor state bit
    m.forest[0][1].flags &= ~NODE_HAS_SIBLING; // a top-level node without its sibling bit
    m.forest[2][1].icon_index = 0;
    m.forest[2][1].flags |= 0x80; // switched off
    m.entries[SECTION_CLASS].reserved[1] = 7;
    // Negative zero and NaN are cases where comparing doubles misleads: -0.0 equals 0.0 and NaN
    // differs from itself. The round trip compares bytes, so both must return with the same bits.
    m.reals.push_back(-0.0);
    m.reals.push_back(NAN);
    m.trailing = {1, 2, 3};
    m.section_tail[SECTION_MUSIC] = {9};
    m.editor_word = 2050;
    std::vector<uint8_t> image = write_image(m);
    expect_round_trip(image);
}

TEST(ImageReader, MalformedImagesAreRejectedNotOverrun) {
    std::ifstream f(std::string(KUVIX_EXAMPLES_DIR) + "/factorial.kvs");
    std::string src((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> image = assemble_bytes(src);
    // Each length is below the full size, so each part is a true prefix of a good image: 0, 7, 14
    // bytes and so on. The reader must refuse it and say why.
    for (size_t cut = 0; cut < image.size(); cut += 7) {
        std::vector<uint8_t> part(image.begin(), image.begin() + static_cast<long>(cut));
        ImageModel m;
        std::string error;
        EXPECT_FALSE(read_image(part.data(), part.size(), m, error)) << cut;
        EXPECT_FALSE(error.empty());
    }
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bad = image;
        // The first 16 bytes are left alone, so the damage falls on the section table and what
        // follows it rather than on the magic.
        for (int k = 0; k < 4; ++k) bad[16 + rng() % (bad.size() - 16)] = static_cast<uint8_t>(rng());
        ImageModel m;
        std::string error;
        // Damage may leave an image that is still readable, so success is no error here. The model
        // must then hold every byte, including odd values, for the writer to give back the same
        // image.
        if (read_image(bad.data(), bad.size(), m, error)) {
            EXPECT_EQ(write_image(m), bad);
        }
    }
}

} // namespace
} // namespace kuvix::tools

// The readable disassembly: the form people write when it gives back every byte, else the raw form.
#include "image/image_writer.h"
#include "image/vocabulary.h"
#include "tools/common/assembler.h"
#include "tools/common/resources.h"
#include "tools/common/source_text.h"

#include "tests/host/tools/common/program_sources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kuvix::tools {
namespace {

// Lines of the raw form that the readable form never writes.
bool has_raw_statement(const std::string& text) {
    // Only the start of a line counts: rfind with position 0 tests for a prefix. An indented line,
    // or a text that contains one of these words later in its line, does not match.
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        for (const char* w : {"forest ", "pool ", "import ", "tail ", "trailing", "gap"})
            if (line.rfind(w, 0) == 0) return true;
    }
    return false;
}

// Disassembles, checks the form chosen, and assembles the text back: the bytes must be the same.
Disassembly round_trip(const std::vector<uint8_t>& image, bool want_readable) {
    // Reads the image again instead of taking a model from the caller, so what is disassembled is
    // what the bytes say.
    ImageModel m;
    std::string error;
    EXPECT_TRUE(read_image(image.data(), image.size(), m, error)) << error;
    Disassembly d = disassemble_program(m);
    EXPECT_EQ(d.readable, want_readable) << d.fallback_reason << "\n" << d.source;
    if (want_readable) {
        EXPECT_FALSE(has_raw_statement(d.source)) << d.source;
    } else {
        EXPECT_NE(d.source.find("raw form"), std::string::npos);
        // Searching for an empty string succeeds in any text, so this check means something only
        // together with the next one.
        EXPECT_NE(d.source.find(d.fallback_reason), std::string::npos);
        EXPECT_FALSE(d.fallback_reason.empty());
    }
    try {
        // The directory does not exist, so the disassembly has to carry pictures, sounds and other
        // data inline and may not refer to files.
        EXPECT_EQ(write_image(assemble(d.source, "/nonexistent")), image) << d.source;
    } catch (const SourceError& e) {
        ADD_FAILURE() << "does not assemble: " << e.line << ":" << e.column << ": " << e.what() << "\n"
                      << d.source;
    }
    return d;
}

// The base image read back, changed, written again and round-tripped.
Disassembly changed_round_trip(const std::vector<uint8_t>& base,
                               const std::function<void(ImageModel&)>& change, bool want_readable) {
    // The change works on a model read back from the bytes, and the result is written before the
    // check. Each call therefore starts from an unchanged base, and the cases cannot affect one
    // another. The change has to keep indexes and pools consistent enough for the image to be read
    // again.
    ImageModel m;
    std::string error;
    EXPECT_TRUE(read_image(base.data(), base.size(), m, error)) << error;
    change(m);
    return round_trip(write_image(m), want_readable);
}

TEST(ReadableForm, EveryExampleAndTestProgramComesBackAsWritten) {
    std::vector<std::string> sources = program_sources();
    // A lower bound on the number of programs, so that a wrong or empty directory fails instead of
    // passing with nothing checked.
    ASSERT_GE(sources.size(), 20u);
    for (const std::string& path : sources) {
        SCOPED_TRACE(path);
        // Files named in a program are looked up next to that program, so each source gets its own
        // directory.
        std::string dir = path.substr(0, path.rfind('/'));
        std::vector<uint8_t> image;
        try {
            image = write_image(assemble(read_text(path), dir));
        } catch (const SourceError& e) {
            ADD_FAILURE() << e.line << ":" << e.column << ": " << e.what();
            // Go on with the next program, so that one source that does not assemble leaves the
            // others checked.
            continue;
        }
        Disassembly d = round_trip(image, true);
        // Names come back from the texts, references by name, calls with named arguments.
        EXPECT_EQ(d.source.find("@g:"), std::string::npos) << d.source;
        // References by number, written @g: and @l:, and the text attribute are what the readable
        // form uses when a name is not enough. Ordinary programs must come back without them.
        EXPECT_EQ(d.source.find("@l:"), std::string::npos) << d.source;
        EXPECT_EQ(d.source.find("[text="), std::string::npos) << d.source;
    }
}

// Forms of the source that must come back readable, with the text they come back as.
TEST(ReadableForm, DeclarationsResourcesAndAttributesComeBackReadable) {
    std::string icon_data;
    {
        // A 32 by 32 icon has 1024 pixels. The values run through 0 to 6 again and again, and the
        // packed stream is written as base64, the form the source takes for inline data.
        PixelImage img{32, 32, std::vector<uint8_t>(1024)};
        for (size_t k = 0; k < img.pixels.size(); ++k) img.pixels[k] = static_cast<uint8_t>(k % 7);
        std::vector<uint8_t> packed = pack_pixels(img);
        icon_data = base64_encode(packed.data(), packed.size());
    }
    // The expected pieces are the disassembler's own spelling and not copies of the source. For
    // example, 1e300 comes back as 1e+300, width moves behind steps, and a text named "my var" is
    // declared as my_var with the original name kept in an attribute. A second use of that name
    // becomes my_var_2.
    struct Case {
        std::string source;
        std::vector<std::string> expected; // lines (or pieces of lines) of the readable text
    } cases[] = {
        {"icon dots = packed\n  | " + icon_data +
             "\nicon red = fill 7\nicon same = @red\n"
             "picture flat = fill 20 10 3\nmap level = cells 3 2\n  row 0 1:7\n  row 0:1\n",
         {"icon dots = packed\n  | ", "icon red = fill 7\n", "icon same = @red\n",
          "picture flat = fill 20 10 3\n", "map level = cells 3 2\n  row 0 1:7\n  row 0:1\n"}},
        {"sprite walker = packed phases=2 width=2 height=1 delay=110 steps=4\n  frame\n    | AQI=\n  frame\n"
         "sprite plain\nsprite odd = phases=2 level=5\nsound beep = packed rate=11025 tag=2 channels=2 "
         "bits=4\n"
         "  | AQIDBA==\nsound quiet\nmusic tune = packed\n  | TVRoZA==\nmusic none\n",
         {"sprite walker = packed phases=2 delay=110 steps=4 width=2 height=1\n  frame\n    | AQI=\n  "
          "frame\n",
          "sprite plain\n", "sprite odd = phases=2 level=5\n",
          "sound beep = packed rate=11025 tag=2 channels=2 bits=4\n", "sound quiet\n",
          "music tune = packed\n  | TVRoZA==\n", "music none\n"}},
        {"truth yes = true\nnumber big = 1e300\nnumber neg = -0\nnumber tiny = 5E-324\ntext empty = \"\"\n"
         "text odd = \"a\\\\b\\\"c\\r\\n\\x01\"\n",
         {"truth yes = true\n", "number big = 1e+300\n", "number neg = -0\n", "number tiny = 5e-324\n",
          "text empty = \"\"\n", "text odd = \"a\\\\b\\\"c\\r\\n\\x01\"\n"}},
        // Names the texts cannot give: kept by attributes, the name made from what the text has.
        {"text named = \"x\" [text=\"my var\"]\nnumber unnamed = 3 [notext]\nnumber again = 4 [text=1]\n"
         "group [text={en=\"Group\"}]\n  number inner = 2 [icon=1 off]\n"
         "  list things size=3 index=1 step=-1 [text=\"the things\"]\n    text thing = \"a\"\n",
         {"text my_var = \"x\" [text=\"my var\"]\n", "number number_1 = 3 [notext]\n",
          "number my_var_2 = 4 [text=1]\n", "group [text=\"Group\"]\n", "  number inner = 2 [off icon=1]\n",
          "  list the_things size=3 index=1 step=-1 [text=\"the things\"]\n    text thing = \"a\"\n"}},
        {"language en id=9 codepage=1252\nlanguage cs id=5 codepage=1250\n"
         "function main {en=\"Start\" cs=\"Začátek\"} [icon=0]\n  in\n    command_line\n  out\n    "
         "return_code\n"
         "  number x = 5\n  do [off]\n    @x (@twice v=@x)\n    return_code (@twice v=(@twice))\n"
         "    text_const [text=0]\n    \"literal\" [icon=1]\n    #1000 1 [off]\n"
         "function twice [notext]\n  in\n    number v = 1\n  out\n    number r = 0\n  do\n    @r (* @v 2)\n",
         {"function main {en=\"Start\" cs=\"Začátek\"} [icon=0]\n", "  do [off]\n    @x (@function_1 v=@x)\n",
          "    return_code (@function_1 v=@function_1)\n", "    text_const [text=0]\n",
          "    \"literal\" [icon=1]\n", "    #1000 1 [off]\n", "function function_1 [notext]\n"}},
        // A local of the same name as a global the function does not use keeps its name.
        {"number x = 1\nfunction main\n  do\n    @x 2\nfunction f\n  number x = 3\n  do\n    @x 4\n",
         {"number x = 1\n", "  number x = 3\n  do\n    @x 4\n"}},
        {"image alternate editor=2050\nsection 1 reserved2=7\nimport real foo\nnumber n = 2\n",
         {"image alternate editor=2050\n", "section 1 reserved2=7", "import real foo\n", "number n = 2\n"}},
        // The first slot's value without its name where that gives the same bytes; a value that is no slot
        // stays off its parent's line, where it would be taken as that slot.
        {"number n = 0\nfunction main\n  do\n    repeat repeat_num=3\n      while_body\n        @n 1\n"
         "    if if_cond=(< @n 1)\n      if_then\n        @n 2\n    @n (text_length text_source=\"ab\")\n",
         {"    repeat 3\n      while_body\n", "    if (< @n 1)\n      if_then\n",
          "    @n (text_length text_source=\"ab\")\n"}},
        {"text t = \"\"\nfunction main\n  do\n    repeat\n      10\n      while_body\n        @t \"y\"\n"
         "    @t\n      text_left\n        \"x\"\n        text_source \"abc\"\n",
         {"    repeat\n      10\n      while_body\n",
          "    @t\n      text_left\n        \"x\"\n        text_source \"abc\"\n"}},
        {"image nolanguages\nnumber n = 2 [notext]\nfunction main [notext]\n  do\n    @n 3\n",
         {"image nolanguages\n", "number number_1 = 2 [notext]\n",
          "function main [notext]\n  do\n    @number_1 3\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<uint8_t> image;
        try {
            image = write_image(assemble(c.source, "/nonexistent"));
        } catch (const SourceError& e) {
            ADD_FAILURE() << e.line << ":" << e.column << ": " << e.what();
            continue;
        }
        // "import" is a raw statement, but an image whose IMPORT list is not the one made for it needs it.
        bool import_line = c.source.find("import ") != std::string::npos;
        // These steps repeat round_trip instead of calling it, because round_trip refuses an
        // import line and one of the cases needs it.
        ImageModel m;
        std::string error;
        ASSERT_TRUE(read_image(image.data(), image.size(), m, error));
        Disassembly d = disassemble_program(m);
        EXPECT_TRUE(d.readable) << d.fallback_reason << "\n" << d.source;
        if (!import_line) {
            EXPECT_FALSE(has_raw_statement(d.source)) << d.source;
        }
        // Checked in the case with an import line too: even there the trees must not be written
        // out node by node.
        EXPECT_EQ(d.source.find("forest"), std::string::npos) << d.source;
        for (const std::string& piece : c.expected)
            EXPECT_NE(d.source.find(piece), std::string::npos) << "missing: " << piece << "\n" << d.source;
        try {
            // Finding the pieces is not enough, since a wrong attribute elsewhere would go
            // unnoticed. The bytes settle whether the whole text means the same image.
            EXPECT_EQ(write_image(assemble(d.source, "/nonexistent")), image) << d.source;
        } catch (const SourceError& e) {
            ADD_FAILURE() << e.line << ":" << e.column << ": " << e.what() << "\n" << d.source;
        }
    }
}

// GLOBAL nodes: 0 a, 1 b, 2 t, 3 group, 4 g, 5 f, 6 main, 7 helper. LOCAL: 0 main, 1 in, 2 command_line,
// 3 out, 4 return_code, 5 loc, 6 helper, 7 in, 8 p, 9 q. Texts: 0 "a", 1 "b", 2 "hi", 3 "t", 4 "g", 5 "f",
// 6 "Main", 7 "helper", 8 "loc", 9 "" (p's value), 10 "p", 11 "q". Reals: a, b, g, loc, q.
const char* const BASE =
    "number a = 1\nnumber b = 2\ntext t = \"hi\"\ngroup\n  number g = 3\ntruth f = true\n"
    "function main \"Main\"\n  in\n    command_line\n  out\n    return_code\n"
    "  number loc = 4\n  do\n    @a @b\n    @loc (+ @g 1)\n    return_code (@helper p=@t)\n"
    "function helper\n  in\n    text p = \"\"\n  number q = 6\n  do\n    @b (+ 5 @q)\n";
// Each change damages a name or redirects an index, using the numbers listed above BASE, and the
// image must still come back in the readable form. The disassembler makes up a usable name and
// adds an attribute where the bytes would otherwise differ.
TEST(ReadableForm, ImagesTheReadableFormCanSayWithOtherNames) {
    struct Case {
        const char* what;
        std::function<void(ImageModel&)> change;
        std::vector<std::string> expected;
    } cases[] = {
        {"two globals with the same name",
         [](ImageModel& m) { m.texts[1] = {"a"}; },
         {"number a = 1\n", "number a_2 = 2 [text=\"a\"]\n", "@a @a_2\n", "    @a_2 (+ 5 @q)\n"}},
        {"a name that is no identifier",
         [](ImageModel& m) { m.texts[0] = {"3 apples\x81"}; },
         {"number _3_apples = 1 [text=\"3 apples\\x81\"]\n", "@_3_apples @b\n"}},
        {"a declaration without a name",
         [](ImageModel& m) {
             // Node 9 of LOCAL is q, and -1 means that it has no name. Its text is the last in the
             // pool, so removing it shifts no other index and leaves no item without an owner.
             m.forest[1][9].text_index = -1;
             m.texts.pop_back();
         },
         {"  number number_1 = 6 [notext]\n", "    @b (+ 5 @number_1)\n"}},
        {"a local named like a global its function uses",
         [](ImageModel& m) { m.texts[8] = {"a"}; },
         {"  number a_2 = 4 [text=\"a\"]\n", "@a_2 (+ @g 1)\n"}},
        {"a reference to a node that declares nothing",
         [](ImageModel& m) {
             // Points the references to a at the group instead. A group declares no value, so
             // there is no name to write and the reference comes back by its index, @g:3. The
             // nodes keep their old element id, which is why an id attribute appears as well.
             for (auto& n : m.forest[2])
                 if (n.ref_kind == REF_GLOBAL && n.ref_index == 0) n.ref_index = 3; // the group
         },
         {"    @g:3 @b [id=43]\n"}},
        {"an item shared with a local of another function",
         [](ImageModel& m) {
             // Item 3 is the value of loc, which belongs to main and is out of reach of helper. It
             // can be named only as pool and index, [data=6:3]. The real of q is the last one, so
             // it can be dropped without moving the others.
             m.forest[1][9].data_index = 3;
             m.reals.pop_back();
         },
         {"  number q [data=6:3]\n"}},
        {"an item shared with a declaration in reach",
         [](ImageModel& m) {
             // Item 0 is the value of a, a global that helper can see, so the sharing can be
             // written by name as q = @a. The difference from the case above is only which item is
             // shared.
             m.forest[1][9].data_index = 0;
             m.reals.pop_back();
         },
         {"  number q = @a\n"}},
    };
    // One base serves the whole table; changed_round_trip reads it into a new model for each case.
    std::vector<uint8_t> base = write_image(assemble(BASE, "."));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disassembly d = changed_round_trip(base, c.change, true);
        for (const std::string& piece : c.expected)
            EXPECT_NE(d.source.find(piece), std::string::npos) << "missing: " << piece << "\n" << d.source;
    }
}

// Each change gives an image that the reader accepts but declarations cannot express. The
// disassembler must then choose the raw form, give a reason that fits, and still reproduce the
// bytes. The reason is matched in part, so that the details in the message may vary.
TEST(ReadableForm, WhatOnlyTheRawFormCanSayFallsBackAndStillRoundTrips) {
    struct Case {
        const char* what;
        std::function<void(ImageModel&)> change;
        const char* reason;
    } cases[] = {
        {"an editor flag bit", [](ImageModel& m) { m.forest[2][2].flags |= 0x04; }, "has flags 0x"},
        {"a top-level node without its sibling bit",
         [](ImageModel& m) { m.forest[0][0].flags &= ~NODE_HAS_SIBLING; }, "has flags"},
        {"trailing bytes",
         [](ImageModel& m) {
             m.trailing = {1, 2, 3};
         },
         "follow the last section"},
        {"a gap after the section table",
         [](ImageModel& m) {
             // The two bytes lie between the section table and the first section, so the header
             // size has to grow by the same 2 for the reader to find the sections.
             m.header_gap = {9, 9};
             m.header_size += 2;
         },
         "after the section table"},
        {"bytes beyond a section's items", [](ImageModel& m) { m.section_tail[SECTION_MUSIC] = {7}; },
         "beyond its items"},
        {"items out of the order of their declarations",
         [](ImageModel& m) { std::swap(m.forest[0][0].data_index, m.forest[0][1].data_index); },
         "not in the order"},
        {"an item nothing makes", [](ImageModel& m) { m.reals.push_back(0.5); },
         "no declaration or literal makes"},
        {"a truth value that is not 0 or 1", [](ImageModel& m) { m.bools[0] = 2; }, "stored as 2"},
        {"a text shared before it is made",
         [](ImageModel& m) { std::swap(m.forest[0][0].text_index, m.forest[0][1].text_index); },
         "texts are not in the order"},
        {"a custom palette", [](ImageModel& m) { m.palette[0] ^= 1; }, "palette"},
        {"a LOCAL tree no function names", [](ImageModel& m) { m.forest[1].push_back(m.forest[1].back()); },
         "one tree per function"},
    };
    std::vector<uint8_t> base = write_image(assemble(BASE, "."));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disassembly d = changed_round_trip(base, c.change, false);
        EXPECT_NE(d.fallback_reason.find(c.reason), std::string::npos) << d.fallback_reason;
        // The raw form writes the trees as forest blocks, and the line for PROGRAM shows that the
        // whole form was switched and not just one statement added.
        EXPECT_NE(d.source.find("\nforest program\n"), std::string::npos);
    }
}

// Bytes changed at random in a program's trees and pools: whichever form is written, it assembles back to
// the same image.
TEST(ReadableForm, DamagedImagesComeBackInOneFormOrTheOther) {
    std::vector<uint8_t> image = write_image(assemble(BASE, "."));
    // The three forests lie after IMPORT and CLASS.
    auto size_of = [&](int section) {
        // The first 4 bytes of a section's 32-byte table entry hold its size. memcpy is used
        // because the address need not be aligned for a uint32_t.
        uint32_t v;
        std::memcpy(&v, image.data() + 16 + 32 * section, 4);
        return v;
    };
    // Sections follow one another without gaps here, so the start is the header plus the sizes of
    // the two sections in front. If the section order changed, this sum would point at other data.
    size_t start = IMAGE_HEADER_SIZE + size_of(SECTION_IMPORT) + size_of(SECTION_CLASS);
    // GLOBAL, LOCAL and PROGRAM are adjacent, so one range covers all three and a random offset
    // can fall in any of them.
    size_t length = size_of(SECTION_GLOBAL) + size_of(SECTION_LOCAL) + size_of(SECTION_PROGRAM);
    // With a fixed seed the same round gives the same damage each time, so the round number in a
    // failure message is enough to find the case again.
    std::mt19937 rng(11);
    int readable = 0, raw = 0;
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> bad = image;
        // Flips one bit at each of two random places. Both may hit the same bit and cancel out,
        // which leaves the original image and is still a valid round.
        for (int k = 0; k < 2; ++k) bad[start + rng() % length] ^= static_cast<uint8_t>(1u << (rng() % 8));
        ImageModel m;
        std::string error;
        // An image the reader refuses has no model to disassemble. Only the damage that gets past
        // the reader matters here.
        if (!read_image(bad.data(), bad.size(), m, error)) continue;
        SCOPED_TRACE(round);
        Disassembly d = disassemble_program(m);
        (d.readable ? readable : raw)++;
        try {
            std::vector<uint8_t> again = write_image(assemble(d.source, "/nonexistent"));
            // Finds the first offset at which the two images differ, for the message only; if one
            // is a prefix of the other it is the length of the shorter.
            size_t at = 0;
            while (at < again.size() && at < bad.size() && again[at] == bad[at]) ++at;
            EXPECT_TRUE(again == bad)
                << (d.readable ? "readable" : "raw") << " form differs at " << at << "\n"
                << d.source;
        } catch (const SourceError& e) {
            ADD_FAILURE() << e.line << ":" << e.column << ": " << e.what() << "\n" << d.source;
        }
    }
    // Both forms have to occur. Otherwise the rounds could all take one path, and the test would
    // pass without having checked the other.
    EXPECT_GT(readable, 0);
    EXPECT_GT(raw, 0);
}

} // namespace
} // namespace kuvix::tools

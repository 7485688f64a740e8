// The shape check of kuvix-asm: each mistake with the message it gets, and silence for what the editor
// writes (every example and program test, and their disassembly).
#include "image/image_writer.h"
#include "tools/common/assembler.h"
#include "tools/common/element_shapes.h"

#include "tests/host/tools/common/program_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kuvix::tools {
namespace {

// Lines 1-9; the body of main starts at line 10, indented by four spaces.
const char* const PROLOGUE = "number n = 0\n"
                             "text t = \"x\"\n"
                             "function f\n"
                             "  in\n"
                             "    number x = 0\n"
                             "  out\n"
                             "    text y = \"\"\n"
                             "function main\n"
                             "  do\n";

// Gives one line per diagnostic, such as 11:7 error: and the message, so a failed expectation
// prints all of them and not only their number.
std::string listing(const std::vector<Diagnostic>& ds) {
    std::string s;
    for (const Diagnostic& d : ds)
        s += std::to_string(d.line) + ":" + std::to_string(d.column) + (d.error ? " error: " : " warning: ") +
             d.message + "\n";
    return s;
}

TEST(ShapeCheck, EachMistakeGetsItsMessageAtItsPlace) {
    struct Case {
        const char* body;
        int line, column;
        // True for an error, false for a warning. Only the last two cases, the break outside a
        // loop and the argument y, are warnings.
        bool error;
        const char* message;
    } cases[] = {
        // A body below a loop that takes its commands only in a slot.
        {"    repeat 10\n      @n (+ @n 1)\n", 11, 7, true,
         "repeat ignores '@n (+ @n 1)', which is none of its slots: put it under a while_body line"},
        {"    repeat\n      10\n      while_body\n        @n 1\n", 11, 7, true,
         "repeat ignores '10', which is none of its slots: write repeat repeat_num=10"},
        {"    @t (text_left \"abc\" 2)\n", 10, 25, true,
         "text_left ignores '2', which is none of its slots: write text_left text_left_count=2"},
        {"    if (< @n 1) if_cond=true\n      if_then\n        @n 1\n", 10, 17, true,
         "if_cond is given twice: if reads only the first"},
        {"    if\n      if_cond\n        true\n        false\n", 13, 9, true,
         "if_cond holds one value: the compiler ignores 'false'"},
        // Operands of a type the compiler cannot read there.
        {"    if 5\n      if_then\n        @n 1\n", 10, 8, true,
         "'5' is a number, but if_cond reads a truth value: the compiler uses its default, true, instead"},
        {"    return_code (+ 1 \"a\")\n", 10, 22, true,
         "\"a\" is a text, but + reads a number: the compiler leaves it out"},
        {"    @n (+ 1 @t)\n", 10, 13, true,
         "'@t' is a text, but + reads a number: the compiler leaves it out"},
        {"    @n (text_length 5)\n", 10, 21, true,
         "'5' is a number, but text_length reads a text: the compiler leaves it out, and text_length with "
         "it"},
        {"    @n (break)\n", 10, 8, true,
         "(break) is a command, but @n holds a number: the compiler leaves the assignment out"},
        {"    wait \"x\"\n", 10, 10, true,
         "\"x\" is a text, but wait reads a number: the compiler leaves it out, and wait runs without it"},
        {"    + 1 2\n", 10, 5, true, "'+ 1 2' is a number, not a command: the compiler leaves it out"},
        {"    if_cond true\n", 10, 5, true,
         "'if_cond true' is a slot of if, not a command: the compiler leaves it out"},
        {"    branch @n\n      branch_case branch_case_value=\"a\"\n        @n 1\n", 11, 37, true,
         "\"a\" is a text, but the branch tests a number: the compiler leaves this case value out"},
        // Operands the compiler never reads.
        {"    @n (sin 1 2)\n", 10, 15, true, "sin reads one operand: the compiler ignores '2'"},
        {"    @n (pi 2)\n", 10, 12, true, "pi takes no operands: the compiler ignores '2'"},
        {"    @n (+ @n 1) 5\n", 10, 17, true, "@n assigns one value: the compiler ignores '5'"},
        {"    @n (@n 5)\n", 10, 12, true,
         "@n reads its variable and takes no operand: the compiler ignores '5'"},
        // Missing operands without a default.
        {"    return_code\n", 10, 5, true,
         "return_code needs a number: without one the compiler leaves it out"},
        {"    @n\n", 10, 5, true,
         "@n as a command assigns a value, and none is given: the compiler leaves it out; write @n VALUE"},
        {"    @n (+)\n", 10, 8, true,
         "+ needs at least one operand (a number): without one the compiler leaves it out"},
        {"    branch\n      branch_case\n        @n 1\n", 10, 5, true,
         "branch has no value to test: without one the compiler leaves it out; write branch VALUE"},
        {"    @n (list_index)\n", 10, 8, true,
         "list_index names the list whose index it reads or sets by a reference to it: write @LIST [id=256]"},
        // Calls.
        {"    @n (@f)\n", 10, 8, true,
         "@f gives no number: the function declares no number under out, so the compiler leaves the call "
         "out"},
        {"    @f 2\n", 10, 8, true, "@f ignores '2', which is none of its arguments: write x=2"},
        {"    @f x=1 2\n", 10, 12, true,
         "@f ignores '2', which is none of its arguments: pass arguments as NAME=VALUE (its parameters: x)"},
        {"    @f x=1 x=2\n", 10, 12, true, "x is given twice: the call passes only the first"},
        {"    @f x=\"one\"\n", 10, 10, true,
         "\"one\" is a text, but the parameter x holds a number: x keeps its starting value"},
        // What the run-time takes by a rule of its own.
        {"    break\n", 10, 5, false, "break outside a loop leaves the function: write return to say so"},
        {"    @f y=\"z\"\n", 10, 8, false,
         "y is no parameter (it is not under in): the argument only sets its starting value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        CheckedAssembly a;
        try {
            a = assemble_checked(std::string(PROLOGUE) + c.body, "/nonexistent");
        } catch (const SourceError& e) {
            // A SourceError means the assembly stopped and returned no diagnostics to compare, so
            // the case fails here and the loop goes on to the next one.
            ADD_FAILURE() << e.line << ":" << e.column << ": " << e.what();
            continue;
        }
        // Asserted, since the next line reads element 0. A wrong count prints the whole listing
        // and ends the test, so the cases after it do not run.
        ASSERT_EQ(a.diagnostics.size(), 1u) << listing(a.diagnostics);
        const Diagnostic& d = a.diagnostics[0];
        EXPECT_EQ(d.line, c.line);
        EXPECT_EQ(d.column, c.column);
        EXPECT_EQ(d.error, c.error);
        EXPECT_EQ(d.message, c.message);
    }
}

// Names that are not declared, or not in the vocabulary, stop the assembly with the nearest name.
TEST(ShapeCheck, TyposOfNamesStopTheAssemblyWithTheNearestName) {
    // There is no error flag here: these names end in a thrown SourceError, not in a collected
    // diagnostic. The suggestion is part of the message, and zzz, which is close to no declared
    // name, gets none.
    struct Case {
        const char* body;
        int line, column;
        const char* message;
    } cases[] = {
        {"    @nn 1\n", 10, 5, "'nn' is not declared: did you mean @n?"},
        {"    retrun_code 1\n", 10, 5, "unknown element 'retrun_code': did you mean return_code?"},
        {"    repeat repeat_nm=2\n", 10, 12, "unknown slot element 'repeat_nm': did you mean repeat_num?"},
        {"    @f xx=1\n", 10, 8, "function f has no parameter 'xx': did you mean x?"},
        {"    @zzz 1\n", 10, 5, "'zzz' is not declared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        try {
            assemble_checked(std::string(PROLOGUE) + c.body, "/nonexistent");
            ADD_FAILURE() << "no error";
        } catch (const SourceError& e) {
            // The position is that of the wrong name itself: for repeat_nm it is column 12, where
            // the slot name starts, not column 5, where repeat stands.
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.column, c.column);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// What the editor writes, and what the disassembler writes back, passes without a word.
TEST(ShapeCheck, ExamplesProgramTestsAndTheirDisassemblyPassWithoutAWord) {
    std::vector<std::string> sources = program_sources();
    // With an empty list the loop would pass without having tested anything, so too few sources
    // end the test here.
    ASSERT_GE(sources.size(), 20u);
    for (const std::string& path : sources) {
        SCOPED_TRACE(path);
        CheckedAssembly a;
        try {
            a = assemble_checked(read_text(path), path.substr(0, path.rfind('/')));
        } catch (const SourceError& e) {
            ADD_FAILURE() << e.line << ":" << e.column << ": " << e.what();
            continue;
        }
        EXPECT_TRUE(a.diagnostics.empty()) << listing(a.diagnostics);
        // The reference for the round trip: the model is turned into text, the text into a second
        // model, and the image of that one must have the same bytes as this.
        std::vector<uint8_t> image = write_image(a.model);
        Disassembly d = disassemble_program(a.model);
        EXPECT_TRUE(d.readable) << d.fallback_reason;
        // This call is outside the try block, so a SourceError from the disassembled text ends the
        // whole test, not just the turn of this source. The source's own folder is not passed, so
        // the text has to assemble without it.
        CheckedAssembly again = assemble_checked(d.source, "/nonexistent");
        EXPECT_TRUE(again.diagnostics.empty()) << listing(again.diagnostics) << d.source;
        EXPECT_EQ(write_image(again.model), image) << d.source;
    }
}

// An element whose first slot takes a value takes it without the slot's name: the same bytes.
TEST(ShapeCheck, APositionalOperandFillsTheFirstSlot) {
    // Two spellings of one body that must give the same image. In the fifth pair the bare value
    // comes after a named slot and still goes to text_source.
    struct Case {
        const char* positional;
        const char* named;
    } cases[] = {
        {"    repeat 10\n      while_body\n        @n 1\n",
         "    repeat repeat_num=10\n      while_body\n        @n 1\n"},
        {"    if (< @n 1)\n      if_then\n        @n 1\n",
         "    if if_cond=(< @n 1)\n      if_then\n        @n 1\n"},
        {"    while (< @n 3) while_body=(@n (+ @n 1))\n",
         "    while while_cond=(< @n 3) while_body=(@n (+ @n 1))\n"},
        {"    @t (text_left \"abc\" text_left_count=2)\n",
         "    @t (text_left text_source=\"abc\" text_left_count=2)\n"},
        {"    @t (text_left text_left_count=2 \"abc\")\n",
         "    @t (text_left text_left_count=2 text_source=\"abc\")\n"},
        {"    branch @n\n      branch_default\n        @n 1\n",
         "    branch branch_value=@n\n      branch_default\n        @n 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.positional);
        CheckedAssembly a = assemble_checked(std::string(PROLOGUE) + c.positional, ".");
        EXPECT_TRUE(a.diagnostics.empty()) << listing(a.diagnostics);
        // Only the positional form is checked for diagnostics; the named one is just assembled, to
        // give the bytes to compare with.
        EXPECT_EQ(write_image(a.model), write_image(assemble(std::string(PROLOGUE) + c.named, ".")));
    }
    // Only the first operand without a name; on the lines below, a value stays a child of its own.
    EXPECT_EQ(positional_slot(EL_repeat), EL_repeat_num);
    EXPECT_EQ(positional_slot(EL_plus), -1);
    EXPECT_EQ(positional_slot(EL_return_code), -1);
}

// Trees changed at random: the check reads them as the compiler would, within bounds, and every message
// points into the text it was given.
TEST(ShapeCheck, DamagedTreesAreCheckedWithinTheirBounds) {
    // A small program with a call, a loop, a branch and named slots, so that random changes can
    // hit different kinds of nodes. It is written and read back, so each round starts from a tree
    // the reader accepts.
    std::vector<uint8_t> image = write_image(
        assemble(std::string(PROLOGUE) + "    @n (+ @n (@f x=2))\n    repeat 3 while_body=(@n 1)\n"
                                         "    branch @n\n      branch_case branch_case_value=1\n"
                                         "        @t (text_left \"ab\" text_left_count=@n)\n",
                 "."));
    ImageModel base;
    std::string error;
    ASSERT_TRUE(read_image(image.data(), image.size(), base, error)) << error;
    // The seed is fixed and the raw numbers are reduced with %, not through a library
    // distribution, so a given round makes the same changes on every run and platform.
    std::mt19937 rng(7);
    int messages = 0;
    for (int round = 0; round < 600; ++round) {
        // A fresh copy for each round, so damage does not add up beyond the three changes below.
        ImageModel m = base;
        for (int k = 0; k < 3; ++k) {
            auto& forest = m.forest[rng() % 3];
            // An empty forest has no node to pick, and % 0 in the next line would be undefined.
            // The change is dropped, so a round may make fewer than three.
            if (forest.empty()) continue;
            ProgramTreeNode& n = forest[rng() % forest.size()];
            // Changes one field: an id from 0 to 699, one of the eight low flag bits, a reference
            // kind from 0 to 3, or a reference index from -5 to 34 (0 to 39, less 5). Two changes
            // may fall on the same node.
            switch (rng() % 4) {
            case 0: n.element_id = static_cast<int32_t>(rng() % 700); break;
            case 1: n.flags ^= 1u << (rng() % 8); break;
            case 2: n.ref_kind = rng() % 4; break;
            default: n.ref_index = static_cast<int32_t>(rng() % 40) - 5; break;
            }
        }
        std::vector<uint8_t> bad = write_image(m);
        // Damage that the reader refuses never reaches the checker. Otherwise m is now what the
        // reader made of the bytes, and that model is the one disassembled.
        if (!read_image(bad.data(), bad.size(), m, error)) continue;
        SCOPED_TRACE(round);
        std::string text = disassemble(m);
        // One more than the number of newlines, so two lines that both end in a newline count as
        // 3, and a position just after the last newline still passes.
        int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        try {
            CheckedAssembly a = assemble_checked(text, "/nonexistent");
            // Diagnostics are reported beside the model and must not alter it: even a wrongly
            // shaped tree has to come back as the same bytes.
            EXPECT_EQ(write_image(a.model), bad);
            for (const Diagnostic& d : a.diagnostics) {
                EXPECT_TRUE(d.line >= 1 && d.line <= lines && d.column >= 1) << d.line << ":" << d.column;
                EXPECT_FALSE(d.message.empty());
                ++messages;
            }
        } catch (const SourceError& e) {
            ADD_FAILURE() << e.line << ":" << e.column << ": " << e.what() << "\n" << text;
        }
    }
    // Without this, 600 rounds with no diagnostic at all would pass although the checks in the
    // inner loop had never run.
    EXPECT_GT(messages, 0);
}

// Every hand-written compile function the run-time registers has a shape in the checker.
TEST(ShapeCheck, EveryCustomRowOfTheRunTimeHasAShape) {
    std::string missing;
    for (auto [id, type] : undescribed_custom_rows())
        missing += std::string(element_name(id)) + " as type " + std::to_string(int(type)) + "\n";
    EXPECT_TRUE(missing.empty()) << "describe these in CUSTOM_SHAPES (tools/common/element_shapes.cpp):\n"
                                 << missing;
    ASSERT_NE(element_shape(EL_wait, ValueType::COMMAND), nullptr);
    EXPECT_EQ(element_shape(EL_wait, ValueType::COMMAND)->form, ShapeForm::OPTIONAL_OPERAND);
    // A shape belongs to an element and a type together: wait has one as a command, and a null
    // pointer comes back for it as a number.
    EXPECT_EQ(element_shape(EL_wait, ValueType::NUMBER), nullptr);
}

} // namespace
} // namespace kuvix::tools

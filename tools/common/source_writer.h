// What the two source writers of the disassembler share: quoting, numbers, the tree shape of a forest
// and the lines both forms begin with.
#pragma once
#include "image/image_writer.h"

#include <string>
#include <vector>

namespace kuvix::tools {

bool is_word(const std::string& s);
bool is_operator(const std::string& s); // + - * / = <> ...

// A quoted text; bytes above 127 are decoded in the code page (0 = keep every such byte escaped).
std::string quote(const std::string& bytes, uint32_t code_page);

// The shortest number literal that reads back to the same double; 0x + the bits when not finite.
std::string number(double d);

// The tree shape of a forest as the loader reads it from the structure flags.
struct TreeShape {
    std::vector<int> depth;
    std::vector<uint32_t> derived; // the structure flags the assembler's layout gives this shape
    std::vector<std::vector<int>> kids;
    std::vector<int> roots;
    int max_depth = 0;
};

TreeShape tree_shape(const std::vector<ProgramTreeNode>& nodes);

// Lines both forms begin with: image options, languages, section entry fields. Returns the language tags.
std::vector<std::string> header_lines(const ImageModel& m, std::string& out);

// A text item as a source text: "..." when every block says the same, else {tag="..." ...}.
std::string text_value(const ImageModel& m, const std::vector<std::string>& tags,
                       const std::vector<std::string>& blocks);

// Data lines ("| " + base64) at the indent.
std::string base64_lines(int indent, const std::vector<uint8_t>& bytes);

// The IMPORT list as import lines.
std::string import_lines(const ImageModel& m);

// A section's name without its padding.
std::string section_name(int s);

// The raw form: every item of every section, the forests node by node.
std::string raw_source(const ImageModel& m);

// Thrown where the readable form cannot say what the image holds; the raw form is written instead.
struct Unreadable {
    std::string why;
};

// The readable form; throws Unreadable.
std::string readable_source(const ImageModel& m);

} // namespace kuvix::tools

// Building small program images for the loader tests and loading them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/pools.h"
#include "image/image_writer.h"
#include "image/language.h"
#include "image/loader.h"

namespace kuvix::test {

// Elements the fixtures use.
constexpr int32_t E_MINUS = 10, E_DIGIT0 = 17, E_POINT = 27, E_EXP = 28, E_NUMBER = 43, E_FUNCTION = 47,
                  E_SPRITE = 49, E_TEXT = 51, E_LIST = 56, E_BOOL = 63, E_LIST_SIZE = 255, E_LIST_INDEX = 256,
                  E_LIST_STEP = 257;
// A forest lies flat in preorder: KIDS says the next node is this node's first child, NEXT says a
// sibling follows once this node's whole subtree has ended.
constexpr uint32_t KIDS = NODE_HAS_CHILDREN, NEXT = NODE_HAS_SIBLING;

// The value -1 stands for no section, no index and no text.
inline ProgramTreeNode node(uint32_t flags, int32_t element, int32_t section = -1, int32_t index = -1,
                            int32_t text = -1) {
    // The members are filled by position, and the text comes before the element here, the reverse
    // of the parameter order.
    return {flags, REF_ELEMENT, 0, section, index, -1, text, element};
}

// Characters other than the three signs must be '0' to '9': '7' gives E_DIGIT0 + 7 = 24.
inline ProgramTreeNode digit(uint32_t flags, char c) {
    switch (c) {
    case '-': return node(flags, E_MINUS);
    case '.': return node(flags, E_POINT);
    case 'E': return node(flags, E_EXP);
    default: return node(flags, E_DIGIT0 + (c - '0'));
    }
}

// The nodes of a list_size element whose digit children write the text (last child without sibling).
inline std::vector<ProgramTreeNode> size_node(uint32_t flags, const std::string& digits) {
    // Without digits KIDS stays off, or the node after this one would be read as its child.
    std::vector<ProgramTreeNode> nodes{node(flags | (digits.empty() ? 0 : KIDS), E_LIST_SIZE)};
    // "12" gives three nodes: the size node, a '1' with NEXT and a '2' without.
    for (size_t i = 0; i < digits.size(); ++i)
        nodes.push_back(digit(i + 1 < digits.size() ? NEXT : 0, digits[i]));
    return nodes;
}

// The two vectors must be distinct, since insert cannot take its range from the vector it grows.
inline void append(std::vector<ProgramTreeNode>& to, const std::vector<ProgramTreeNode>& nodes) {
    to.insert(to.end(), nodes.begin(), nodes.end());
}

// A test fills the model, then load() turns it into bytes and loads those into the global pools.
// Loaded records point into bytes, so bytes must stay unchanged while they are in use.
struct LoaderTest : ::testing::Test {
    ImageModel model;
    std::vector<uint8_t> bytes;

    LoaderTest() {
        RecordKind<MapRecord>::free = map_record_free;
        select_language(LANGUAGE_ENGLISH_ROW);
        // The main function: declared in GLOBAL, defined in LOCAL, its body in PROGRAM.
        model.forest[0] = {node(0, E_FUNCTION, SECTION_LOCAL, 0)};
        model.forest[1] = {node(0, E_FUNCTION, SECTION_PROGRAM, 0)};
        model.forest[2] = {node(0, E_FUNCTION)};
    }
    // This body runs before the members are destroyed, so the pools let go of their records while
    // bytes still exists.
    ~LoaderTest() override {
        pools_clear();
        loader_release();
        select_language(LANGUAGE_ENGLISH_ROW);
    }

    void write() { bytes = write_image(model); }
    // Loads bytes as they stand, so a test can call write(), change the image and then load the
    // changed form.
    LoadResult load_bytes() {
        ProgramImage image{bytes.data(), static_cast<uint32_t>(bytes.size()), false};
        return load_program_image(image);
    }
    // Builds the image anew, which drops earlier edits made to bytes.
    LoadResult load() {
        write();
        return load_bytes();
    }

    // The words of a section entry, for images the writer would not make.
    void set_entry_word(int section, int word, uint32_t value) {
        // Words count from 0, and word 0 is the data size that section_offset adds up.
        std::memcpy(bytes.data() + sizeof(ImageHeader) + section * sizeof(SectionEntry) + word * 4, &value,
                    4);
    }
    // Sections lie back to back behind the header and table, so an offset is IMAGE_HEADER_SIZE
    // plus the sizes of the sections before it.
    size_t section_offset(int section) const {
        size_t offset = IMAGE_HEADER_SIZE;
        for (int s = 0; s < section; ++s) {
            uint32_t size;
            std::memcpy(&size, bytes.data() + sizeof(ImageHeader) + s * sizeof(SectionEntry), 4);
            offset += size;
        }
        return offset;
    }

    // Copies by the stored length, so a zero byte inside a text would not cut it short.
    static std::string text(int32_t i) {
        const TextString& t = text_pool.get(i);
        return std::string(t.chars(), static_cast<size_t>(t.length()));
    }
};

} // namespace kuvix::test

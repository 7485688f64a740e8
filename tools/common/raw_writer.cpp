// The raw form of the disassembler: every item of every section, the forests node by node, so that any
// image comes back byte for byte.
#include "tools/common/source_text.h"
#include "tools/common/source_writer.h"

#include "image/vocabulary.h"
#include "tools/common/resources.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace kuvix::tools {

namespace {

// The raw form: every item of every section, the forests node by node.
class RawWriter {
  public:
    // Keeps a reference to the model, which must outlive the writer.
    explicit RawWriter(const ImageModel& m) : m_(m) {}
    std::string run();

  private:
    const ImageModel& m_;
    std::string out_;
    // Set from header_lines at the start of run, and needed by text_value for each pool text.
    std::vector<std::string> tags_;

    // One level is two spaces, which the lexer reads back as nesting.
    void line(int indent, const std::string& s) { out_ += std::string(size_t(indent) * 2, ' ') + s + "\n"; }
    void data(int indent, const std::vector<uint8_t>& bytes) { out_ += base64_lines(indent, bytes); }
    void forest(int f);
};

// Writes one node per line and leaves out whatever equals its default, so an attribute appears
// just where the stored value differs from the one implied by the tree or the element's name.
void RawWriter::forest(int f) {
    static const char* const NAMES[] = {"global", "local", "program"};
    const auto& nodes = m_.forest[f];
    line(0, std::string("forest ") + NAMES[f]);
    std::map<std::string, int> first_import;
    // emplace keeps the first index of a repeated name: imports a, b, a map a to 0. A node that
    // uses the second a then needs imp=2.
    for (size_t k = 0; k < m_.imports.size(); ++k) first_import.emplace(m_.imports[k], static_cast<int>(k));
    TreeShape sh = tree_shape(nodes);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const ProgramTreeNode& node = nodes[i];
        uint32_t derived = sh.derived[i];
        std::string head, attrs;
        auto attr = [&](const std::string& a) { attrs += (attrs.empty() ? "" : " ") + a; };
        if (node.ref_kind == REF_ELEMENT) {
            const ElementInfo* e = element_info(node.element_id);
            std::string default_import;
            if (e) {
                std::string nm = e->name;
                // A name that would not read back as a single word is replaced by the identifier
                // in the head; the default import is still looked up by the name.
                head = is_word(nm) || is_operator(nm) ? nm : std::string(e->identifier);
                default_import = nm;
            } else {
                head = "#" + std::to_string(node.element_id);
                default_import = "element_" + std::to_string(node.element_id);
            }
            auto it = first_import.find(default_import);
            if (it == first_import.end() || it->second != node.ref_index)
                attr("imp=" + std::to_string(node.ref_index));
        } else {
            // A reference kind without a letter keeps its number: kind 5 with index 3 becomes
            // @k5:3, which the lexer reads as one reference.
            if (node.ref_kind == REF_GLOBAL)
                head = "@g:";
            else if (node.ref_kind == REF_LOCAL)
                head = "@l:";
            else
                head = "@k" + std::to_string(node.ref_kind) + ":";
            head += std::to_string(node.ref_index);
            attr("id=" + std::to_string(node.element_id));
        }
        // derived holds the flags that follow from the node's place in the tree. With derived 0x3,
        // flags 0x3 write nothing, 0x13 writes off, and 0x7 writes flags=0x7.
        if (node.flags == (derived | 0x10))
            attr("off");
        else if (node.flags != derived) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%X", node.flags);
            attr(std::string("flags=") + buf);
        }
        // Both halves are written if either is set, so a lone index 4 gives data=-1:4, still a
        // single number token for the lexer.
        if (node.data_section != -1 || node.data_index != -1)
            attr("data=" + std::to_string(node.data_section) + ":" + std::to_string(node.data_index));
        if (node.icon_index != -1) attr("icon=" + std::to_string(node.icon_index));
        if (node.text_index != -1) attr("text=" + std::to_string(node.text_index));
        std::string s = head;
        if (!attrs.empty()) s += " [" + attrs + "]";
        // A preview for the reader, at most 40 bytes of the first language's text. It follows a #
        // and a space, so it is a comment and the text= index alone carries the value.
        if (node.text_index >= 0 && size_t(node.text_index) < m_.texts.size() && !m_.languages.empty()) {
            std::string t = m_.texts[size_t(node.text_index)][0];
            if (t.size() > 40) t = t.substr(0, 40);
            s += "  # " + quote(t, m_.languages[0].code_page);
        }
        // One level deeper than the tree depth, since the forest line is the parent of the root
        // nodes.
        line(sh.depth[i] + 1, s);
    }
}

// Pool items are written in index order, because their position is what text= and the other
// indices refer to; the number after # merely helps to find an item.
std::string RawWriter::run() {
    tags_ = header_lines(m_, out_);
    if (!m_.header_gap.empty()) line(0, "gap"), data(1, m_.header_gap);
    out_ += import_lines(m_);
    // Count and bytes are tested separately, so that a count without data or data with a zero
    // count is kept as well.
    if (m_.class_count || !m_.class_data.empty())
        line(0, "class count=" + std::to_string(m_.class_count)), data(1, m_.class_data);
    if (m_.struc_count || !m_.struc_data.empty())
        line(0, "struc count=" + std::to_string(m_.struc_count)), data(1, m_.struc_data);
    for (size_t k = 0; k < m_.reals.size(); ++k)
        line(0, "pool real " + number(m_.reals[k]) + "  # " + std::to_string(k));
    for (size_t k = 0; k < m_.texts.size(); ++k)
        line(0, "pool text " + text_value(m_, tags_, m_.texts[k]) + "  # " + std::to_string(k));
    for (size_t k = 0; k < m_.bools.size(); ++k)
        line(0, "pool bool " + std::to_string(m_.bools[k]) + "  # " + std::to_string(k));
    for (size_t k = 0; k < m_.icons.size(); ++k)
        line(0, "pool icon  # " + std::to_string(k)), data(1, m_.icons[k]);
    for (size_t k = 0; k < m_.maps.size(); ++k) {
        const MapItem& map = m_.maps[k];
        line(0, "pool map " + std::to_string(map.width) + " " + std::to_string(map.height) + "  # " +
                    std::to_string(k));
        // Four bytes a cell, copied in the machine's own byte order: 6 cells give 24 bytes. An
        // empty map skips memcpy, as data() of an empty vector may be null.
        std::vector<uint8_t> d(map.cells.size() * 4);
        if (!d.empty()) std::memcpy(d.data(), map.cells.data(), d.size());
        data(1, d);
    }
    for (size_t k = 0; k < m_.pictures.size(); ++k) {
        const PictureItem& p = m_.pictures[k];
        line(0, "pool picture " + std::to_string(p.width) + " " + std::to_string(p.height) + "  # " +
                    std::to_string(k));
        data(1, p.payload);
    }
    for (size_t k = 0; k < m_.sprites.size(); ++k) {
        const SpriteItem& sp = m_.sprites[k];
        line(0, "pool sprite phases=" + std::to_string(sp.phases) + " directions=" +
                    std::to_string(sp.directions) + " standing=" + std::to_string(sp.standing) +
                    " width=" + std::to_string(sp.width) + " height=" + std::to_string(sp.height) +
                    " delay=" + std::to_string(sp.delay) + " level=" + std::to_string(sp.level) +
                    " steps=" + number(sp.steps) + "  # " + std::to_string(k));
        // Each picture gets its own frame line because data lines attach to the statement just
        // above them. The number of frames comes from the stored pictures, not from phases and
        // directions.
        for (const auto& pic : sp.pictures) line(1, "frame"), data(2, pic);
    }
    for (size_t k = 0; k < m_.sounds.size(); ++k) {
        const SoundItem& s = m_.sounds[k];
        line(0, "pool sound rate=" + std::to_string(s.rate) + " tag=" + std::to_string(s.format_tag) +
                    " channels=" + std::to_string(s.channels) + " bits=" + std::to_string(s.bits) + "  # " +
                    std::to_string(k));
        data(1, s.data);
    }
    for (size_t k = 0; k < m_.music.size(); ++k)
        line(0, "pool music  # " + std::to_string(k)), data(1, m_.music[k]);
    // Left out when it is the default of 224 entries with the default bytes; a difference in
    // either writes both.
    if (m_.palette_count != 224 || m_.palette != default_palette_bytes())
        line(0, "palette count=" + std::to_string(m_.palette_count)), data(1, m_.palette);
    for (int s = 0; s < SECTION_COUNT; ++s)
        if (!m_.section_tail[s].empty()) line(0, "tail " + std::to_string(s)), data(1, m_.section_tail[s]);
    if (!m_.trailing.empty()) line(0, "trailing"), data(1, m_.trailing);
    // An empty forest gets no line. The index order must match NAMES in forest.
    for (int f = 0; f < 3; ++f)
        if (!m_.forest[f].empty()) forest(f);
    return out_;
}

} // namespace

std::string raw_source(const ImageModel& m) {
    return RawWriter(m).run();
}

} // namespace kuvix::tools

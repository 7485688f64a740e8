#include "compiler/vocabulary.h"
#include "tools/common/assembler.h"
#include "tools/common/resources.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace kuvix::tools {

namespace {

bool is_word(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

bool is_operator(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::strchr("+-*/=<>", c)) return false;
    return true;
}

// A quoted text; bytes above 127 are decoded in the code page (0 = keep every such byte escaped).
std::string quote(const std::string& bytes, uint32_t code_page) {
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : bytes) {
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else {
            std::string u;
            if (c >= 0x80 && code_page && code_page_byte_to_utf8(c, code_page, u)) {
                // Only when the byte comes back unchanged from its character.
                std::string back;
                size_t bad;
                if (utf8_to_code_page(u, code_page, back, bad) && back.size() == 1 &&
                    static_cast<unsigned char>(back[0]) == c) {
                    out += u;
                    continue;
                }
            }
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string number(double d) {
    char buf[40];
    if (!std::isfinite(d)) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        std::snprintf(buf, sizeof buf, "0x%016llX", static_cast<unsigned long long>(bits));
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.17g", d);
    // The shortest form that reads back to the same double.
    for (int prec = 1; prec <= 17; ++prec) {
        char b2[40];
        std::snprintf(b2, sizeof b2, "%.*g", prec, d);
        if (std::strtod(b2, nullptr) == d &&
            !(d == 0 && std::signbit(d) != std::signbit(std::strtod(b2, nullptr))))
            return b2;
    }
    return buf;
}

class Writer {
  public:
    explicit Writer(const ImageModel& m) : m_(m) {}
    std::string run();

  private:
    const ImageModel& m_;
    std::string out_;
    std::vector<std::string> tags_;

    void line(int indent, const std::string& s) { out_ += std::string(size_t(indent) * 2, ' ') + s + "\n"; }
    void data(int indent, const std::vector<uint8_t>& bytes) {
        std::string b = base64_encode(bytes.data(), bytes.size());
        for (size_t i = 0; i < b.size(); i += 76) line(indent, "| " + b.substr(i, 76));
    }
    std::string text_value(const std::vector<std::string>& blocks);
    void forest(int f);
};

std::string Writer::text_value(const std::vector<std::string>& blocks) {
    std::vector<std::string> q(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) q[b] = quote(blocks[b], m_.languages[b].code_page);
    bool same = true;
    for (size_t b = 1; b < q.size(); ++b) same = same && q[b] == q[0];
    if (same && !q.empty()) return q[0];
    std::string s = "{";
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].empty()) continue;
        if (s.size() > 1) s += " ";
        s += tags_[b] + "=" + q[b];
    }
    return s + "}";
}

void Writer::forest(int f) {
    static const char* const NAMES[] = {"global", "local", "program"};
    const auto& nodes = m_.forest[f];
    line(0, std::string("forest ") + NAMES[f]);
    std::map<std::string, int> first_import;
    for (size_t k = 0; k < m_.imports.size(); ++k) first_import.emplace(m_.imports[k], static_cast<int>(k));
    // Tree structure from the flags, as the loader reads it.
    size_t n = nodes.size();
    std::vector<int> depth(n, 0), has_kids(n, 0), has_next(n, 0);
    std::vector<size_t> stack;
    for (size_t i = 0; i < n;) {
        depth[i] = static_cast<int>(stack.size());
        if ((nodes[i].flags & NODE_HAS_CHILDREN) && i + 1 < n) {
            has_kids[i] = 1;
            stack.push_back(i);
            ++i;
            continue;
        }
        size_t cur = i++;
        while (true) {
            if (nodes[cur].flags & NODE_HAS_SIBLING) {
                if (i < n) has_next[cur] = 1;
                break;
            }
            if (stack.empty()) break;
            cur = stack.back();
            stack.pop_back();
        }
    }
    // Top-level nodes are laid out one after another whatever their sibling flag says.
    size_t last_top = 0;
    for (size_t i = 0; i < n; ++i)
        if (depth[i] == 0) last_top = i;
    for (size_t i = 0; i < n; ++i) {
        const ProgramTreeNode& node = nodes[i];
        bool top_next = depth[i] == 0 && i != last_top;
        bool next = depth[i] == 0 ? top_next : has_next[i] != 0;
        uint32_t derived = (has_kids[i] ? NODE_HAS_CHILDREN : 0) | (next ? NODE_HAS_SIBLING : 0);
        std::string head, attrs;
        auto attr = [&](const std::string& a) { attrs += (attrs.empty() ? "" : " ") + a; };
        if (node.ref_kind == REF_ELEMENT) {
            const ElementInfo* e = element_info(node.element_id);
            std::string default_import;
            if (e) {
                std::string nm = e->name;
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
            if (node.ref_kind == REF_GLOBAL)
                head = "@g:";
            else if (node.ref_kind == REF_LOCAL)
                head = "@l:";
            else
                head = "@k" + std::to_string(node.ref_kind) + ":";
            head += std::to_string(node.ref_index);
            attr("id=" + std::to_string(node.element_id));
        }
        if (node.flags == (derived | 0x10))
            attr("off");
        else if (node.flags != derived) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%X", node.flags);
            attr(std::string("flags=") + buf);
        }
        if (node.data_section != -1 || node.data_index != -1)
            attr("data=" + std::to_string(node.data_section) + ":" + std::to_string(node.data_index));
        if (node.icon_index != -1) attr("icon=" + std::to_string(node.icon_index));
        if (node.text_index != -1) attr("text=" + std::to_string(node.text_index));
        std::string s = head;
        if (!attrs.empty()) s += " [" + attrs + "]";
        if (node.text_index >= 0 && size_t(node.text_index) < m_.texts.size() && !m_.languages.empty()) {
            std::string t = m_.texts[size_t(node.text_index)][0];
            if (t.size() > 40) t = t.substr(0, 40);
            s += "  # " + quote(t, m_.languages[0].code_page);
        }
        line(depth[i] + 1, s);
    }
}

std::string Writer::run() {
    out_ = "# Program image written by kuvix-disasm: assembles back to the same bytes.\n";
    std::string img;
    if (m_.alternate) img += " alternate";
    if (m_.languages.empty()) img += " nolanguages";
    if (m_.version != 1) img += " version=" + std::to_string(m_.version);
    if (m_.editor_word != 2110) img += " editor=" + std::to_string(m_.editor_word);
    if (m_.header_size != IMAGE_HEADER_SIZE) img += " header=" + std::to_string(m_.header_size);
    if (m_.section_count_word != SECTION_COUNT) img += " sections=" + std::to_string(m_.section_count_word);
    if (!img.empty()) line(0, "image" + img);
    // Language tags: a short name per language id, unique per block.
    std::map<std::string, int> used;
    for (size_t b = 0; b < m_.languages.size(); ++b) {
        uint32_t id = m_.languages[b].language;
        std::string tag = id == 5    ? "cs"
                          : id == 7  ? "de"
                          : id == 9  ? "en"
                          : id == 21 ? "pl"
                          : id == 27 ? "sk"
                                     : "l" + std::to_string(id);
        if (used[tag]++) tag += "_" + std::to_string(b);
        tags_.push_back(tag);
        line(0, "language " + tag + " id=" + std::to_string(id) +
                    " codepage=" + std::to_string(m_.languages[b].code_page));
    }
    SectionEntry defaults[SECTION_COUNT];
    default_section_entries(defaults);
    for (int s = 0; s < SECTION_COUNT; ++s) {
        const SectionEntry &e = m_.entries[s], &d = defaults[s];
        std::string f;
        if (std::memcmp(e.name, d.name, 8) != 0) f += " name=" + quote(std::string(e.name, 8), 0);
        if (e.extra1 != d.extra1) f += " extra1=" + std::to_string(e.extra1);
        if (s != SECTION_TEXT && e.extra2 != d.extra2) f += " extra2=" + std::to_string(e.extra2);
        if (e.reserved[0] != d.reserved[0]) f += " reserved1=" + std::to_string(e.reserved[0]);
        if (e.reserved[1] != d.reserved[1]) f += " reserved2=" + std::to_string(e.reserved[1]);
        if (!f.empty()) line(0, "section " + std::to_string(s) + f + "  # " + std::string(SECTION_NAMES[s]));
    }
    if (!m_.header_gap.empty()) line(0, "gap"), data(1, m_.header_gap);
    for (size_t k = 0; k < m_.imports.size(); k += 8) {
        std::string s = "import";
        for (size_t j = k; j < k + 8 && j < m_.imports.size(); ++j) {
            const std::string& nm = m_.imports[j];
            s += " " + (is_word(nm) || is_operator(nm) ? nm : quote(nm, 0));
        }
        line(0, s);
    }
    if (m_.class_count || !m_.class_data.empty())
        line(0, "class count=" + std::to_string(m_.class_count)), data(1, m_.class_data);
    if (m_.struc_count || !m_.struc_data.empty())
        line(0, "struc count=" + std::to_string(m_.struc_count)), data(1, m_.struc_data);
    for (size_t k = 0; k < m_.reals.size(); ++k)
        line(0, "pool real " + number(m_.reals[k]) + "  # " + std::to_string(k));
    for (size_t k = 0; k < m_.texts.size(); ++k)
        line(0, "pool text " + text_value(m_.texts[k]) + "  # " + std::to_string(k));
    for (size_t k = 0; k < m_.bools.size(); ++k)
        line(0, "pool bool " + std::to_string(m_.bools[k]) + "  # " + std::to_string(k));
    for (size_t k = 0; k < m_.icons.size(); ++k)
        line(0, "pool icon  # " + std::to_string(k)), data(1, m_.icons[k]);
    for (size_t k = 0; k < m_.maps.size(); ++k) {
        const MapItem& map = m_.maps[k];
        line(0, "pool map " + std::to_string(map.width) + " " + std::to_string(map.height) + "  # " +
                    std::to_string(k));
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
    if (m_.palette_count != 224 || m_.palette != default_palette_bytes())
        line(0, "palette count=" + std::to_string(m_.palette_count)), data(1, m_.palette);
    for (int s = 0; s < SECTION_COUNT; ++s)
        if (!m_.section_tail[s].empty()) line(0, "tail " + std::to_string(s)), data(1, m_.section_tail[s]);
    if (!m_.trailing.empty()) line(0, "trailing"), data(1, m_.trailing);
    for (int f = 0; f < 3; ++f)
        if (!m_.forest[f].empty()) forest(f);
    return out_;
}

} // namespace

std::string disassemble(const ImageModel& model) {
    Writer w(model);
    return w.run();
}

} // namespace kuvix::tools

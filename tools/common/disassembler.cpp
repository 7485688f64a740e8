// Writes an image back as source: the readable form when it gives back the same bytes, else the raw form.
#include "graphics/pixel_codec.h"
#include "image/vocabulary.h"
#include "tools/common/assembler.h"
#include "tools/common/declarations.h"
#include "tools/common/resources.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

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

// The tree shape of a forest as the loader reads it from the structure flags.
struct Shape {
    std::vector<int> depth;
    std::vector<uint32_t> derived; // the structure flags the assembler's layout gives this shape
    std::vector<std::vector<int>> kids;
    std::vector<int> roots;
    int max_depth = 0;
};

Shape shape_of(const std::vector<ProgramTreeNode>& nodes) {
    Shape sh;
    size_t n = nodes.size();
    sh.depth.assign(n, 0);
    sh.derived.assign(n, 0);
    sh.kids.resize(n);
    std::vector<int> has_kids(n, 0), has_next(n, 0);
    std::vector<size_t> stack;
    for (size_t i = 0; i < n;) {
        sh.depth[i] = static_cast<int>(stack.size());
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
        if (sh.depth[i] == 0) last_top = i;
    std::vector<int> last_at_depth;
    for (size_t i = 0; i < n; ++i) {
        int d = sh.depth[i];
        bool next = d == 0 ? i != last_top : has_next[i] != 0;
        sh.derived[i] = (has_kids[i] ? NODE_HAS_CHILDREN : 0) | (next ? NODE_HAS_SIBLING : 0);
        if (d == 0)
            sh.roots.push_back(static_cast<int>(i));
        else
            sh.kids[size_t(last_at_depth[size_t(d) - 1])].push_back(static_cast<int>(i));
        last_at_depth.resize(size_t(d) + 1);
        last_at_depth[size_t(d)] = static_cast<int>(i);
        sh.max_depth = std::max(sh.max_depth, d);
    }
    return sh;
}

// Lines both forms begin with: image options, languages, section entry fields. Returns the language tags.
std::vector<std::string> header_lines(const ImageModel& m, std::string& out) {
    auto line = [&](const std::string& s) { out += s + "\n"; };
    std::string img;
    if (m.alternate) img += " alternate";
    if (m.languages.empty()) img += " nolanguages";
    if (m.version != 1) img += " version=" + std::to_string(m.version);
    if (m.editor_word != 2110) img += " editor=" + std::to_string(m.editor_word);
    if (m.header_size != IMAGE_HEADER_SIZE) img += " header=" + std::to_string(m.header_size);
    if (m.section_count_word != SECTION_COUNT) img += " sections=" + std::to_string(m.section_count_word);
    if (!img.empty()) line("image" + img);
    // Language tags: a short name per language id, unique per block.
    std::vector<std::string> tags;
    std::map<std::string, int> used;
    for (size_t b = 0; b < m.languages.size(); ++b) {
        uint32_t id = m.languages[b].language;
        std::string tag = id == 5    ? "cs"
                          : id == 7  ? "de"
                          : id == 9  ? "en"
                          : id == 21 ? "pl"
                          : id == 27 ? "sk"
                                     : "l" + std::to_string(id);
        if (used[tag]++) tag += "_" + std::to_string(b);
        tags.push_back(tag);
        line("language " + tag + " id=" + std::to_string(id) +
             " codepage=" + std::to_string(m.languages[b].code_page));
    }
    SectionEntry defaults[SECTION_COUNT];
    default_section_entries(defaults);
    for (int s = 0; s < SECTION_COUNT; ++s) {
        const SectionEntry &e = m.entries[s], &d = defaults[s];
        std::string f;
        if (std::memcmp(e.name, d.name, 8) != 0) f += " name=" + quote(std::string(e.name, 8), 0);
        if (e.extra1 != d.extra1) f += " extra1=" + std::to_string(e.extra1);
        if (s != SECTION_TEXT && e.extra2 != d.extra2) f += " extra2=" + std::to_string(e.extra2);
        if (e.reserved[0] != d.reserved[0]) f += " reserved1=" + std::to_string(e.reserved[0]);
        if (e.reserved[1] != d.reserved[1]) f += " reserved2=" + std::to_string(e.reserved[1]);
        if (!f.empty()) line("section " + std::to_string(s) + f + "  # " + std::string(SECTION_NAMES[s]));
    }
    return tags;
}

// A text item as a source text: "..." when every block says the same, else {tag="..." ...}.
std::string text_value(const ImageModel& m, const std::vector<std::string>& tags,
                       const std::vector<std::string>& blocks) {
    std::vector<std::string> q(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) q[b] = quote(blocks[b], m.languages[b].code_page);
    bool same = true;
    for (size_t b = 1; b < q.size(); ++b) same = same && q[b] == q[0];
    if (same && !q.empty()) return q[0];
    std::string s = "{";
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].empty()) continue;
        if (s.size() > 1) s += " ";
        s += tags[b] + "=" + q[b];
    }
    return s + "}";
}

std::string base64_lines(int indent, const std::vector<uint8_t>& bytes) {
    std::string out, b = base64_encode(bytes.data(), bytes.size());
    for (size_t i = 0; i < b.size(); i += 76)
        out += std::string(size_t(indent) * 2, ' ') + "| " + b.substr(i, 76) + "\n";
    return out;
}

// The raw form: every item of every section, the forests node by node.
class RawWriter {
  public:
    explicit RawWriter(const ImageModel& m) : m_(m) {}
    std::string run();

  private:
    const ImageModel& m_;
    std::string out_;
    std::vector<std::string> tags_;

    void line(int indent, const std::string& s) { out_ += std::string(size_t(indent) * 2, ' ') + s + "\n"; }
    void data(int indent, const std::vector<uint8_t>& bytes) { out_ += base64_lines(indent, bytes); }
    void forest(int f);
};

void RawWriter::forest(int f) {
    static const char* const NAMES[] = {"global", "local", "program"};
    const auto& nodes = m_.forest[f];
    line(0, std::string("forest ") + NAMES[f]);
    std::map<std::string, int> first_import;
    for (size_t k = 0; k < m_.imports.size(); ++k) first_import.emplace(m_.imports[k], static_cast<int>(k));
    Shape sh = shape_of(nodes);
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
        line(sh.depth[i] + 1, s);
    }
}

std::string RawWriter::run() {
    tags_ = header_lines(m_, out_);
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
        line(0, "pool text " + text_value(m_, tags_, m_.texts[k]) + "  # " + std::to_string(k));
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

// Thrown where the readable form cannot say what the image holds; the raw form is written instead.
struct Unreadable {
    std::string why;
};
[[noreturn]] void unreadable(const std::string& why) {
    throw Unreadable{why};
}

// Words that start a declaration where declarations are read; an element of that name is written #id.
bool declaration_keyword(const std::string& w) {
    static const char* const WORDS[] = {"number", "truth", "text", "icon",  "map", "picture", "sprite",
                                        "sound",  "music", "list", "group", "in",  "out",     "do"};
    for (const char* k : WORDS)
        if (w == k) return true;
    return false;
}

bool is_digit_element(int32_t id) {
    return id == EL_digit_minus || id == EL_digit_point || id == EL_digit_exponent ||
           (id >= EL_digit_0 && id <= EL_digit_9);
}
char digit_char(int32_t id) {
    return id == EL_digit_minus      ? '-'
           : id == EL_digit_point    ? '.'
           : id == EL_digit_exponent ? 'E'
                                     : char('0' + id - EL_digit_0);
}

std::string default_import_name(int32_t id) {
    const char* nm = element_name(id);
    return nm ? std::string(nm) : "element_" + std::to_string(id);
}

// A usable name from a text: letters, digits and underscores; empty if nothing is left.
std::string sanitize(const std::string& t) {
    std::string s;
    for (unsigned char c : t) {
        bool ok = c < 0x80 && (std::isalnum(c) || c == '_');
        if (ok)
            s += static_cast<char>(c);
        else if (!s.empty() && s.back() != '_')
            s += '_';
        if (s.size() >= 40) break;
    }
    while (!s.empty() && s.back() == '_') s.pop_back();
    if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) s = "_" + s;
    return s;
}

std::string section_name(int s) {
    std::string n = SECTION_NAMES[s];
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
}

// The form people write: declarations, functions with in/out/do, commands with @name references.
class ReadableWriter {
  public:
    explicit ReadableWriter(const ImageModel& m) : m_(m) {}
    std::string run();

  private:
    const ImageModel& m_;
    std::vector<std::string> tags_;
    Shape sh_[3];
    std::vector<char> need_imp_[3];
    std::vector<char> value_like_[3];
    bool import_line_ = false;
    // Functions: their nodes in the three forests.
    std::vector<int> fn_global_, fn_local_, fn_program_;
    std::map<int, int> fn_of_global_;
    std::vector<int> local_owner_;
    // Names of declarations (and of functions, by their GLOBAL node), per forest.
    std::map<int, std::string> gname_, lname_;
    // What the assembler has made and declared so far while it reads the text being written.
    size_t next_[SECTION_COUNT] = {};
    std::map<std::string, int> gvis_;
    std::vector<std::map<std::string, int>> lvis_;
    int cur_ = -1;                                               // the function being written, -1 in GLOBAL
    std::map<std::pair<int, int>, std::pair<int, int>> creator_; // (section, item) -> (forest, node)

    const ProgramTreeNode& node(int f, int i) const { return m_.forest[f][size_t(i)]; }
    const std::vector<int>& kids(int f, int i) const { return sh_[f].kids[size_t(i)]; }
    std::string where(int f, int i) const {
        static const char* const NAMES[] = {"GLOBAL", "LOCAL", "PROGRAM"};
        return std::string(NAMES[f]) + " node " + std::to_string(i);
    }
    std::string text_of(int32_t ti) const { return text_value(m_, tags_, m_.texts[size_t(ti)]); }
    bool name_fits(int32_t ti, const std::string& name) const;
    std::string name_candidate(int32_t ti) const;
    std::string unique(const std::string& base, bool numbered, const std::set<std::string>& taken) const;

    void plan_imports();
    void plan_functions();
    void plan_names();
    void name_declarations(int f, int i, std::set<std::string>& taken, std::map<int, std::string>& names);
    void compute_value_like(int f);
    bool argument_like(int f, int k) const;

    bool is_group_like(int f, int i) const;
    bool is_typed_decl(int f, int i) const;
    bool num_literal(int f, int i, std::string& digits) const;
    bool literal_digits(int f, int i, std::string& digits) const;
    bool plain(int f, int i) const; // no attributes needed besides the structure flags
    std::string flag_attr(int f, int i) const;
    std::string text_attr(int f, int i);
    std::string attrs(int f, int i, bool with_data, bool with_text, int32_t default_id, bool& first);
    void declare(int f, int i, const std::string& name);
    int resolve(const std::string& name) const; // forest*1e9 + index, -1 when undeclared

    struct Head {
        std::string text;
        bool literal = false;
        bool ref = false;
        int callee = -1;
        int32_t default_id = 0;
    };
    Head head_of(int f, int i, bool decl_context);
    std::string expression(int f, int i, bool parens);
    std::string operand(int f, int i, const Head& parent);
    void command_line(int f, int i, int indent, bool decl_context, std::string& out);
    void declaration(int f, int i, int indent, std::string& out);
    void typed_declaration(int f, int i, int indent, std::string& out);
    void list_declaration(int f, int i, int indent, std::string& out);
    std::string initial_value(const DeclType& type, int32_t item, int indent, std::string& below);
};

bool ReadableWriter::name_fits(int32_t ti, const std::string& name) const {
    for (const std::string& b : m_.texts[size_t(ti)])
        if (b != name) return false;
    return true;
}

std::string ReadableWriter::name_candidate(int32_t ti) const {
    if (ti < 0 || size_t(ti) >= m_.texts.size() || m_.texts[size_t(ti)].empty()) return "";
    const auto& blocks = m_.texts[size_t(ti)];
    for (const std::string& b : blocks)
        if (b != blocks[0]) return "";
    return sanitize(blocks[0]);
}

std::string ReadableWriter::unique(const std::string& base, bool numbered,
                                   const std::set<std::string>& taken) const {
    if (!numbered && !taken.count(base)) return base;
    for (int k = numbered ? 1 : 2;; ++k) {
        std::string s = base + "_" + std::to_string(k);
        if (!taken.count(s)) return s;
    }
}

// IMPORT: left to the assembler when it makes the same list; else the list as it is, with imp= where a
// node names another entry than the first of its element's name.
void ReadableWriter::plan_imports() {
    std::vector<std::string> list;
    std::map<std::string, int> index;
    bool derived = true;
    for (int f = 0; f < 3 && derived; ++f)
        for (const ProgramTreeNode& n : m_.forest[f]) {
            if (n.ref_kind != REF_ELEMENT) continue;
            std::string name = default_import_name(n.element_id);
            auto it = index.find(name);
            int want = it == index.end() ? static_cast<int>(list.size()) : it->second;
            if (want != n.ref_index) {
                derived = false;
                break;
            }
            if (it == index.end()) index.emplace(name, want), list.push_back(name);
        }
    import_line_ = !derived || list != m_.imports;
    index.clear();
    for (size_t k = 0; k < m_.imports.size(); ++k) index.emplace(m_.imports[k], static_cast<int>(k));
    for (int f = 0; f < 3; ++f) {
        need_imp_[f].assign(m_.forest[f].size(), 0);
        if (!import_line_) continue;
        for (size_t i = 0; i < m_.forest[f].size(); ++i) {
            const ProgramTreeNode& n = m_.forest[f][i];
            if (n.ref_kind != REF_ELEMENT) continue;
            auto it = index.find(default_import_name(n.element_id));
            need_imp_[f][i] = it == index.end() || it->second != n.ref_index;
        }
    }
}

// The functions: GLOBAL top-level function nodes, the k-th naming the k-th LOCAL and PROGRAM trees.
void ReadableWriter::plan_functions() {
    for (int g : sh_[0].roots) {
        const ProgramTreeNode& n = node(0, g);
        if (n.ref_kind == REF_ELEMENT && n.element_id == EL_function && n.data_section == SECTION_LOCAL) {
            fn_of_global_[g] = static_cast<int>(fn_global_.size());
            fn_global_.push_back(g);
        }
    }
    size_t count = fn_global_.size();
    if (sh_[1].roots.size() != count || sh_[2].roots.size() != count)
        unreadable("the LOCAL and PROGRAM forests do not hold one tree per function");
    fn_local_ = sh_[1].roots;
    fn_program_ = sh_[2].roots;
    local_owner_.assign(m_.forest[1].size(), -1);
    for (size_t k = 0; k < count; ++k) {
        int g = fn_global_[k], l = fn_local_[k], p = fn_program_[k];
        const ProgramTreeNode &gn = node(0, g), &ln = node(1, l), &pn = node(2, p);
        if (gn.data_index != l || !kids(0, g).empty())
            unreadable("function node " + std::to_string(g) + " of GLOBAL does not fit its LOCAL tree");
        if (ln.ref_kind != REF_ELEMENT || ln.element_id != EL_function ||
            ln.data_section != SECTION_PROGRAM || ln.data_index != p || ln.icon_index != -1 ||
            ln.text_index != -1 || ln.flags != sh_[1].derived[size_t(l)] || need_imp_[1][size_t(l)])
            unreadable("LOCAL node " + std::to_string(l) + " is not a plain function definition");
        if (pn.ref_kind != REF_ELEMENT || pn.element_id != EL_function)
            unreadable("PROGRAM node " + std::to_string(p) + " is not a function");
        int end = k + 1 < count ? fn_local_[k + 1] : static_cast<int>(m_.forest[1].size());
        for (int i = l; i < end; ++i) local_owner_[size_t(i)] = static_cast<int>(k);
    }
}

bool ReadableWriter::is_group_like(int f, int i) const {
    const ProgramTreeNode& n = node(f, i);
    return n.ref_kind == REF_ELEMENT &&
           (n.element_id == EL_group || n.element_id == EL_iparam || n.element_id == EL_oparam);
}

bool ReadableWriter::is_typed_decl(int f, int i) const {
    const ProgramTreeNode& n = node(f, i);
    const DeclType* t = n.ref_kind == REF_ELEMENT ? decl_type_of(n.element_id) : nullptr;
    return t && kids(f, i).empty() && n.data_section == t->section && n.data_index >= 0;
}

void ReadableWriter::name_declarations(int f, int i, std::set<std::string>& taken,
                                       std::map<int, std::string>& names) {
    const ProgramTreeNode& n = node(f, i);
    bool list = n.ref_kind == REF_ELEMENT && n.element_id == EL_list;
    if (is_group_like(f, i) || list) {
        if (list) {
            std::string c = name_candidate(n.text_index);
            std::string nm = unique(c.empty() ? "list" : c, c.empty(), taken);
            taken.insert(nm), names[i] = nm;
        }
        for (int k : kids(f, i)) name_declarations(f, k, taken, names);
    } else if (is_typed_decl(f, i)) {
        std::string c = name_candidate(n.text_index);
        std::string nm = unique(c.empty() ? decl_type_of(n.element_id)->keyword : c, c.empty(), taken);
        taken.insert(nm), names[i] = nm;
    }
}

// Names: functions first (the first one is main), then the global declarations in order; a function's
// locals are unique among themselves and do not hide a global the function refers to.
void ReadableWriter::plan_names() {
    std::set<std::string> taken;
    for (size_t k = 0; k < fn_global_.size(); ++k) {
        std::string c = name_candidate(node(0, fn_global_[k]).text_index);
        std::string nm = k == 0 ? "main" : unique(c.empty() ? "function" : c, c.empty(), taken);
        taken.insert(nm), gname_[fn_global_[k]] = nm;
    }
    for (int g : sh_[0].roots)
        if (!fn_of_global_.count(g)) name_declarations(0, g, taken, gname_);
    for (size_t k = 0; k < fn_local_.size(); ++k) {
        std::set<std::string> local_taken;
        int l = fn_local_[k];
        int end = k + 1 < fn_local_.size() ? fn_local_[k + 1] : static_cast<int>(m_.forest[1].size());
        auto note = [&](const ProgramTreeNode& n) {
            if (n.ref_kind == REF_GLOBAL && gname_.count(n.ref_index))
                local_taken.insert(gname_[n.ref_index]);
        };
        for (int i = l; i < end; ++i) note(node(1, i));
        int p = fn_program_[k];
        int pend = k + 1 < fn_program_.size() ? fn_program_[k + 1] : static_cast<int>(m_.forest[2].size());
        for (int i = p; i < pend; ++i) note(node(2, i));
        for (int c : kids(1, l)) name_declarations(1, c, local_taken, lname_);
    }
}

// Nodes that read well as operands on their parent's line: values, and slots holding one value.
void ReadableWriter::compute_value_like(int f) {
    size_t n = m_.forest[f].size();
    value_like_[f].assign(n, 0);
    for (size_t j = n; j-- > 0;) {
        const ProgramTreeNode& nd = m_.forest[f][j];
        const auto& ks = sh_[f].kids[j];
        bool all = true;
        bool call = nd.ref_kind == REF_GLOBAL && fn_of_global_.count(nd.ref_index);
        for (int k : ks) all = all && (call ? argument_like(f, k) : value_like_[f][size_t(k)]);
        bool v = false;
        std::string digits;
        if (nd.ref_kind != REF_ELEMENT) {
            // A read, or a call with values; a variable with an operand is an assignment.
            v = ks.empty() || (call && all);
        } else if (num_literal(f, static_cast<int>(j), digits)) {
            v = true;
        } else if (const ElementInfo* e = element_info(nd.element_id)) {
            switch (e->kind) {
            case ElementKind::SLOT: // one value; the slots of the control commands hold statements
                v = ks.size() == 1 && all && nd.element_id != EL_if_then && nd.element_id != EL_if_else &&
                    nd.element_id != EL_while_body && nd.element_id != EL_branch_default;
                break;
            case ElementKind::STRUCTURAL:
            case ElementKind::COMMAND: v = false; break;
            default: v = all; break;
            }
        }
        value_like_[f][j] = v;
    }
}

// A kid of a call: a value, or a parameter (a reference) holding one value.
bool ReadableWriter::argument_like(int f, int k) const {
    if (value_like_[f][size_t(k)]) return true;
    const auto& ks = kids(f, k);
    return node(f, k).ref_kind != REF_ELEMENT && ks.size() == 1 && value_like_[f][size_t(ks[0])];
}

bool ReadableWriter::plain(int f, int i) const {
    const ProgramTreeNode& n = node(f, i);
    return n.flags == sh_[f].derived[size_t(i)] && !need_imp_[f][size_t(i)] && n.data_section == -1 &&
           n.data_index == -1 && n.icon_index == -1 && n.text_index == -1;
}

bool ReadableWriter::num_literal(int f, int i, std::string& digits) const {
    const ProgramTreeNode& n = node(f, i);
    return n.ref_kind == REF_ELEMENT && n.element_id == EL_num && literal_digits(f, i, digits);
}

// The kids of a node spell a number literal, each a plain digit element.
bool ReadableWriter::literal_digits(int f, int i, std::string& digits) const {
    if (kids(f, i).empty()) return false;
    digits.clear();
    for (int k : kids(f, i)) {
        const ProgramTreeNode& d = node(f, k);
        if (d.ref_kind != REF_ELEMENT || !is_digit_element(d.element_id) || !kids(f, k).empty() ||
            !plain(f, k))
            return false;
        digits += digit_char(d.element_id);
    }
    return is_number_literal(digits);
}

std::string ReadableWriter::flag_attr(int f, int i) const {
    uint32_t flags = node(f, i).flags, derived = sh_[f].derived[size_t(i)];
    if (flags == derived) return "";
    if (flags == (derived | 0x10)) return "off";
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", flags);
    unreadable(where(f, i) + " has flags " + buf + ", more than its tree shape and the switched-off bit");
}

// The node's own text: text=N for an item made before, text="..." for the next one.
std::string ReadableWriter::text_attr(int f, int i) {
    int32_t ti = node(f, i).text_index;
    if (ti == -1) return "";
    if (ti < 0 || size_t(ti) >= m_.texts.size())
        unreadable(where(f, i) + " names a text that does not exist");
    if (size_t(ti) < next_[SECTION_TEXT]) return "text=" + std::to_string(ti);
    if (size_t(ti) > next_[SECTION_TEXT]) unreadable("the texts are not in the order the program uses them");
    ++next_[SECTION_TEXT];
    return "text=" + text_of(ti);
}

std::string ReadableWriter::attrs(int f, int i, bool with_data, bool with_text, int32_t default_id,
                                  bool& first) {
    const ProgramTreeNode& n = node(f, i);
    std::string a;
    auto add = [&](const std::string& s) {
        if (!s.empty()) a += (a.empty() ? "" : " ") + s;
    };
    first = false;
    if (with_text) {
        std::string t = text_attr(f, i);
        first = t.rfind("text=", 0) == 0 && t.size() > 5 && (t[5] == '"' || t[5] == '{');
        add(t);
    }
    add(flag_attr(f, i));
    if (need_imp_[f][size_t(i)]) add("imp=" + std::to_string(n.ref_index));
    if (n.ref_kind != REF_ELEMENT && n.element_id != default_id) add("id=" + std::to_string(n.element_id));
    if (with_data && (n.data_section != -1 || n.data_index != -1))
        add("data=" + std::to_string(n.data_section) + ":" + std::to_string(n.data_index));
    if (n.icon_index != -1) add("icon=" + std::to_string(n.icon_index));
    return a;
}

int ReadableWriter::resolve(const std::string& name) const {
    if (cur_ >= 0) {
        auto it = lvis_[size_t(cur_)].find(name);
        if (it != lvis_[size_t(cur_)].end()) return 1000000000 + it->second;
    }
    auto it = gvis_.find(name);
    return it == gvis_.end() ? -1 : it->second;
}

void ReadableWriter::declare(int f, int i, const std::string& name) {
    if (f == 0)
        gvis_[name] = i;
    else
        lvis_[size_t(cur_)][name] = i;
}

ReadableWriter::Head ReadableWriter::head_of(int f, int i, bool decl_context) {
    const ProgramTreeNode& n = node(f, i);
    Head h;
    if (n.ref_kind == REF_ELEMENT) {
        if (num_literal(f, i, h.text)) {
            h.literal = true;
            return h;
        }
        if (n.element_id == EL_text_const && kids(f, i).empty() && n.text_index >= 0 &&
            size_t(n.text_index) == next_[SECTION_TEXT] && size_t(n.text_index) < m_.texts.size()) {
            ++next_[SECTION_TEXT];
            h.text = text_of(n.text_index);
            h.literal = true;
            return h;
        }
        const ElementInfo* e = element_info(n.element_id);
        h.text = "#" + std::to_string(n.element_id);
        if (e) {
            std::string nm = e->name, ident = e->identifier;
            if ((is_word(nm) || is_operator(nm)) && element_by_name(nm) == n.element_id)
                h.text = nm;
            else if (is_word(ident) && element_by_name(ident) == n.element_id)
                h.text = ident;
        }
        if (decl_context && declaration_keyword(h.text)) h.text = "#" + std::to_string(n.element_id);
        return h;
    }
    h.ref = true;
    if (n.ref_index < 0) unreadable(where(f, i) + " refers to a negative index");
    if (n.ref_kind == REF_GLOBAL && gname_.count(n.ref_index)) {
        const std::string& nm = gname_[n.ref_index];
        if (resolve(nm) == n.ref_index) {
            auto fn = fn_of_global_.find(n.ref_index);
            h.text = "@" + nm;
            h.callee = fn == fn_of_global_.end() ? -1 : fn->second;
            h.default_id = h.callee >= 0 ? EL_function : node(0, n.ref_index).element_id;
            return h;
        }
    }
    if (n.ref_kind == REF_LOCAL && lname_.count(n.ref_index)) {
        const std::string& nm = lname_[n.ref_index];
        if (resolve(nm) == 1000000000 + n.ref_index) {
            h.text = "@" + nm;
            h.default_id = node(1, n.ref_index).element_id;
            return h;
        }
    }
    // A reference the names do not reach (a node that declares nothing, or one not declared yet).
    h.text = n.ref_kind == REF_GLOBAL  ? "@g:"
             : n.ref_kind == REF_LOCAL ? "@l:"
                                       : "@k" + std::to_string(n.ref_kind) + ":";
    h.text += std::to_string(n.ref_index);
    h.default_id = 0;
    return h;
}

// One operand of a parent: name=value for a call's parameter or a slot, else a head or ( ... ).
std::string ReadableWriter::operand(int f, int i, const Head& parent) {
    const ProgramTreeNode& n = node(f, i);
    const auto& ks = kids(f, i);
    if (ks.size() == 1 && plain(f, i)) {
        if (parent.callee >= 0 && n.ref_kind == REF_LOCAL && lname_.count(n.ref_index)) {
            const std::string& nm = lname_[n.ref_index];
            auto& callee_locals = lvis_[size_t(parent.callee)];
            auto it = callee_locals.find(nm);
            if (it != callee_locals.end() && it->second == n.ref_index &&
                n.element_id == node(1, n.ref_index).element_id)
                return nm + "=" + expression(f, ks[0], true);
        }
        const ElementInfo* e = n.ref_kind == REF_ELEMENT ? element_info(n.element_id) : nullptr;
        if (parent.callee < 0 && e && e->kind == ElementKind::SLOT) {
            std::string nm = e->name, ident = e->identifier;
            std::string key = is_word(nm) && element_by_name(nm) == n.element_id         ? nm
                              : is_word(ident) && element_by_name(ident) == n.element_id ? ident
                                                                                         : "";
            if (!key.empty()) return key + "=" + expression(f, ks[0], true);
        }
    }
    return expression(f, i, true);
}

// A node on one line with every kid as an operand; in ( ) unless it is a single head.
std::string ReadableWriter::expression(int f, int i, bool parens) {
    Head h = head_of(f, i, false);
    bool first;
    std::string a =
        attrs(f, i, true, !(h.literal && node(f, i).element_id == EL_text_const), h.default_id, first);
    std::string s = h.text;
    if (!a.empty() && first) s += " [" + a + "]";
    if (!h.literal)
        for (int k : kids(f, i)) s += " " + operand(f, k, h);
    if (!a.empty() && !first) s += " [" + a + "]";
    bool single = a.empty() && (h.literal || kids(f, i).empty());
    return parens && !single ? "(" + s + ")" : s;
}

// A node as a line: the values among its first kids as operands, the other kids as lines below.
void ReadableWriter::command_line(int f, int i, int indent, bool decl_context, std::string& out) {
    Head h = head_of(f, i, decl_context);
    bool first;
    std::string a =
        attrs(f, i, true, !(h.literal && node(f, i).element_id == EL_text_const), h.default_id, first);
    std::string s = std::string(size_t(indent) * 2, ' ') + h.text;
    if (!a.empty() && first) s += " [" + a + "]";
    const auto& ks = kids(f, i);
    // Structure (groups, cases) and the slots of the control commands hold statements: only their slots
    // go on the line, the rest below it.
    const ProgramTreeNode& n = node(f, i);
    const ElementInfo* e = n.ref_kind == REF_ELEMENT ? element_info(n.element_id) : nullptr;
    bool statements = e && (e->kind == ElementKind::STRUCTURAL || n.element_id == EL_if_then ||
                            n.element_id == EL_if_else || n.element_id == EL_while_body ||
                            n.element_id == EL_branch_default);
    auto inline_kid = [&](int k) {
        if (h.callee >= 0) return argument_like(f, k);
        if (!value_like_[f][size_t(k)]) return false;
        const ProgramTreeNode& c = node(f, k);
        const ElementInfo* ce = c.ref_kind == REF_ELEMENT ? element_info(c.element_id) : nullptr;
        return !statements || (ce && ce->kind == ElementKind::SLOT);
    };
    size_t k = 0;
    if (!h.literal)
        for (; k < ks.size() && inline_kid(ks[k]); ++k) s += " " + operand(f, ks[k], h);
    else
        k = ks.size();
    if (!a.empty() && !first) s += " [" + a + "]";
    out += s + "\n";
    for (; k < ks.size(); ++k) command_line(f, ks[k], indent + 1, false, out);
}

void ReadableWriter::declaration(int f, int i, int indent, std::string& out) {
    const ProgramTreeNode& n = node(f, i);
    if (is_group_like(f, i)) {
        bool first;
        std::string a = attrs(f, i, true, true, 0, first);
        std::string head = n.element_id == EL_group ? "group" : n.element_id == EL_iparam ? "in" : "out";
        out += std::string(size_t(indent) * 2, ' ') + head + (a.empty() ? "" : " [" + a + "]") + "\n";
        for (int k : kids(f, i)) declaration(f, k, indent + 1, out);
    } else if (n.ref_kind == REF_ELEMENT && n.element_id == EL_list) {
        list_declaration(f, i, indent, out);
    } else if (is_typed_decl(f, i)) {
        typed_declaration(f, i, indent, out);
    } else {
        command_line(f, i, indent, true, out);
    }
}

void ReadableWriter::list_declaration(int f, int i, int indent, std::string& out) {
    const ProgramTreeNode& n = node(f, i);
    const std::string& name = (f == 0 ? gname_ : lname_)[i];
    bool first;
    std::string a;
    if (n.text_index == -1)
        a = "notext";
    else if (n.text_index >= 0 && size_t(n.text_index) == next_[SECTION_TEXT] &&
             name_fits(n.text_index, name))
        ++next_[SECTION_TEXT];
    else
        a = text_attr(f, i);
    std::string rest = attrs(f, i, true, false, 0, first);
    if (!rest.empty()) a += (a.empty() ? "" : " ") + rest;
    declare(f, i, name);
    std::string s = std::string(size_t(indent) * 2, ' ') + "list " + name;
    const auto& ks = kids(f, i);
    size_t k = 0;
    for (; k < ks.size(); ++k) {
        const ProgramTreeNode& c = node(f, ks[k]);
        std::string digits;
        if (c.ref_kind != REF_ELEMENT) break;
        if (c.element_id == EL_list_size) {
            // size= makes a list_size node holding the digits of a number literal
            if (!literal_digits(f, ks[k], digits) || !plain(f, ks[k])) break;
            s += " size=" + digits;
        } else if ((c.element_id == EL_list_index || c.element_id == EL_list_auto) &&
                   kids(f, ks[k]).empty() && c.flags == sh_[f].derived[size_t(ks[k])] &&
                   !need_imp_[f][size_t(ks[k])] && c.data_section == SECTION_REAL && c.data_index >= 0 &&
                   size_t(c.data_index) == next_[SECTION_REAL] && size_t(c.data_index) < m_.reals.size() &&
                   c.icon_index == -1 && c.text_index == -1) {
            ++next_[SECTION_REAL];
            s += std::string(c.element_id == EL_list_index ? " index=" : " step=") +
                 number(m_.reals[size_t(c.data_index)]);
        } else {
            break;
        }
    }
    if (!a.empty()) s += " [" + a + "]";
    out += s + "\n";
    for (; k < ks.size(); ++k) declaration(f, ks[k], indent + 1, out);
}

// The value after "=" of a new item (empty for the assembler's default); data lines and lines below
// go to `below`.
std::string ReadableWriter::initial_value(const DeclType& type, int32_t item, int indent,
                                          std::string& below) {
    size_t k = size_t(item);
    switch (type.section) {
    case SECTION_REAL: return number(m_.reals[k]);
    case SECTION_BOOL:
        if (m_.bools[k] > 1) unreadable("a truth value is stored as " + std::to_string(m_.bools[k]));
        return m_.bools[k] ? "true" : "false";
    case SECTION_TEXT: return text_of(item);
    case SECTION_PICTURE: {
        std::vector<uint8_t> px(1024, 0);
        const auto& icon = m_.icons[k];
        uint32_t got =
            pixel_codec_decode(px.data(), 1024, 32, icon.data(), static_cast<uint32_t>(icon.size()));
        if (got == 1024 && std::all_of(px.begin(), px.end(), [&](uint8_t p) { return p == px[0]; }) &&
            pack_pixels({32, 32, px}) == icon)
            return "fill " + std::to_string(px[0]);
        below = base64_lines(indent + 1, icon);
        return "packed";
    }
    case SECTION_BACKGRND: {
        const PictureItem& p = m_.pictures[k];
        std::string sizes = std::to_string(p.width) + " " + std::to_string(p.height);
        if (p.width >= 1 && p.height >= 1 && p.width <= 32768 && p.height <= 32768 &&
            uint64_t(p.width) * p.height <= (1u << 24)) {
            std::vector<uint8_t> px(size_t(p.width) * p.height, 0);
            uint32_t got = pixel_codec_decode(px.data(), static_cast<uint32_t>(px.size()), p.width,
                                              p.payload.data(), static_cast<uint32_t>(p.payload.size()));
            if (got == px.size() &&
                std::all_of(px.begin(), px.end(), [&](uint8_t q) { return q == px[0]; }) &&
                pack_pixels({p.width, p.height, px}) == p.payload)
                return "fill " + sizes + " " + std::to_string(px[0]);
        }
        below = base64_lines(indent + 1, p.payload);
        return "packed " + sizes;
    }
    case SECTION_SPRITE: {
        const SpriteItem& sp = m_.sprites[k];
        SpriteItem d;
        std::string fields;
        auto field = [&](const char* key, const std::string& v, bool differs) {
            if (differs) fields += std::string(fields.empty() ? "" : " ") + key + "=" + v;
        };
        field("phases", std::to_string(sp.phases), sp.phases != d.phases);
        field("directions", std::to_string(sp.directions), sp.directions != d.directions);
        field("standing", std::to_string(sp.standing), sp.standing != d.standing);
        field("delay", std::to_string(sp.delay), sp.delay != d.delay);
        field("level", std::to_string(sp.level), sp.level != d.level);
        field("steps", number(sp.steps), std::memcmp(&sp.steps, &d.steps, 8) != 0);
        bool blank = sp.width == 32 && sp.height == 32 && sp.phases && sp.directions &&
                     sp.pictures.size() == uint64_t(sp.phases) * sp.directions;
        if (blank) {
            std::vector<uint8_t> empty = pack_pixels({32, 32, std::vector<uint8_t>(1024, 0)});
            for (const auto& pic : sp.pictures) blank = blank && pic == empty;
        }
        if (blank) return fields;
        field("width", std::to_string(sp.width), true);
        field("height", std::to_string(sp.height), true);
        for (const auto& pic : sp.pictures)
            below += std::string(size_t(indent + 1) * 2, ' ') + "frame\n" + base64_lines(indent + 2, pic);
        return "packed " + fields;
    }
    case SECTION_SOUND: {
        const SoundItem& snd = m_.sounds[k];
        SoundItem d;
        if (snd.rate == d.rate && snd.format_tag == d.format_tag && snd.channels == d.channels &&
            snd.bits == d.bits && snd.data.empty())
            return "";
        below = base64_lines(indent + 1, snd.data);
        return "packed rate=" + std::to_string(snd.rate) + " tag=" + std::to_string(snd.format_tag) +
               " channels=" + std::to_string(snd.channels) + " bits=" + std::to_string(snd.bits);
    }
    case SECTION_MUSIC:
        if (m_.music[k].empty()) return "";
        below = base64_lines(indent + 1, m_.music[k]);
        return "packed";
    case SECTION_MAP: {
        const MapItem& map = m_.maps[k];
        if (map.width == 0 || map.height == 0 || uint64_t(map.width) * map.height > (1u << 24))
            unreadable("a map of " + std::to_string(map.width) + " x " + std::to_string(map.height) +
                       " cells");
        std::vector<std::string> rows;
        for (uint32_t y = 0; y < map.height; ++y) {
            const uint32_t* row = map.cells.data() + size_t(y) * map.width * 2;
            uint32_t used = map.width;
            while (used > 0 && row[(used - 1) * 2] == 0 && row[(used - 1) * 2 + 1] == 0) --used;
            std::string r = std::string(size_t(indent + 1) * 2, ' ') + "row";
            for (uint32_t x = 0; x < used; ++x) {
                r += " " + std::to_string(row[x * 2]);
                if (row[x * 2 + 1]) r += ":" + std::to_string(row[x * 2 + 1]);
            }
            rows.push_back(r + "\n");
        }
        while (!rows.empty() && rows.back() == std::string(size_t(indent + 1) * 2, ' ') + "row\n")
            rows.pop_back();
        for (const auto& r : rows) below += r;
        return "cells " + std::to_string(map.width) + " " + std::to_string(map.height);
    }
    }
    return "";
}

size_t pool_size(const ImageModel& m, int section) {
    switch (section) {
    case SECTION_REAL: return m.reals.size();
    case SECTION_TEXT: return m.texts.size();
    case SECTION_BOOL: return m.bools.size();
    case SECTION_PICTURE: return m.icons.size();
    case SECTION_MAP: return m.maps.size();
    case SECTION_BACKGRND: return m.pictures.size();
    case SECTION_SPRITE: return m.sprites.size();
    case SECTION_SOUND: return m.sounds.size();
    case SECTION_MUSIC: return m.music.size();
    }
    return 0;
}

void ReadableWriter::typed_declaration(int f, int i, int indent, std::string& out) {
    const ProgramTreeNode& n = node(f, i);
    const DeclType& type = *decl_type_of(n.element_id);
    const std::string& name = (f == 0 ? gname_ : lname_)[i];
    size_t item = size_t(n.data_index);
    if (item >= pool_size(m_, type.section)) unreadable(where(f, i) + " names an item that does not exist");
    std::string value, below, a;
    if (item == next_[type.section]) {
        ++next_[type.section];
        value = initial_value(type, n.data_index, indent, below);
        creator_[{type.section, n.data_index}] = {f, i};
    } else if (item < next_[type.section]) {
        auto c = creator_.find({type.section, n.data_index});
        std::string other;
        if (c != creator_.end()) {
            auto [cf, ci] = c->second;
            const std::string& nm = (cf == 0 ? gname_ : lname_)[ci];
            if (resolve(nm) == (cf == 0 ? ci : 1000000000 + ci)) other = nm;
        }
        if (!other.empty())
            value = "@" + other;
        else
            a = "data=" + std::to_string(n.data_section) + ":" + std::to_string(n.data_index);
    } else {
        unreadable("the " + section_name(type.section) + " items are not in the order of their declarations");
    }
    // The name text comes after the value.
    std::string t;
    if (n.text_index == -1)
        t = "notext";
    else if (n.text_index >= 0 && size_t(n.text_index) == next_[SECTION_TEXT] &&
             size_t(n.text_index) < m_.texts.size() && name_fits(n.text_index, name))
        ++next_[SECTION_TEXT];
    else
        t = text_attr(f, i);
    bool first;
    std::string rest = attrs(f, i, false, false, 0, first);
    for (const std::string& x : {t, rest})
        if (!x.empty()) a += (a.empty() ? "" : " ") + x;
    declare(f, i, name);
    std::string s = std::string(size_t(indent) * 2, ' ') + type.keyword + " " + name;
    if (!value.empty()) s += " = " + value;
    if (!a.empty()) s += " [" + a + "]";
    out += s + "\n" + below;
}

std::string ReadableWriter::run() {
    if (!m_.header_gap.empty()) unreadable("the header has bytes after the section table");
    if (!m_.trailing.empty()) unreadable("bytes follow the last section");
    for (int s = 0; s < SECTION_COUNT; ++s)
        if (!m_.section_tail[s].empty())
            unreadable("section " + section_name(s) + " has bytes beyond its items");
    if (m_.class_count || !m_.class_data.empty() || m_.struc_count || !m_.struc_data.empty())
        unreadable("the CLASS or STRUC section is not empty");
    if (m_.palette_count != 224 || m_.palette != default_palette_bytes())
        unreadable("the palette is not the standard one");
    std::string head;
    tags_ = header_lines(m_, head);
    for (int f = 0; f < 3; ++f) {
        sh_[f] = shape_of(m_.forest[f]);
        if (sh_[f].max_depth > 400) unreadable("the trees are nested too deeply to write as lines");
    }
    for (const auto& t : m_.texts)
        if (t.size() != m_.languages.size()) unreadable("a text does not have one entry per language");
    plan_imports();
    plan_functions();
    for (int f = 0; f < 3; ++f) compute_value_like(f);
    plan_names();
    lvis_.resize(fn_global_.size());
    if (import_line_)
        for (size_t k = 0; k < m_.imports.size(); k += 8) {
            std::string s = "import";
            for (size_t j = k; j < k + 8 && j < m_.imports.size(); ++j) {
                const std::string& nm = m_.imports[j];
                s += " " + (is_word(nm) || is_operator(nm) ? nm : quote(nm, 0));
            }
            head += s + "\n";
        }
    // The assembler reads GLOBAL first (declarations and function titles in order), then each function's
    // LOCAL declarations, then the bodies: texts and items are made in that order, and so checked here.
    for (int g : fn_global_) gvis_[gname_[g]] = g;
    std::vector<std::string> top(sh_[0].roots.size());
    for (size_t r = 0; r < sh_[0].roots.size(); ++r) {
        int g = sh_[0].roots[r];
        auto fn = fn_of_global_.find(g);
        if (fn == fn_of_global_.end()) {
            const ProgramTreeNode& n = node(0, g);
            bool decl =
                (n.ref_kind == REF_ELEMENT && (n.element_id == EL_group || n.element_id == EL_list)) ||
                is_typed_decl(0, g);
            if (!decl)
                unreadable("GLOBAL node " + std::to_string(g) + " at the top level is not a declaration");
            declaration(0, g, 0, top[r]);
            continue;
        }
        const ProgramTreeNode& n = node(0, g);
        const std::string& name = gname_[g];
        std::string s = "function " + name, a;
        int32_t ti = n.text_index;
        if (ti == -1)
            a = "notext";
        else if (ti >= 0 && size_t(ti) == next_[SECTION_TEXT] && size_t(ti) < m_.texts.size()) {
            ++next_[SECTION_TEXT];
            if (!name_fits(ti, name)) s += " " + text_of(ti);
        } else
            a = text_attr(0, g);
        bool first;
        std::string rest = attrs(0, g, false, false, 0, first);
        if (!rest.empty()) a += (a.empty() ? "" : " ") + rest;
        if (!a.empty()) s += " [" + a + "]";
        top[r] = s + "\n";
    }
    std::vector<std::string> locals(fn_global_.size()), bodies(fn_global_.size());
    for (size_t k = 0; k < fn_global_.size(); ++k) {
        cur_ = static_cast<int>(k);
        for (int c : kids(1, fn_local_[k])) declaration(1, c, 1, locals[k]);
        bool first;
        std::string a = attrs(2, fn_program_[k], true, true, 0, first);
        locals[k] += "  do" + (a.empty() ? "" : " [" + a + "]") + "\n";
    }
    for (size_t k = 0; k < fn_global_.size(); ++k) {
        cur_ = static_cast<int>(k);
        for (int c : kids(2, fn_program_[k])) command_line(2, c, 2, false, bodies[k]);
    }
    for (int s : {SECTION_REAL, SECTION_TEXT, SECTION_BOOL, SECTION_PICTURE, SECTION_MAP, SECTION_BACKGRND,
                  SECTION_SPRITE, SECTION_SOUND, SECTION_MUSIC})
        if (next_[s] != pool_size(m_, s))
            unreadable("section " + section_name(s) + " holds items that no declaration or literal makes");
    std::string out = head;
    bool after_function = false;
    for (size_t r = 0; r < sh_[0].roots.size(); ++r) {
        auto fn = fn_of_global_.find(sh_[0].roots[r]);
        if (fn != fn_of_global_.end() || after_function || r == 0) out += "\n";
        out += top[r];
        after_function = fn != fn_of_global_.end();
        if (after_function) out += locals[size_t(fn->second)] + bodies[size_t(fn->second)];
    }
    return out;
}

} // namespace

std::string disassemble_raw(const ImageModel& model) {
    return "# Program image written by kuvix-disasm: assembles back to the same bytes.\n" +
           RawWriter(model).run();
}

Disassembly disassemble_program(const ImageModel& model) {
    Disassembly d;
    try {
        std::string text = "# Program written by kuvix-disasm: assembles back to the same bytes.\n" +
                           ReadableWriter(model).run();
        // Only a text that gives back every byte is written.
        std::vector<uint8_t> want = write_image(model), got;
        try {
            got = write_image(assemble(text, "."));
        } catch (const SourceError& e) {
            d.fallback_reason =
                "the readable form does not assemble (line " + std::to_string(e.line) + ": " + e.what() + ")";
        }
        if (d.fallback_reason.empty()) {
            if (got == want) {
                d.source = std::move(text);
                d.readable = true;
                return d;
            }
            size_t at = 0;
            while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
            d.fallback_reason = "the readable form gives other bytes from offset " + std::to_string(at);
        }
    } catch (const Unreadable& u) {
        d.fallback_reason = u.why;
    } catch (const std::exception& e) {
        d.fallback_reason = e.what();
    }
    d.source = "# Program image written by kuvix-disasm in the raw form, item by item, since " +
               d.fallback_reason + ".\n# It assembles back to the same bytes.\n" + RawWriter(model).run();
    return d;
}

std::string disassemble(const ImageModel& model) {
    return disassemble_program(model).source;
}

} // namespace kuvix::tools

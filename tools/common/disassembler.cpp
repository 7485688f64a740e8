// The disassembler: the readable form when it gives back the same bytes, else the raw form; and the
// pieces both forms write.
#include "tools/common/assembler.h"
#include "tools/common/source_text.h"
#include "tools/common/source_writer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace kuvix::tools {

// Writes an image as source text and proves the text before handing it out. disassemble_program
// makes the readable form, assembles it again and compares the bytes; on a difference or an error
// it falls back to the raw form and records the reason. The helpers write the small pieces (words,
// quoted texts, numbers, header lines, data lines) in spellings the assembler's readers take back.
// The tags header_lines returns run parallel to the image's language blocks, and text_value relies
// on that order.
bool is_word(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// Lets names made only of these signs, such as ">=", stand unquoted in an import line; an empty
// name is refused and so gets quotes.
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
    // Read as unsigned so that bytes above 127 compare as 128 to 255; as signed characters they
    // would be negative and miss the code page branch.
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
            // In code page 1252 byte 0x9A decodes to š, which converts back to 0x9A, so the
            // character itself is written. A byte that has no character or doesn't come back the
            // same is written as \x9A instead.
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
            // Also takes control characters and 0x7F, always with two hex digits: byte 7 becomes
            // \x07.
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string number(double d) {
    char buf[40];
    // Infinities and NaNs are written as their bit pattern, which keeps a NaN's exact bits. The
    // sixteen padded digits matter: parse_double takes only a hex number of that length as a
    // pattern, and infinity gives 0x7FF0000000000000.
    if (!std::isfinite(d)) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        std::snprintf(buf, sizeof buf, "0x%016llX", static_cast<unsigned long long>(bits));
        return buf;
    }
    // Seventeen significant digits are enough for any finite double; this is what remains if no
    // shorter form passes the loop.
    std::snprintf(buf, sizeof buf, "%.17g", d);
    // The shortest form that reads back to the same double.
    for (int prec = 1; prec <= 17; ++prec) {
        char b2[40];
        std::snprintf(b2, sizeof b2, "%.*g", prec, d);
        // 0.1 stops at one digit, while 1/3 needs sixteen. The sign is compared apart because -0.0
        // == 0.0 holds and a lost minus would change the bytes.
        if (std::strtod(b2, nullptr) == d &&
            !(d == 0 && std::signbit(d) != std::signbit(std::strtod(b2, nullptr))))
            return b2;
    }
    return buf;
}

// Rebuilds the tree from nodes stored parent first, using only their flags, and then derives the
// flags that this shape itself would give. For A (children), B (sibling), C, D the depths are 0,
// 1, 1, 0; B and C become children of A, and A's derived flags include the sibling flag because D
// follows it at the top.
TreeShape tree_shape(const std::vector<ProgramTreeNode>& nodes) {
    TreeShape sh;
    size_t n = nodes.size();
    sh.depth.assign(n, 0);
    sh.derived.assign(n, 0);
    sh.kids.resize(n);
    std::vector<int> has_kids(n, 0), has_next(n, 0);
    std::vector<size_t> stack;
    for (size_t i = 0; i < n;) {
        sh.depth[i] = static_cast<int>(stack.size());
        // A children flag on the very last node has nothing to hold, so that node is treated as a
        // leaf.
        if ((nodes[i].flags & NODE_HAS_CHILDREN) && i + 1 < n) {
            has_kids[i] = 1;
            stack.push_back(i);
            ++i;
            continue;
        }
        // After a leaf the walk climbs: a node without a sibling flag ends its parent's list, so
        // the parent is taken off the stack and asked the same question. It stops at a node with
        // the flag, whose sibling comes next at that depth, or when no parent is left.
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
        // Cuts off entries of deeper, finished branches. Depth grows by at most one from node to
        // node, so the entry for the parent's level is there whenever a child looks it up.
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
    // Without this word the assembler would add its default English block at the first text.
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
        // The first block of a language gets the plain tag and later ones add their block index:
        // two English blocks at 0 and 1 become "en" and "en_1".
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
        // The name has 8 bytes and no terminator, so its length is given. Code page 0 escapes the
        // bytes above 127, as the assembler reads this name without a code page.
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
    // Quoted in each block's own code page before comparing, so what counts is the characters and
    // not the bytes: byte 0xC0 is À in 1252 but a Cyrillic letter in 1251, and those two blocks
    // must not be merged.
    for (size_t b = 0; b < blocks.size(); ++b) q[b] = quote(blocks[b], m.languages[b].code_page);
    bool same = true;
    for (size_t b = 1; b < q.size(); ++b) same = same && q[b] == q[0];
    if (same && !q.empty()) return q[0];
    std::string s = "{";
    for (size_t b = 0; b < blocks.size(); ++b) {
        // Empty blocks can be left out, since the assembler leaves a language that isn't named
        // empty. When all blocks are empty the text was already returned above as "".
        if (blocks[b].empty()) continue;
        if (s.size() > 1) s += " ";
        s += tags[b] + "=" + q[b];
    }
    return s + "}";
}

std::string base64_lines(int indent, const std::vector<uint8_t>& bytes) {
    std::string out, b = base64_encode(bytes.data(), bytes.size());
    // 76 characters are whole base64 groups and hold 57 bytes a line. 100 bytes encode to 136
    // characters, giving lines of 76 and 60; no bytes give no line.
    for (size_t i = 0; i < b.size(); i += 76)
        out += std::string(size_t(indent) * 2, ' ') + "| " + b.substr(i, 76) + "\n";
    return out;
}

std::string import_lines(const ImageModel& m) {
    std::string out;
    for (size_t k = 0; k < m.imports.size(); k += 8) {
        std::string s = "import";
        for (size_t j = k; j < k + 8 && j < m.imports.size(); ++j) {
            const std::string& nm = m.imports[j];
            // A name that is neither a word nor made of operator signs is quoted with code page 0,
            // so its bytes above 127 are written as escapes.
            s += " " + (is_word(nm) || is_operator(nm) ? nm : quote(nm, 0));
        }
        out += s + "\n";
    }
    return out;
}

// Drops the padding spaces at the end of the name. s must be a valid section number, as it isn't
// checked here.
std::string section_name(int s) {
    std::string n = SECTION_NAMES[s];
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
}
Disassembly disassemble_program(const ImageModel& model) {
    Disassembly d;
    try {
        std::string text =
            "# Program written by kuvix-disasm: assembles back to the same bytes.\n" + readable_source(model);
        // Only a text that gives back every byte is written.
        std::vector<uint8_t> want = write_image(model), got;
        // The inner try adds the source line to an assembly error. Other failures, such as a model
        // readable_source can't express, go to the outer handlers; each path leaves a reason and
        // ends in the raw form.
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
            // Finds the first differing byte; if one result is just the start of the other, this
            // is the length of the shorter one.
            size_t at = 0;
            while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
            d.fallback_reason = "the readable form gives other bytes from offset " + std::to_string(at);
        }
    } catch (const Unreadable& u) {
        d.fallback_reason = u.why;
    } catch (const std::exception& e) {
        d.fallback_reason = e.what();
    }
    // Outside the try, so an error while writing the raw form reaches the caller; there is no
    // further form to fall back to.
    d.source = "# Program image written by kuvix-disasm in the raw form, item by item, since " +
               d.fallback_reason + ".\n# It assembles back to the same bytes.\n" + raw_source(model);
    return d;
}

std::string disassemble(const ImageModel& model) {
    return disassemble_program(model).source;
}

} // namespace kuvix::tools

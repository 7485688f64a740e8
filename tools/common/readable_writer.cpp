// The readable form's lines: declarations with their initial values, functions, commands and
// expressions, and the attributes a node needs.
#include "tools/common/readable_writer.h"

#include "graphics/pixel_codec.h"
#include "image/vocabulary.h"
#include "tools/common/element_shapes.h"
#include "tools/common/resources.h"
#include "tools/common/source_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kuvix::tools {

namespace {

// Words that start a declaration where declarations are read; an element of that name is written #id.
bool declaration_keyword(const std::string& w) {
    // The word do is here because run() writes a do line between a function's local declarations
    // and its body.
    static const char* const WORDS[] = {"number", "truth", "text", "icon",  "map", "picture", "sprite",
                                        "sound",  "music", "list", "group", "in",  "out",     "do"};
    for (const char* k : WORDS)
        if (w == k) return true;
    return false;
}

// Counts the items stored for a section. An unlisted section gives 0, so the range check in
// typed_declaration rejects whatever index is used with it.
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
} // namespace

// The assembler can work out flags from the tree shape, so equal flags need no attribute. The one
// difference that can be written is bit 0x10: with derived 0x1, flags 0x11 give "off", while 0x3
// ends in unreadable. No return follows that call, so unreadable must not come back.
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
    // next_[SECTION_TEXT] is the index the next new text will get. When it is 5, index 3 becomes
    // "text=3", index 5 is written out in full and moves the counter to 6, and index 7 is refused
    // because text 5 would have to be made first.
    if (size_t(ti) < next_[SECTION_TEXT]) return "text=" + std::to_string(ti);
    if (size_t(ti) > next_[SECTION_TEXT]) unreadable("the texts are not in the order the program uses them");
    ++next_[SECTION_TEXT];
    return "text=" + text_of(ti);
}

// Collects what the head of a node does not already say. Callers switch off data or text when they
// write those themselves, and pass as default_id the element id that the written name implies.
std::string ReadableWriter::attrs(int f, int i, bool with_data, bool with_text, int32_t default_id,
                                  bool& first) {
    const ProgramTreeNode& n = node(f, i);
    std::string a;
    auto add = [&](const std::string& s) {
        if (!s.empty()) a += (a.empty() ? "" : " ") + s;
    };
    // Tells the caller to put the brackets before the operands. That matters when the attribute
    // writes out a new text, since operands may make further texts and the reading order must
    // match the numbering. A back reference such as text=3 makes nothing and can stand at the end.
    first = false;
    if (with_text) {
        std::string t = text_attr(f, i);
        first = t.rfind("text=", 0) == 0 && t.size() > 5 && (t[5] == '"' || t[5] == '{');
        add(t);
    }
    add(flag_attr(f, i));
    if (need_imp_[f][size_t(i)]) add("imp=" + std::to_string(n.ref_index));
    // A reference also carries an element id; it is written only when it differs from the one its
    // name leads to.
    if (n.ref_kind != REF_ELEMENT && n.element_id != default_id) add("id=" + std::to_string(n.element_id));
    // Both halves are written if either is set, so section 2 with no index comes out as data=2:-1.
    if (with_data && (n.data_section != -1 || n.data_index != -1))
        add("data=" + std::to_string(n.data_section) + ":" + std::to_string(n.data_index));
    if (n.icon_index != -1) add("icon=" + std::to_string(n.icon_index));
    return a;
}

// Finds the node a name stands for at this point of the output, the current function's locals
// before the globals. Locals are shifted by 1000000000 so that one int keeps both kinds apart:
// LOCAL node 12 gives 1000000012, GLOBAL node 12 gives 12, and an unknown name gives -1.
int ReadableWriter::resolve(const std::string& name) const {
    if (cur_ >= 0) {
        auto it = lvis_[size_t(cur_)].find(name);
        if (it != lvis_[size_t(cur_)].end()) return 1000000000 + it->second;
    }
    auto it = gvis_.find(name);
    return it == gvis_.end() ? -1 : it->second;
}

// Makes a name visible from here on, which is why head_of can name a node only after its
// declaration has been written. For a local, cur_ must already be the index of its function.
void ReadableWriter::declare(int f, int i, const std::string& name) {
    if (f == 0)
        gvis_[name] = i;
    else
        lvis_[size_t(cur_)][name] = i;
}

// Chooses the first word of a node. It may use up the next text, so call it once per node, in
// output order, and before attrs and operands.
ReadableWriter::Head ReadableWriter::head_of(int f, int i, bool decl_context) {
    const ProgramTreeNode& n = node(f, i);
    Head h;
    if (n.ref_kind == REF_ELEMENT) {
        // The digit kids are now part of the head, so callers must not write them again as
        // operands.
        if (num_literal(f, i, h.text)) {
            h.literal = true;
            return h;
        }
        // A text constant becomes a bare literal only if it holds the next new text. One that
        // shares an earlier text keeps its element name and gets a text=N attribute from attrs.
        if (n.element_id == EL_text_const && kids(f, i).empty() && n.text_index >= 0 &&
            size_t(n.text_index) == next_[SECTION_TEXT] && size_t(n.text_index) < m_.texts.size()) {
            ++next_[SECTION_TEXT];
            h.text = text_of(n.text_index);
            h.literal = true;
            return h;
        }
        const ElementInfo* e = element_info(n.element_id);
        // The number is the fallback that needs no lookup. A name or identifier replaces it only
        // if looking it up gives this same id, so when two elements share a name, the one the
        // lookup does not return is still written unambiguously.
        h.text = "#" + std::to_string(n.element_id);
        if (e) {
            std::string nm = e->name, ident = e->identifier;
            if ((is_word(nm) || is_operator(nm)) && element_by_name(nm) == n.element_id)
                h.text = nm;
            else if (is_word(ident) && element_by_name(ident) == n.element_id)
                h.text = ident;
        }
        if (decl_context && declaration_keyword(h.text)) h.text = "#" + std::to_string(n.element_id);
        h.positional = positional_slot(n.element_id);
        return h;
    }
    h.ref = true;
    if (n.ref_index < 0) unreadable(where(f, i) + " refers to a negative index");
    if (n.ref_kind == REF_GLOBAL && gname_.count(n.ref_index)) {
        const std::string& nm = gname_[n.ref_index];
        // The name must lead back to this very node now. It does not if the global is not declared
        // yet or a local of the same name hides it; then the indexed form below is used.
        if (resolve(nm) == n.ref_index) {
            auto fn = fn_of_global_.find(n.ref_index);
            h.text = "@" + nm;
            h.callee = fn == fn_of_global_.end() ? -1 : fn->second;
            // A function's name implies the function element, another global's name implies the
            // element that declares it. attrs adds id= when the reference differs from that.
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
    // No name means no implied element, so attrs writes the id unless it is 0.
    h.default_id = 0;
    return h;
}

// One operand of a parent: name=value for a call's parameter or a slot, else a head or ( ... ).
std::string ReadableWriter::operand(int f, int i, const Head& parent) {
    const ProgramTreeNode& n = node(f, i);
    const auto& ks = kids(f, i);
    // The name=value form has no place for attributes or for a second value, so the node must be
    // plain and have exactly one kid.
    if (ks.size() == 1 && plain(f, i)) {
        if (parent.callee >= 0 && n.ref_kind == REF_LOCAL && lname_.count(n.ref_index)) {
            const std::string& nm = lname_[n.ref_index];
            // The parameter is looked up among the callee's own locals, not the caller's. run()
            // writes the locals of all functions before the bodies, so in a body this table is
            // complete even for a function that comes later.
            auto& callee_locals = lvis_[size_t(parent.callee)];
            auto it = callee_locals.find(nm);
            if (it != callee_locals.end() && it->second == n.ref_index &&
                n.element_id == node(1, n.ref_index).element_id)
                return nm + "=" + expression(f, ks[0], true);
        }
        // In a call a name before "=" means a parameter, so slot names are used only under other
        // parents.
        std::string key = parent.callee < 0 ? slot_key(f, i) : "";
        if (!key.empty()) return key + "=" + expression(f, ks[0], true);
    }
    return expression(f, i, true);
}

// The first kids as operands on the node's line; the positional slot without its name.
std::string ReadableWriter::operands(int f, int i, const Head& h, size_t count) {
    std::string s;
    // The positional slot can drop its name once. With slots a and b, a being positional, the kids
    // a(1) b(2) become "1 b=2"; a second a would be written as a=. A non-empty slot_key also
    // guarantees the single kid that is read here.
    bool open = h.positional >= 0;
    for (size_t k = 0; k < count; ++k) {
        int kid = kids(f, i)[k];
        if (open && node(f, kid).element_id == h.positional && !slot_key(f, kid).empty()) {
            s += " " + expression(f, kids(f, kid)[0], true);
            open = false;
            continue;
        }
        s += " " + operand(f, kid, h);
    }
    return s;
}

// A node on one line with every kid as an operand; in ( ) unless it is a single head.
std::string ReadableWriter::expression(int f, int i, bool parens) {
    // The steps run in the order in which texts are numbered: head, then attributes, then
    // operands. Swapping them would give new texts other indexes than the image has.
    Head h = head_of(f, i, false);
    bool first;
    // A text literal has already used its text in the head; asking for it again would add a
    // needless text=N.
    std::string a =
        attrs(f, i, true, !(h.literal && node(f, i).element_id == EL_text_const), h.default_id, first);
    std::string s = h.text;
    if (!a.empty() && first) s += " [" + a + "]";
    if (!h.literal) s += operands(f, i, h, kids(f, i).size());
    if (!a.empty() && !first) s += " [" + a + "]";
    // A lone head such as a number or @name needs no parentheses. With operands or attributes they
    // are needed to show where this operand ends within the parent's line.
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
    // For such a parent a bare value among the kids is a statement of its own, so it gets its own
    // line even though it would read well as an operand.
    bool statements = e && (e->kind == ElementKind::STRUCTURAL || command_slot(n.element_id));
    // A call accepts parameters that hold one value as well as plain values; other parents go by
    // value_like_, narrowed to slots where statements are expected.
    auto inline_kid = [&](int k) {
        if (h.callee >= 0) return argument_like(f, k);
        if (!value_like_[f][size_t(k)]) return false;
        const ProgramTreeNode& c = node(f, k);
        const ElementInfo* ce = c.ref_kind == REF_ELEMENT ? element_info(c.element_id) : nullptr;
        return !statements || (ce && ce->kind == ElementKind::SLOT);
    };
    size_t k = 0;
    if (!h.literal) {
        // Stops before a bare value that would be taken for the positional slot. The scan also
        // ends at the first kid that does not fit: for kids value, block, value only the first
        // goes on the line, because moving the last one up would change the order of the kids.
        size_t limit = positional_limit(f, i, h.positional);
        while (k < ks.size() && k < limit && inline_kid(ks[k])) ++k;
        s += operands(f, i, h, k);
    } else {
        // The kids of a number are its digits and are already in the head, so none are left for
        // lines below.
        k = ks.size();
    }
    if (!a.empty() && !first) s += " [" + a + "]";
    out += s + "\n";
    // The lower lines come after this line's operands, which keeps new texts in reading order.
    for (; k < ks.size(); ++k) command_line(f, ks[k], indent + 1, false, out);
}

// Takes the same branches as name_declarations, so a list or typed declaration reached here
// already has a name from plan_names. Change both together.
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
        // Here a line starting with a declaration word would be read as a declaration, so the flag
        // makes head_of write such an element as #id.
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
    // Declared before its kids are written, so that they can refer to the list by name.
    declare(f, i, name);
    std::string s = std::string(size_t(indent) * 2, ' ') + "list " + name;
    const auto& ks = kids(f, i);
    // Leading size, index and step kids move onto the list line. The first kid that does not fit
    // ends this, and it and all later kids are written below as declarations, so their order
    // stays. A list_size with the digits 1 and 0 gives size=10.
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
            // The index or step value is a new real made by this line, so it is counted here. A
            // kid that points to any other real ends the loop above and is written below.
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
    // The caller has checked that the item exists. An empty result makes typed_declaration leave
    // out the "=" altogether.
    size_t k = size_t(item);
    switch (type.section) {
    case SECTION_REAL: return number(m_.reals[k]);
    case SECTION_BOOL:
        // Only 0 and 1 have a word; another stored value would be lost if it were written as true.
        if (m_.bools[k] > 1) unreadable("a truth value is stored as " + std::to_string(m_.bools[k]));
        return m_.bools[k] ? "true" : "false";
    case SECTION_TEXT: return text_of(item);
    case SECTION_PICTURE: {
        // A 32 by 32 icon of one colour is written as a fill. Equal pixels are not enough: packing
        // them again must give the stored bytes, otherwise the assembler would build a different
        // payload. All other icons keep their bytes as base64.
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
        // Decoding is tried only up to 16777216 pixels: 4096 x 4096 is just within the limit,
        // while 8192 x 4096 goes straight to the packed form. The sizes are written either way.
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
        // A default-built item supplies the values that may be left out, so only fields that
        // differ from it are named.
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
        // Compared by bytes rather than by value, so that -0.0 counts as different from 0.0 and a
        // NaN equals its own bit pattern.
        field("steps", number(sp.steps), std::memcmp(&sp.steps, &d.steps, 8) != 0);
        // A blank sprite has 32 by 32 frames, one per phase and direction, each equal to a packed
        // all-zero picture. For 2 phases and 4 directions that is 8 pictures. The fields alone
        // then describe it, and with default fields the value is empty.
        bool blank = sp.width == 32 && sp.height == 32 && sp.phases && sp.directions &&
                     sp.pictures.size() == uint64_t(sp.phases) * sp.directions;
        if (blank) {
            std::vector<uint8_t> empty = pack_pixels({32, 32, std::vector<uint8_t>(1024, 0)});
            for (const auto& pic : sp.pictures) blank = blank && pic == empty;
        }
        if (blank) return fields;
        // Always written here, since the packed frames cannot be understood without their size.
        field("width", std::to_string(sp.width), true);
        field("height", std::to_string(sp.height), true);
        for (const auto& pic : sp.pictures)
            below += std::string(size_t(indent + 1) * 2, ' ') + "frame\n" + base64_lines(indent + 2, pic);
        return "packed " + fields;
    }
    case SECTION_SOUND: {
        const SoundItem& snd = m_.sounds[k];
        SoundItem d;
        // Silence in the default format needs no value; a different format is written even when
        // there is no data.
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
        // The product is taken in 64 bits so that large sizes cannot wrap round and slip under the
        // limit.
        if (map.width == 0 || map.height == 0 || uint64_t(map.width) * map.height > (1u << 24))
            unreadable("a map of " + std::to_string(map.width) + " x " + std::to_string(map.height) +
                       " cells");
        std::vector<std::string> rows;
        for (uint32_t y = 0; y < map.height; ++y) {
            // A cell is two numbers, so row y starts at y * width * 2.
            const uint32_t* row = map.cells.data() + size_t(y) * map.width * 2;
            // Trailing zero cells are left out. A row of width 4 with the cells 5:0 0:0 0:2 0:0
            // has used = 3 and becomes "row 5 0 0:2"; a zero cell in the middle stays so that
            // later cells keep their column.
            uint32_t used = map.width;
            while (used > 0 && row[(used - 1) * 2] == 0 && row[(used - 1) * 2 + 1] == 0) --used;
            std::string r = std::string(size_t(indent + 1) * 2, ' ') + "row";
            for (uint32_t x = 0; x < used; ++x) {
                r += " " + std::to_string(row[x * 2]);
                if (row[x * 2 + 1]) r += ":" + std::to_string(row[x * 2 + 1]);
            }
            rows.push_back(r + "\n");
        }
        // Empty rows at the end are dropped as well, but one between filled rows stays as a bare
        // row line to hold its place. The full height is still given after "cells".
        while (!rows.empty() && rows.back() == std::string(size_t(indent + 1) * 2, ' ') + "row\n")
            rows.pop_back();
        for (const auto& r : rows) below += r;
        return "cells " + std::to_string(map.width) + " " + std::to_string(map.height);
    }
    }
    return "";
}
// Call only for a node that passes is_typed_decl: that gives a known type and a data index that is
// not negative.
void ReadableWriter::typed_declaration(int f, int i, int indent, std::string& out) {
    const ProgramTreeNode& n = node(f, i);
    const DeclType& type = *decl_type_of(n.element_id);
    const std::string& name = (f == 0 ? gname_ : lname_)[i];
    size_t item = size_t(n.data_index);
    if (item >= pool_size(m_, type.section)) unreadable(where(f, i) + " names an item that does not exist");
    std::string value, below, a;
    // An item at the counter is made by this declaration, and its value is written in full. For a
    // text variable this uses up one text before the name text is looked at below, so value 4 is
    // followed by name text 5.
    if (item == next_[type.section]) {
        ++next_[type.section];
        value = initial_value(type, n.data_index, indent, below);
        creator_[{type.section, n.data_index}] = {f, i};
    } else if (item < next_[type.section]) {
        // An item made earlier is shared. If its creator can still be reached by name the value is
        // "@" and that name; if the name is hidden, or no declaration made the item, the plain
        // data=section:index form is used.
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
    // Writing nothing about the name text means that it is the next new text and equals the name
    // in each language. So a missing text has to be marked with notext, and any other case gets a
    // text attribute.
    if (n.text_index == -1)
        t = "notext";
    else if (n.text_index >= 0 && size_t(n.text_index) == next_[SECTION_TEXT] &&
             size_t(n.text_index) < m_.texts.size() && name_fits(n.text_index, name))
        ++next_[SECTION_TEXT];
    else
        t = text_attr(f, i);
    bool first;
    // Data is left out because the value or the data= attribute above already covers it.
    std::string rest = attrs(f, i, false, false, 0, first);
    for (const std::string& x : {t, rest})
        if (!x.empty()) a += (a.empty() ? "" : " ") + x;
    // Declared only after the value is settled, so a name in the value is resolved as it was
    // before this declaration.
    declare(f, i, name);
    std::string s = std::string(size_t(indent) * 2, ' ') + type.keyword + " " + name;
    if (!value.empty()) s += " = " + value;
    if (!a.empty()) s += " [" + a + "]";
    out += s + "\n" + below;
}

std::string ReadableWriter::run() {
    // The lines have no way to express the parts checked from here on, so the run stops rather
    // than write a source that would lose them.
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
        sh_[f] = tree_shape(m_.forest[f]);
        // declaration, command_line and expression call themselves once per level, so this also
        // bounds their recursion.
        if (sh_[f].max_depth > 400) unreadable("the trees are nested too deeply to write as lines");
    }
    for (const auto& t : m_.texts)
        if (t.size() != m_.languages.size()) unreadable("a text does not have one entry per language");
    // The order matters: plan_functions and compute_value_like read need_imp_, and
    // compute_value_like and plan_names need the functions found by plan_functions.
    plan_imports();
    plan_functions();
    for (int f = 0; f < 3; ++f) compute_value_like(f);
    plan_names();
    // One table of visible locals per function; they must exist before declare or resolve indexes
    // them with cur_.
    lvis_.resize(fn_global_.size());
    if (import_line_) head += import_lines(m_);
    // The assembler reads GLOBAL first (declarations and function titles in order), then each function's
    // LOCAL declarations, then the bodies: texts and items are made in that order, and so checked here.
    for (int g : fn_global_) gvis_[gname_[g]] = g;
    // Pieces are built in the order in which items are numbered but printed in another, with each
    // function's locals and body right after its title. Hence the separate strings, joined at the
    // end.
    std::vector<std::string> top(sh_[0].roots.size());
    for (size_t r = 0; r < sh_[0].roots.size(); ++r) {
        int g = sh_[0].roots[r];
        auto fn = fn_of_global_.find(g);
        if (fn == fn_of_global_.end()) {
            const ProgramTreeNode& n = node(0, g);
            // Of the groupings only group and list may stand at the top level; in and out are not
            // accepted here.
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
            // The new text is counted in either case but shown only when it differs from the name.
            // The first function is named main, so its own text follows the name unless it is main
            // in each language.
            if (!name_fits(ti, name)) s += " " + text_of(ti);
        } else
            a = text_attr(0, g);
        bool first;
        // Data is not written, because plan_functions has checked that the node points to its own
        // LOCAL tree.
        std::string rest = attrs(0, g, false, false, 0, first);
        if (!rest.empty()) a += (a.empty() ? "" : " ") + rest;
        if (!a.empty()) s += " [" + a + "]";
        top[r] = s + "\n";
    }
    std::vector<std::string> locals(fn_global_.size()), bodies(fn_global_.size());
    for (size_t k = 0; k < fn_global_.size(); ++k) {
        cur_ = static_cast<int>(k);
        // All locals are written in a pass of their own: their items are numbered before those of
        // any body, and calls in the bodies need the callee's parameter names.
        for (int c : kids(1, fn_local_[k])) declaration(1, c, 1, locals[k]);
        bool first;
        std::string a = attrs(2, fn_program_[k], true, true, 0, first);
        locals[k] += "  do" + (a.empty() ? "" : " [" + a + "]") + "\n";
    }
    for (size_t k = 0; k < fn_global_.size(); ++k) {
        cur_ = static_cast<int>(k);
        for (int c : kids(2, fn_program_[k])) command_line(2, c, 2, false, bodies[k]);
    }
    // Each counter must have reached the end of its section. An item left over has no line that
    // would make it, so the assembler could not restore it.
    for (int s : {SECTION_REAL, SECTION_TEXT, SECTION_BOOL, SECTION_PICTURE, SECTION_MAP, SECTION_BACKGRND,
                  SECTION_SPRITE, SECTION_SOUND, SECTION_MUSIC})
        if (next_[s] != pool_size(m_, s))
            unreadable("section " + section_name(s) + " holds items that no declaration or literal makes");
    std::string out = head;
    bool after_function = false;
    for (size_t r = 0; r < sh_[0].roots.size(); ++r) {
        auto fn = fn_of_global_.find(sh_[0].roots[r]);
        // A blank line goes before the first entry, before each function and after one, so
        // neighbouring global declarations stay together.
        if (fn != fn_of_global_.end() || after_function || r == 0) out += "\n";
        out += top[r];
        after_function = fn != fn_of_global_.end();
        if (after_function) out += locals[size_t(fn->second)] + bodies[size_t(fn->second)];
    }
    return out;
}

std::string readable_source(const ImageModel& m) {
    // A writer serves a single run, since its counters and tables of visible names are used up on
    // the way.
    return ReadableWriter(m).run();
}

} // namespace kuvix::tools

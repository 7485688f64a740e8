// The assembler's top-level statements (image, language, section, import, pool ...), its texts and the
// number and field readers the other parts share.
#include "tools/common/assembler_state.h"

#include "tools/common/resources.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace kuvix::tools {

// Turns parsed source lines into the image model m_. statement() looks at the first word of a line
// and either stores the result at once (options, languages, sections, imports, raw data, pool
// items, raw nodes) or, for functions and variable declarations, only queues the line in
// declarations_. Values pass through the number and field readers, which throw a SourceError
// carrying the token's position when they don't fit. Texts depend on the language list: the first
// one closes it, so language lines have to come before it.
void fail(const Token& t, const std::string& msg) {
    throw SourceError(t.line, t.column, msg);
}
void fail(const SourceLine& l, const std::string& msg) {
    throw SourceError(l.line, l.indent + 1, msg);
}

// Base 0 lets the prefix choose the notation: "0x1F" gives 31, and a leading zero means octal, so
// "010" gives 8.
int64_t parse_int(const Token& t) {
    if (t.kind != Token::NUMBER)
        fail(t, std::string("expected a whole number, found ") + token_kind_name(t.kind));
    const char* s = t.text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number fail.
    errno = 0;
    long long v = std::strtoll(s, &end, 0);
    // Two different failures: *end catches leftovers, as in "1.5" where reading stops at the
    // point, and errno catches digits that are all valid but exceed 64 bits.
    if (*end != '\0' || errno) fail(t, "'" + t.text + "' is not a whole number");
    return v;
}

// Reads in 64 bits first, so that -1 or 4294967296 is refused instead of wrapping round to a
// 32-bit value.
uint32_t parse_u32(const Token& t) {
    int64_t v = parse_int(t);
    if (v < 0 || v > 0xFFFFFFFFll) fail(t, "'" + t.text + "' is outside 0 .. 4294967295");
    return static_cast<uint32_t>(v);
}

// Takes both the signed and the unsigned spelling of a 32-bit word: -1 and 0xFFFFFFFF both return
// -1. What is refused is a value below INT32_MIN or above 0xFFFFFFFF.
int32_t parse_i32(const Token& t) {
    int64_t v = parse_int(t);
    if (v < INT32_MIN || v > 0xFFFFFFFFll) fail(t, "'" + t.text + "' does not fit 32 bits");
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

double parse_double(const Token& t) {
    if (t.kind == Token::WORD && (t.text == "inf" || t.text == "nan"))
        return t.text == "inf" ? INFINITY : NAN;
    if (t.kind != Token::NUMBER) fail(t, std::string("expected a number, found ") + token_kind_name(t.kind));
    // 0x and sixteen hex digits is a double's bit pattern (the disassembler writes infinities and NaNs so);
    // a shorter hex number is a whole number, as 0x00FF00 for a colour.
    if (t.text.rfind("0x", 0) == 0 && t.text.size() == 18) {
        char* end = nullptr;
        uint64_t bits = std::strtoull(t.text.c_str(), &end, 16);
        if (*end != '\0') fail(t, "'" + t.text + "' is not a number");
        // The bits are copied, not converted: 0x7FF0000000000000 becomes infinity, while a cast
        // would give the large whole number those digits spell.
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // Goes through parse_int, so 0x00FF00 gives 65280.0 and a hex number beyond the signed 64-bit
    // range is an error.
    if (t.text.rfind("0x", 0) == 0) return static_cast<double>(parse_int(t));
    char* end = nullptr;
    double v = std::strtod(t.text.c_str(), &end);
    if (*end != '\0') fail(t, "'" + t.text + "' is not a number");
    return v;
}

// Only finds the end and leaves the contents unchecked; add_text_value does that. The scan stops
// at the first closing brace, as text values don't nest. For {en="a" de="b"} starting at i the
// tokens are brace, name, text, name, text, brace, so the result is i + 6. The caller must pass an
// i inside toks.
size_t skip_text_value(const std::vector<Token>& toks, size_t i) {
    if (toks[i].kind == Token::STRING) return i + 1;
    size_t j = i;
    while (j < toks.size() && toks[j].kind != Token::RBRACE) ++j;
    if (j >= toks.size()) fail(toks[i], "{ is not closed");
    return j + 1;
}

// An unknown key returns false so that the caller can word the error, whereas a bad value for a
// known key throws here. With sizes unset, width and height count as unknown too.
bool sprite_field(SpriteItem& sp, const std::string& k, const Token& t, bool sizes) {
    if (k == "phases")
        sp.phases = parse_u32(t);
    else if (k == "directions")
        sp.directions = parse_u32(t);
    else if (k == "standing")
        sp.standing = parse_u32(t);
    else if (k == "delay")
        sp.delay = parse_u32(t);
    else if (k == "level")
        sp.level = parse_u32(t);
    else if (k == "steps")
        sp.steps = parse_double(t);
    else if (sizes && (k == "width" || k == "height")) {
        uint32_t size = parse_u32(t);
        // Checked before the cast to 16 bits, which would turn 65536 into 0.
        if (size > 0xFFFF) fail(t, "a frame size has 16 bits");
        (k == "width" ? sp.width : sp.height) = static_cast<uint16_t>(size);
    } else
        return false;
    return true;
}

bool sound_field(SoundItem& snd, const std::string& k, const Token& t) {
    // The key is tested before the value is read; otherwise an unknown key with a text value would
    // be reported as a bad number instead of returning false.
    if (k != "rate" && k != "tag" && k != "channels" && k != "bits") return false;
    uint32_t x = parse_u32(t);
    // The limits follow the width of the field each value is cast to below: 32 bits for rate, 16
    // for tag, 8 for channels and bits.
    uint32_t limit = k == "rate" ? 0xFFFFFFFFu : k == "tag" ? 0xFFFFu : 0xFFu;
    if (x > limit) fail(t, "'" + t.text + "' is too large for " + k + "=");
    if (k == "rate")
        snd.rate = x;
    else if (k == "tag")
        snd.format_tag = static_cast<uint16_t>(x);
    else if (k == "channels")
        snd.channels = static_cast<uint8_t>(x);
    else
        snd.bits = static_cast<uint8_t>(x);
    return true;
}

// Without language lines the image has one English block; after the first text none can be added.
void Assembler::fix_languages() {
    // The flag is tested, not the list: "image nolanguages" sets it while the list is empty, and
    // such an image must not get the default block.
    if (languages_fixed_) return;
    languages_fixed_ = true;
    if (m_.languages.empty()) {
        m_.languages.push_back({9, 1252});
        language_tags_["en"] = 0;
    }
}

// Goes part by part: parts marked raw are copied byte for byte, the others are UTF-8 and are
// converted to the code page. One character the page can't hold fails the whole text, with the
// error placed at its token.
std::string Assembler::encode(const Token& s, uint32_t code_page) {
    std::string out;
    for (const auto& [raw, bytes] : s.parts) {
        if (raw) {
            out += bytes;
            continue;
        }
        bool ascii = true;
        for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        // Plain ASCII skips the conversion, so it comes out the same whatever code page is asked
        // for.
        if (ascii) {
            out += bytes;
            continue;
        }
        std::string converted;
        size_t bad = 0;
        if (!utf8_to_code_page(bytes, code_page, converted, bad))
            fail(s, "the text has a character that code page " + std::to_string(code_page) +
                        " cannot hold (or is not UTF-8)");
        out += converted;
    }
    return out;
}

// A text value: "..." (the same text in every language) or {tag="..." ...}. Appends a TEXT item.
int Assembler::add_text_value(const std::vector<Token>& toks, size_t& i) {
    // Has to run before blocks is sized, since it may add the default language; sized earlier, the
    // item would have no block for it.
    fix_languages();
    std::vector<std::string> blocks(m_.languages.size());
    const Token& t = toks[i];
    if (t.kind == Token::STRING) {
        // Encoded once per language because each block has its own code page: the same text can
        // give different bytes, or fail in just one of them.
        for (size_t b = 0; b < blocks.size(); ++b) blocks[b] = encode(t, m_.languages[b].code_page);
        ++i;
    } else if (t.kind == Token::LBRACE) {
        ++i;
        while (i < toks.size() && toks[i].kind != Token::RBRACE) {
            const Token& key = toks[i];
            if (key.kind != Token::NAMED) fail(key, "expected language=\"text\" inside { }");
            auto it = language_tags_.find(key.text);
            if (it == language_tags_.end()) fail(key, "no language '" + key.text + "' is declared");
            if (i + 1 >= toks.size() || toks[i + 1].kind != Token::STRING)
                fail(key, "expected a text after =");
            // The tag gives the block's index, so the order inside the braces is free. A language
            // that isn't named keeps an empty text, and a tag given twice keeps the later one.
            blocks[it->second] = encode(toks[i + 1], m_.languages[it->second].code_page);
            i += 2;
        }
        if (i >= toks.size()) fail(t, "{ is not closed");
        ++i;
    } else {
        fail(t, "expected a text");
    }
    // On return i stands just past the value, so the caller can go on reading or check for
    // leftovers. The result is the item's index in m_.texts.
    m_.texts.push_back(std::move(blocks));
    return static_cast<int>(m_.texts.size()) - 1;
}

// Wraps the string in a single text token with one part that isn't raw, so it takes the same path
// as a written "..." and reaches every language block.
int Assembler::add_text_all(const std::string& utf8) {
    fix_languages();
    Token t;
    t.kind = Token::STRING;
    t.parts.emplace_back(false, utf8);
    std::vector<Token> v{t};
    size_t i = 0;
    return add_text_value(v, i);
}

// The maps hold pointers into l.tokens, so the result is usable only while the line lives. A
// repeated key keeps its last value, and callers that loop over the maps see the keys in sorted
// order, not as written.
Attrs Assembler::attrs(const SourceLine& l, size_t from, bool allow_bare) {
    Attrs a;
    for (size_t i = from; i < l.tokens.size(); ++i) {
        const Token& t = l.tokens[i];
        if (t.kind == Token::NAMED) {
            if (i + 1 >= l.tokens.size()) fail(t, "missing value after " + t.text + "=");
            // Takes the token after the key whatever its kind and steps over it; whoever reads the
            // value checks that it is a number or a text.
            a.values[t.text] = &l.tokens[++i];
        } else if (t.kind == Token::WORD && allow_bare) {
            a.flags[t.text] = &t;
        } else {
            fail(t, std::string("unexpected ") + token_kind_name(t.kind));
        }
    }
    return a;
}

std::vector<uint8_t> Assembler::data_of(const SourceLine& l) {
    std::vector<uint8_t> out;
    // The error points at the line where the data starts when that is known, else at the statement
    // itself.
    if (!base64_decode(l.data, out))
        throw SourceError(l.data_line ? l.data_line : l.line, 1, "the data lines are not valid base64");
    return out;
}

// The line must outlive this call: for functions and declarations its address is kept and read
// again later.
void Assembler::statement(const SourceLine& l) {
    const Token& head = l.tokens[0];
    const std::string& w = head.text;
    if (head.kind != Token::WORD) fail(head, "a statement must start with a keyword");
    if (w == "image") {
        Attrs a = attrs(l, 1);
        // nolanguages closes the language list as it stands. With no language line before it,
        // texts then have no blocks, and a later language line is an error.
        for (auto& [k, t] : a.flags) {
            if (k == "alternate")
                m_.alternate = true;
            else if (k == "nolanguages")
                languages_fixed_ = true;
            else
                fail(*t, "unknown image option '" + k + "'");
        }
        for (auto& [k, t] : a.values) {
            if (k == "version")
                m_.version = static_cast<uint8_t>(parse_u32(*t));
            else if (k == "editor")
                m_.editor_word = parse_u32(*t);
            else if (k == "header")
                m_.header_size = parse_u32(*t);
            else if (k == "sections")
                m_.section_count_word = parse_u32(*t);
            else
                fail(*t, "unknown image field '" + k + "'");
        }
    } else if (w == "language") {
        // Each stored text has one block per language known at that time, so a language added
        // afterwards would leave the earlier texts a block short.
        if (languages_fixed_) fail(head, "languages must be declared before the first text");
        if (l.tokens.size() < 2 || l.tokens[1].kind != Token::WORD)
            fail(head, "expected: language TAG id=N codepage=N");
        Attrs a = attrs(l, 2, false);
        const Token* id = a.get("id");
        const Token* cp = a.get("codepage");
        if (!id || !cp) fail(head, "a language needs id= and codepage=");
        LanguageBlock b{parse_u32(*id), parse_u32(*cp)};
        if (!code_page_known(b.code_page))
            fail(*cp, "code page " + cp->text + " is not known to this system");
        if (language_tags_.count(l.tokens[1].text))
            fail(l.tokens[1], "language '" + l.tokens[1].text + "' is declared twice");
        // Taken before the push, the size is the index the new block is about to get;
        // add_text_value uses it to pick the block.
        language_tags_[l.tokens[1].text] = static_cast<int>(m_.languages.size());
        m_.languages.push_back(b);
    } else if (w == "section") {
        if (l.tokens.size() < 2) fail(head, "expected a section number");
        uint32_t s = parse_u32(l.tokens[1]);
        if (s >= SECTION_COUNT) fail(l.tokens[1], "sections are numbered 0 .. 15");
        SectionEntry& e = m_.entries[s];
        Attrs a = attrs(l, 2, false);
        for (auto& [k, t] : a.values) {
            if (k == "name") {
                if (t->kind != Token::STRING) fail(*t, "the name is a text of 8 characters");
                std::string n;
                // The parts are joined without encode, so no code page applies to the name.
                for (auto& part : t->parts) n += part.second;
                // The copy below always takes 8 bytes and adds no terminator, so a shorter name
                // has to be padded in the source.
                if (n.size() != 8) fail(*t, "a section name has exactly 8 characters");
                std::memcpy(e.name, n.data(), 8);
            } else if (k == "extra1")
                e.extra1 = parse_u32(*t);
            else if (k == "extra2")
                e.extra2 = parse_u32(*t);
            else if (k == "reserved1")
                e.reserved[0] = parse_u32(*t);
            else if (k == "reserved2")
                e.reserved[1] = parse_u32(*t);
            else
                fail(*t, "unknown section field '" + k + "'");
        }
    } else if (w == "import") {
        // One line may name several elements. They are appended in the order written and repeats
        // are kept, so an element's import index is its position over all import lines.
        for (size_t i = 1; i < l.tokens.size(); ++i) {
            const Token& t = l.tokens[i];
            std::string name;
            if (t.kind == Token::WORD)
                name = t.text;
            else if (t.kind == Token::STRING)
                name = encode(t, 1252);
            else
                fail(t, "expected an element name");
            if (name.size() > 255) fail(t, "an IMPORT name has at most 255 bytes");
            m_.imports.push_back(name);
        }
    } else if (w == "palette") {
        Attrs a = attrs(l, 1, false);
        // Without count= the model keeps the count it already has.
        if (const Token* c = a.get("count")) m_.palette_count = parse_u32(*c);
        m_.palette = data_of(l);
    } else if (w == "gap" || w == "trailing" || w == "tail" || w == "class" || w == "struc") {
        std::vector<uint8_t> d = data_of(l);
        if (w == "gap")
            m_.header_gap = d;
        else if (w == "trailing")
            m_.trailing = d;
        else if (w == "tail") {
            if (l.tokens.size() < 2) fail(head, "expected a section number");
            uint32_t s = parse_u32(l.tokens[1]);
            if (s >= SECTION_COUNT) fail(l.tokens[1], "sections are numbered 0 .. 15");
            m_.section_tail[s] = d;
        } else {
            Attrs a = attrs(l, 1, false);
            uint32_t count = a.get("count") ? parse_u32(*a.get("count")) : 0;
            if (w == "class")
                m_.class_count = count, m_.class_data = d;
            else
                m_.struc_count = count, m_.struc_data = d;
        }
    } else if (w == "pool") {
        pool(l);
    } else if (w == "forest") {
        if (l.tokens.size() != 2 || l.tokens[1].kind != Token::WORD)
            fail(head, "expected: forest global|local|program");
        const std::string& f = l.tokens[1].text;
        int forest = f == "global" ? 0 : f == "local" ? 1 : f == "program" ? 2 : -1;
        if (forest < 0) fail(l.tokens[1], "the forests are global, local and program");
        // Nodes are appended, so several forest lines for the same forest add up in source order.
        for (const auto& c : l.children) roots_[forest].push_back(raw_node(*c));
    } else if (w == "function") {
        if (l.tokens.size() < 2 || l.tokens[1].kind != Token::WORD) fail(head, "expected: function NAME");
        auto f = std::make_unique<Function>();
        f->name = l.tokens[1].text;
        f->line = &l;
        Decl d;
        d.forest = 0;
        d.fn = f.get();
        // The name is declared now while the body waits, so code built later can refer to a
        // function written further down.
        declare(globals_, l.tokens[1], d);
        // Stores the index the function gets from the push that follows. The pointer in its Decl
        // stays good after the move, because only the unique_ptr moves and not the Function.
        declarations_.emplace_back(&l, static_cast<int>(functions_.size()));
        functions_.push_back(std::move(f));
    } else if (decl_type_by_keyword(w) || w == "list" || w == "group") {
        // Variables, lists and groups wait in the same queue, which keeps their order among the
        // functions; -1 says that there is no function index.
        declarations_.emplace_back(&l, -1);
    } else {
        fail(head, "unknown statement '" + w + "'");
    }
}

// Each pool line appends one item, so an item's index is its place among the items of that kind.
// Reordering lines changes what the indices in raw nodes point to.
void Assembler::pool(const SourceLine& l) {
    if (l.tokens.size() < 2 || l.tokens[1].kind != Token::WORD) fail(l.tokens[0], "expected: pool KIND ...");
    const Token& kind = l.tokens[1];
    const std::string& k = kind.text;
    if (k == "real") {
        if (l.tokens.size() != 3) fail(kind, "expected: pool real NUMBER");
        m_.reals.push_back(parse_double(l.tokens[2]));
    } else if (k == "text") {
        size_t i = 2;
        if (i >= l.tokens.size()) fail(kind, "expected a text");
        add_text_value(l.tokens, i);
        // add_text_value stops after one value, so anything left on the line is reported here.
        if (i != l.tokens.size()) fail(l.tokens[i], "unexpected token after the text");
    } else if (k == "bool") {
        if (l.tokens.size() != 3) fail(kind, "expected: pool bool N");
        uint32_t v = parse_u32(l.tokens[2]);
        if (v > 255) fail(l.tokens[2], "a truth value is one byte");
        m_.bools.push_back(static_cast<uint8_t>(v));
    } else if (k == "icon") {
        m_.icons.push_back(data_of(l));
    } else if (k == "map" || k == "picture") {
        if (l.tokens.size() != 4) fail(kind, "expected: pool " + k + " WIDTH HEIGHT");
        uint32_t w = parse_u32(l.tokens[2]), h = parse_u32(l.tokens[3]);
        std::vector<uint8_t> d = data_of(l);
        if (k == "picture") {
            m_.pictures.push_back({w, h, d});
        } else {
            MapItem map{w, h, {}};
            // Multiplied in 64 bits, since 65536 x 65536 cells would wrap to 0 in 32 bits and
            // match empty data. A 100 x 50 map needs 40000 bytes.
            if (d.size() != uint64_t(w) * h * 8) fail(kind, "the map data must hold 8 bytes per cell");
            // Each map cell takes two entries of four bytes: the 40000 bytes of a 100 x 50 map
            // make 10000 entries.
            map.cells.resize(d.size() / 4);
            // A map without cells has no buffer, and memcpy must not be handed a null pointer even
            // for zero bytes.
            if (!d.empty()) std::memcpy(map.cells.data(), d.data(), d.size());
            m_.maps.push_back(std::move(map));
        }
    } else if (k == "sprite") {
        SpriteItem sp;
        Attrs a = attrs(l, 2, false);
        for (auto& [key, t] : a.values)
            if (!sprite_field(sp, key, *t, true)) fail(*t, "unknown sprite field '" + key + "'");
        // Each child line is one frame with its own data, and the frames keep the order of the
        // lines.
        for (const auto& c : l.children) {
            if (c->tokens[0].kind != Token::WORD || c->tokens[0].text != "frame")
                fail(*c, "expected a frame line");
            sp.pictures.push_back(data_of(*c));
        }
        // With phases=4 and directions=2 exactly 8 frame lines are needed. The product is taken in
        // 64 bits so that large factors can't wrap to a matching number.
        if (sp.pictures.size() != uint64_t(sp.phases) * sp.directions)
            fail(kind, "a sprite has phases x directions frames");
        m_.sprites.push_back(std::move(sp));
    } else if (k == "sound") {
        SoundItem snd;
        Attrs a = attrs(l, 2, false);
        // Fields that aren't given keep the defaults of SoundItem.
        for (auto& [key, t] : a.values)
            if (!sound_field(snd, key, *t)) fail(*t, "unknown sound field '" + key + "'");
        snd.data = data_of(l);
        m_.sounds.push_back(std::move(snd));
    } else if (k == "music") {
        m_.music.push_back(data_of(l));
    } else {
        fail(kind, "unknown pool '" + k + "'");
    }
}

} // namespace kuvix::tools

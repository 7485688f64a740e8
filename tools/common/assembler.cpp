/*
 * Turns program source text into an ImageModel by way of three forests of Node objects: global,
 * local and program. run() passes the top-level lines to statement(), which stores image fields,
 * pool items and raw forests at once but only queues functions and declarations. The queue is then
 * worked off in a fixed order: GLOBAL nodes, the LOCAL part of the functions, their bodies, and
 * layout() last. Until layout() numbers the nodes, they refer to each other by pointer, so a node
 * must stay at its address once it is built. Data items and texts get their indices the moment
 * they are appended, so the order of the calls decides the numbers in the image. Errors in the
 * source leave as a thrown SourceError, with no partial result.
 */
#include "tools/common/assembler.h"
#include "tools/common/declarations.h"

#include "image/vocabulary.h"
#include "tools/common/lexer.h"
#include "tools/common/resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace kuvix::tools {

namespace {

// Marks a Decl without a forest yet. The real forest numbers index roots_: 0 global, 1 local, 2
// program.
constexpr int NO_FOREST = -1;

// A node while the forests are built; indices are given when the forests are laid out.
struct Node {
    // A -1 here means "not set". declaration() relies on that for text_index, data_section and
    // data_index, to tell whether an attribute has already filled them.
    ProgramTreeNode n{0, REF_ELEMENT, -1, -1, -1, -1, -1, 0};
    std::string import_name; // kind 0 nodes without an explicit IMPORT index
    // Set by imp= and by every @ reference. It keeps layout() from replacing ref_index with an
    // index looked up by import_name.
    bool explicit_import = false;
    // With flags= the given word is final: layout() then adds neither the child and sibling bits
    // nor extra_flags.
    bool explicit_flags = false;
    // Bits from bare words in [ ], such as off. They are merged with the computed flags in
    // layout(), because children and siblings are not known while the attributes are read.
    uint32_t extra_flags = 0;
    // Declarations make their name text after their value: a [text="..."] attribute waits here until then.
    bool defer_text = false;
    // Copies of the tokens, not pointers: the callers that defer a text read the attributes from a
    // local vector that is gone before the text is made.
    std::vector<Token> text_tokens;
    Node* ref_target = nullptr;  // resolved to its index after layout
    Node* data_target = nullptr; // function nodes: the LOCAL or PROGRAM node their data index names
    // Position in the pre-order of the node's own forest; -1 until layout() has numbered it. Two
    // nodes in different forests can have the same index.
    int index = -1;
    // In image order. The children are held by pointer, so ref_target, data_target and Decl::node
    // stay valid while this vector grows.
    std::vector<std::unique_ptr<Node>> kids;
};

// A declared name: the node that declares it, in which forest.
struct Decl {
    // Null for functions, which set fn instead. Their section stays -1, so the section checks made
    // before node is read for its data index refuse a function name first.
    Node* node = nullptr;
    int forest = NO_FOREST;
    int section = -1;                     // data section of variables
    const SourceLine* function = nullptr; // functions: their source block
    struct Function* fn = nullptr;
};

// A function is three nodes, one per forest, chained by data_target: global names local, and local
// names program. The pointers do not own the nodes, roots_ does. global is set early in run(),
// local and program in build_function(), and locals is filled there too.
struct Function {
    std::string name;
    const SourceLine* line = nullptr;
    Node* global = nullptr;
    Node* local = nullptr;
    Node* program = nullptr;
    std::map<std::string, Decl> locals;
};

// Being noreturn, it lets callers use a failed check as the end of a branch: the code after it may
// take the condition as met, for instance that an iterator is valid.
[[noreturn]] void fail(const Token& t, const std::string& msg) {
    throw SourceError(t.line, t.column, msg);
}
// For errors about a whole line: the column is that of its first token, so an indent of 4 is
// reported as column 5.
[[noreturn]] void fail(const SourceLine& l, const std::string& msg) {
    throw SourceError(l.line, l.indent + 1, msg);
}

// Base 0 lets strtoll pick the base from the prefix: 0x10 is 16 and 010 is 8. errno is cleared
// first because strtoll sets it on overflow but does not reset it on success. The whole token must
// be used up, so 1.5 fails at the point.
int64_t parse_int(const Token& t) {
    if (t.kind != Token::NUMBER)
        fail(t, std::string("expected a whole number, found ") + token_kind_name(t.kind));
    const char* s = t.text.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s, &end, 0);
    if (*end != '\0' || errno) fail(t, "'" + t.text + "' is not a whole number");
    return v;
}

// The value is read with 64 bits so that a negative or too large number is still visible here and
// can be refused instead of wrapping.
uint32_t parse_u32(const Token& t) {
    int64_t v = parse_int(t);
    if (v < 0 || v > 0xFFFFFFFFll) fail(t, "'" + t.text + "' is outside 0 .. 4294967295");
    return static_cast<uint32_t>(v);
}

// Takes the signed and the unsigned spelling of a 32-bit word, -2147483648 .. 4294967295. The
// upper half wraps by way of uint32_t, so 0xFFFFFFFF gives -1 and 4294967294 gives -2.
int32_t parse_i32(const Token& t) {
    int64_t v = parse_int(t);
    if (v < INT32_MIN || v > 0xFFFFFFFFll) fail(t, "'" + t.text + "' does not fit 32 bits");
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// A decimal goes through strtod, but a number that starts with 0x is taken as the bit pattern of
// the double: 0x3FF0000000000000 is 1.0. That form can state values exactly that have no handy
// decimal spelling. The bits are moved with memcpy, since reading them through a cast pointer
// would break the aliasing rules.
double parse_double(const Token& t) {
    if (t.kind == Token::WORD && (t.text == "inf" || t.text == "nan"))
        return t.text == "inf" ? INFINITY : NAN;
    if (t.kind != Token::NUMBER) fail(t, std::string("expected a number, found ") + token_kind_name(t.kind));
    if (t.text.rfind("0x", 0) == 0) {
        uint64_t bits = std::strtoull(t.text.c_str(), nullptr, 16);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    char* end = nullptr;
    double v = std::strtod(t.text.c_str(), &end);
    if (*end != '\0') fail(t, "'" + t.text + "' is not a number");
    return v;
}

// Key=value pairs and flags of a statement, after its fixed tokens.
struct Attrs {
    // The pointers lead into the tokens of the SourceLine that attrs() was given, so an Attrs must
    // not outlive that line. Loops over this map run in the order of the keys, not of the source.
    std::map<std::string, const Token*> values;
    std::map<std::string, const Token*> flags; // bare words
    const Token* get(const std::string& k) const {
        auto it = values.find(k);
        return it == values.end() ? nullptr : it->second;
    }
    bool has(const std::string& w) const { return flags.count(w) != 0; }
};

// Works for one source only: the model, the scopes and the queue build up over run(), which moves
// the model out at the end.
class Assembler {
  public:
    Assembler(const std::string& base_dir) : base_dir_(base_dir) {}
    ImageModel run(const std::string& source);

  private:
    // Relative file names in initial values are resolved against this directory.
    std::string base_dir_;
    ImageModel m_;
    // Once true, a language statement is refused. A text item has one block per language, so a
    // language added later would leave the earlier items a block short.
    bool languages_fixed_ = false;
    // Maps a tag to its position in m_.languages, which is also the number of the block in every
    // text item.
    std::map<std::string, int> language_tags_;
    // Owns the top nodes of the forests and, through kids, all nodes below them. Raw nodes from
    // forest statements come first, as the declared ones are added after the last statement has
    // been read.
    std::vector<std::unique_ptr<Node>> roots_[3];
    // lookup() hands out pointers to the entries, which a std::map keeps valid when more names are
    // declared.
    std::map<std::string, Decl> globals_;
    // Held by pointer because Decl::fn refers to the Function objects while this vector is still
    // growing.
    std::vector<std::unique_ptr<Function>> functions_;
    // The number is an index into functions_, or -1 for a line that is not a function. The lines
    // themselves belong to the vector in run().
    std::vector<std::pair<const SourceLine*, int>> declarations_; // high-level top-level lines in order

    // languages and texts
    void fix_languages(const Token* at);
    std::string encode(const Token& s, uint32_t code_page);
    int add_text_value(const std::vector<Token>& toks, size_t& i);
    int add_text_all(const std::string& utf8);

    // top-level statements
    void statement(const SourceLine& l);
    void pool(const SourceLine& l);
    std::vector<uint8_t> data_of(const SourceLine& l);
    Attrs attrs(const SourceLine& l, size_t from, bool allow_bare = true);

    // nodes
    Node* add_child(Node* parent, int forest, std::unique_ptr<Node> node);
    std::unique_ptr<Node> element_node(int32_t id, const std::string& import_name);
    void node_attrs(Node& node, const std::vector<Token>& toks, size_t& i, Function* fn);
    std::unique_ptr<Node> raw_node(const SourceLine& l, int forest);
    std::unique_ptr<Node> expr(const std::vector<Token>& toks, size_t& i, Function* fn, bool top);
    std::unique_ptr<Node> expr_head(const std::vector<Token>& toks, size_t& i, Function* fn);
    std::unique_ptr<Node> operand(const std::vector<Token>& toks, size_t& i, Function* fn);
    std::unique_ptr<Node> command(const SourceLine& l, Function* fn);
    std::unique_ptr<Node> number_literal(const Token& t);
    const Decl* lookup(const std::string& name, Function* fn, const Token& at);

    // declarations
    std::unique_ptr<Node> declaration(const SourceLine& l, int forest, Function* fn,
                                      std::map<std::string, Decl>& scope);
    int initial_value(const DeclType& type, const SourceLine& l, size_t i, size_t end, Function* fn);
    void declare(std::map<std::string, Decl>& scope, const Token& name, Decl d);

    void build_function(Function& f);
    void layout();
};

// The first text closes the list of languages. If none was declared, a single default with code
// page 1252 and the tag en is added. After "image nolanguages" the flag is already set, so this
// returns at once and an empty list stays empty; texts then become items with no blocks.
void Assembler::fix_languages(const Token* at) {
    if (languages_fixed_) return;
    languages_fixed_ = true;
    if (m_.languages.empty()) {
        m_.languages.push_back({9, 1252});
        language_tags_["en"] = 0;
    }
    (void)at;
}

// A string comes in parts: raw parts are bytes to be stored as they are, the others are UTF-8.
// Pure ASCII parts skip the conversion, and one character that the code page lacks fails the whole
// text.
std::string Assembler::encode(const Token& s, uint32_t code_page) {
    std::string out;
    for (const auto& [raw, bytes] : s.parts) {
        if (raw) {
            out += bytes;
            continue;
        }
        bool ascii = true;
        // The cast matters where char is signed: a byte such as 0xE9 would be negative there and
        // would pass for ASCII.
        for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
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
    // Has to come first, because the number of blocks below is taken from the list of languages.
    fix_languages(&toks[i]);
    // Blocks that the { } form does not name stay empty: with the languages en and de, {de="Ja"}
    // gives an empty text and "Ja".
    std::vector<std::string> blocks(m_.languages.size());
    const Token& t = toks[i];
    if (t.kind == Token::STRING) {
        // Encoded once per language, since the same text can need different bytes in each code
        // page. A character missing from any one of them is an error, even if the others have it.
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
            blocks[it->second] = encode(toks[i + 1], m_.languages[it->second].code_page);
            i += 2;
        }
        if (i >= toks.size()) fail(t, "{ is not closed");
        ++i;
    } else {
        fail(t, "expected a text");
    }
    // Each call appends a new item, even for a text that is already there. So the order of the
    // calls fixes the numbering, and i is left behind the text for the caller to go on.
    m_.texts.push_back(std::move(blocks));
    return static_cast<int>(m_.texts.size()) - 1;
}

// Wraps the string in a token with one UTF-8 part, so that names made by the assembler take the
// same path through encode() as texts in the source.
int Assembler::add_text_all(const std::string& utf8) {
    fix_languages(nullptr);
    Token t;
    t.kind = Token::STRING;
    t.parts.emplace_back(false, utf8);
    std::vector<Token> v{t};
    size_t i = 0;
    return add_text_value(v, i);
}

Attrs Assembler::attrs(const SourceLine& l, size_t from, bool allow_bare) {
    Attrs a;
    for (size_t i = from; i < l.tokens.size(); ++i) {
        const Token& t = l.tokens[i];
        if (t.kind == Token::NAMED) {
            if (i + 1 >= l.tokens.size()) fail(t, "missing value after " + t.text + "=");
            // The token after key= is taken whatever its kind; the parser of the field checks it
            // later. A key given twice keeps its last value.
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
    if (!base64_decode(l.data, out))
        throw SourceError(l.data_line ? l.data_line : l.line, 1, "the data lines are not valid base64");
    return out;
}

// Pool items and raw forest nodes are stored here at once, declarations only later in run(). So
// the former get the lower numbers wherever they stand: "real a = 1" followed by "pool real 2"
// gives the reals 2, 1.
void Assembler::statement(const SourceLine& l) {
    const Token& head = l.tokens[0];
    const std::string& w = head.text;
    if (head.kind != Token::WORD) fail(head, "a statement must start with a keyword");
    if (w == "image") {
        Attrs a = attrs(l, 1);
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
        // The size before the push is the position the new language is about to get.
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
                for (auto& part : t->parts) n += part.second;
                // Exactly 8 bytes, because the copy below has a fixed length and adds no
                // terminator. A shorter name must be padded in the source.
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
            // The position in this list is the import's index. Names given here therefore fix the
            // first numbers; layout() finds them again by name and appends the ones that are
            // missing.
            m_.imports.push_back(name);
        }
    } else if (w == "palette") {
        Attrs a = attrs(l, 1, false);
        if (const Token* c = a.get("count")) m_.palette_count = parse_u32(*c);
        // Replaces the default palette that run() puts in before the first statement. The count
        // changes only if it is given.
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
        // Goes into the forest now, ahead of all declared nodes. run() depends on that when it
        // works out where the declared GLOBAL nodes begin.
        for (const auto& c : l.children) roots_[forest].push_back(raw_node(*c, forest));
    } else if (w == "function") {
        if (l.tokens.size() < 2 || l.tokens[1].kind != Token::WORD) fail(head, "expected: function NAME");
        auto f = std::make_unique<Function>();
        f->name = l.tokens[1].text;
        f->line = &l;
        Decl d;
        d.forest = 0;
        d.fn = f.get();
        // Functions are declared as their line is read, so their names are known before any
        // declaration or body is built, wherever they stand in the source.
        declare(globals_, l.tokens[1], d);
        declarations_.emplace_back(&l, static_cast<int>(functions_.size()));
        functions_.push_back(std::move(f));
    } else if (decl_type_by_keyword(w) || w == "list" || w == "group") {
        // Only queued: the name becomes known when run() reaches the line. An initial value can
        // therefore share the item of a variable above it, but not of one further down.
        declarations_.emplace_back(&l, -1);
    } else {
        fail(head, "unknown statement '" + w + "'");
    }
}

// Appends one item as it is stored in the image, without a node that names it. Nodes reach such
// items by number, with data= or text=.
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
        if (i != l.tokens.size()) fail(l.tokens[i], "unexpected token after the text");
    } else if (k == "bool") {
        if (l.tokens.size() != 3) fail(kind, "expected: pool bool N");
        uint32_t v = parse_u32(l.tokens[2]);
        // Any byte is accepted here, not just 0 and 1; the declaration form takes the words true
        // and false instead.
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
            // A cell is two 32-bit words. A map of 15 x 10 needs 1200 bytes and becomes 300
            // entries in cells.
            if (d.size() != uint64_t(w) * h * 8) fail(kind, "the map data must hold 8 bytes per cell");
            map.cells.resize(d.size() / 4);
            // The test is needed because data() of an empty vector may be null, and memcpy must
            // not be given a null pointer even for zero bytes.
            if (!d.empty()) std::memcpy(map.cells.data(), d.data(), d.size());
            m_.maps.push_back(std::move(map));
        }
    } else if (k == "sprite") {
        SpriteItem sp;
        Attrs a = attrs(l, 2, false);
        for (auto& [key, t] : a.values) {
            if (key == "phases")
                sp.phases = parse_u32(*t);
            else if (key == "directions")
                sp.directions = parse_u32(*t);
            else if (key == "standing")
                sp.standing = parse_u32(*t);
            else if (key == "width")
                sp.width = static_cast<uint16_t>(parse_u32(*t));
            else if (key == "height")
                sp.height = static_cast<uint16_t>(parse_u32(*t));
            else if (key == "delay")
                sp.delay = parse_u32(*t);
            else if (key == "level")
                sp.level = parse_u32(*t);
            else if (key == "steps")
                sp.steps = parse_double(*t);
            else
                fail(*t, "unknown sprite field '" + key + "'");
        }
        for (const auto& c : l.children) {
            if (c->tokens[0].kind != Token::WORD || c->tokens[0].text != "frame")
                fail(*c, "expected a frame line");
            sp.pictures.push_back(data_of(*c));
        }
        // With phases=3 and directions=2 there must be six frame lines. The product is taken in 64
        // bits so that two large factors cannot wrap round to a matching count.
        if (sp.pictures.size() != uint64_t(sp.phases) * sp.directions)
            fail(kind, "a sprite has phases x directions frames");
        m_.sprites.push_back(std::move(sp));
    } else if (k == "sound") {
        SoundItem snd;
        Attrs a = attrs(l, 2, false);
        for (auto& [key, t] : a.values) {
            if (key == "rate")
                snd.rate = parse_u32(*t);
            else if (key == "tag")
                snd.format_tag = static_cast<uint16_t>(parse_u32(*t));
            else if (key == "channels")
                snd.channels = static_cast<uint8_t>(parse_u32(*t));
            else if (key == "bits")
                snd.bits = static_cast<uint8_t>(parse_u32(*t));
            else
                fail(*t, "unknown sound field '" + key + "'");
        }
        snd.data = data_of(l);
        m_.sounds.push_back(std::move(snd));
    } else if (k == "music") {
        m_.music.push_back(data_of(l));
    } else {
        fail(kind, "unknown pool '" + k + "'");
    }
}

// ref_index stays open here; layout() turns import_name into an IMPORT index, adding the name if
// it is new.
std::unique_ptr<Node> Assembler::element_node(int32_t id, const std::string& import_name) {
    auto n = std::make_unique<Node>();
    n->n.element_id = id;
    n->import_name = import_name;
    return n;
}

// [key=value ...] after a node's head; also used inside ( ).
void Assembler::node_attrs(Node& node, const std::vector<Token>& toks, size_t& i, Function* fn) {
    // The caller has checked that toks[i] is the opening bracket. On return i stands behind the
    // closing one.
    const Token& open = toks[i++];
    while (i < toks.size() && toks[i].kind != Token::RBRACKET) {
        const Token& t = toks[i];
        if (t.kind == Token::WORD && t.text == "off") {
            node.extra_flags |= 0x10;
            ++i;
            continue;
        }
        if (t.kind != Token::NAMED) fail(t, "expected key=value inside [ ]");
        if (i + 1 >= toks.size()) fail(t, "missing value after " + t.text + "=");
        // A quoted or braced text makes a new item, while text=5 falls through to the chain below
        // and names the existing item 5.
        if (t.text == "text" && (toks[i + 1].kind == Token::STRING || toks[i + 1].kind == Token::LBRACE)) {
            // text="..." or text={...}: a new text item for the node (its name or its literal).
            size_t j = i + 1;
            // For a deferred text only the span of tokens is copied. Making the item now would
            // number it before the initial value, which is not built yet.
            if (node.defer_text) {
                size_t start = j;
                if (toks[j].kind == Token::STRING)
                    ++j;
                else {
                    while (j < toks.size() && toks[j].kind != Token::RBRACE) ++j;
                    if (j >= toks.size()) fail(toks[start], "{ is not closed");
                    ++j;
                }
                node.text_tokens.assign(toks.begin() + static_cast<long>(start),
                                        toks.begin() + static_cast<long>(j));
            } else {
                node.n.text_index = add_text_value(toks, j);
            }
            i = j;
            continue;
        }
        const Token& v = toks[i + 1];
        i += 2;
        const std::string& k = t.text;
        if (k == "flags")
            node.explicit_flags = true, node.n.flags = parse_u32(v);
        else if (k == "imp")
            node.explicit_import = true, node.n.ref_index = parse_i32(v);
        else if (k == "id")
            node.n.element_id = parse_i32(v);
        else if (k == "text")
            node.n.text_index = parse_i32(v);
        else if (k == "icon") {
            if (v.kind == Token::REF) {
                const Decl* d = lookup(v.text, fn, v);
                // Besides variables of other types this stops functions and lists, whose section
                // is -1; for functions node is null and must not be read below.
                if (d->section != SECTION_PICTURE) fail(v, "@" + v.text + " is not an icon");
                node.n.icon_index = d->node->n.data_index;
            } else {
                node.n.icon_index = parse_i32(v);
            }
        } else if (k == "data") {
            size_t colon = v.text.find(':');
            if (v.kind != Token::NUMBER || colon == std::string::npos) fail(v, "expected data=SECTION:INDEX");
            // data=3:7 arrives as a single number token. The two copies keep its line and column,
            // so an error in either half still points at the source.
            Token a = v, b = v;
            a.text = v.text.substr(0, colon);
            b.text = v.text.substr(colon + 1);
            node.n.data_section = parse_i32(a);
            node.n.data_index = parse_i32(b);
        } else
            fail(t, "unknown node field '" + k + "'");
    }
    if (i >= toks.size()) fail(open, "[ is not closed");
    ++i;
}

// The tree follows the indentation, one node to a line. Names are looked up without a function, so
// locals are out of reach here; references by number such as @l:4 are taken as given.
std::unique_ptr<Node> Assembler::raw_node(const SourceLine& l, int forest) {
    const auto& toks = l.tokens;
    size_t i = 0;
    std::unique_ptr<Node> node = expr_head(toks, i, nullptr);
    if (i < toks.size() && toks[i].kind == Token::LBRACKET) node_attrs(*node, toks, i, nullptr);
    if (i != toks.size()) fail(toks[i], "a forest line holds one node: children go on the lines below");
    for (const auto& c : l.children) node->kids.push_back(raw_node(*c, forest));
    return node;
}

std::unique_ptr<Node> Assembler::number_literal(const Token& t) {
    const std::string& s = t.text;
    // This check is what allows the last branch below to treat any other character as a digit. It
    // also rules out forms that parse_int() takes, such as 0x10.
    if (!is_number_literal(s)) fail(t, "'" + s + "' is not a number literal (digits, '.', 'E' and '-' only)");
    auto num = element_node(EL_num, "num");
    // The number is not converted but spelled out, one child per character: -1.5 becomes num with
    // the children minus, 1, point, 5. The ids of the ten digits must be consecutive, since a
    // digit's id is EL_digit_0 plus its value.
    for (char c : s) {
        int32_t id = c == '-'                 ? EL_digit_minus
                     : c == '.'               ? EL_digit_point
                     : (c == 'e' || c == 'E') ? EL_digit_exponent
                                              : EL_digit_0 + (c - '0');
        num->kids.push_back(element_node(id, element_name(id)));
    }
    return num;
}

// Locals come first, so a local name hides a global one. A null fn searches the globals alone. The
// result is never null, as an unknown name throws.
const Decl* Assembler::lookup(const std::string& name, Function* fn, const Token& at) {
    if (fn) {
        auto it = fn->locals.find(name);
        if (it != fn->locals.end()) return &it->second;
    }
    auto it = globals_.find(name);
    if (it == globals_.end()) fail(at, "'" + name + "' is not declared");
    return &it->second;
}

// The head of a node: a number, a text, an element name, #id or a reference.
std::unique_ptr<Node> Assembler::expr_head(const std::vector<Token>& toks, size_t& i, Function* fn) {
    // Reads just the head and leaves i behind it. Operands and [ ] are the business of expr(),
    // node_attrs() and raw_node().
    const Token& t = toks[i];
    switch (t.kind) {
    case Token::NUMBER: ++i; return number_literal(t);
    case Token::STRING:
    case Token::LBRACE: {
        auto n = element_node(EL_text_const, "text_const");
        n->n.text_index = add_text_value(toks, i);
        return n;
    }
    case Token::WORD: {
        int32_t id = element_by_name(t.text);
        if (id < 0) fail(t, "unknown element '" + t.text + "'");
        ++i;
        return element_node(id, element_name(id));
    }
    case Token::ID: {
        ++i;
        // The id is put into a number token to reuse the range check of parse_i32(). An id without
        // a known name is allowed and is imported as element_ plus its number, for example
        // element_999.
        int32_t id = parse_i32(Token{Token::NUMBER, t.text, {}, t.line, t.column});
        const char* name = element_name(id);
        return element_node(id, name ? name : "element_" + t.text);
    }
    case Token::REF: {
        ++i;
        auto n = std::make_unique<Node>();
        // A colon marks a reference by number: @g:5 is index 5 in GLOBAL, @k7:3 is kind 7 with
        // index 3. No ref_target is set, so layout() writes the index as it stands.
        size_t colon = t.text.find(':');
        if (colon != std::string::npos) {
            std::string k = t.text.substr(0, colon);
            Token idx = t;
            idx.kind = Token::NUMBER;
            idx.text = t.text.substr(colon + 1);
            if (k == "g")
                n->n.ref_kind = REF_GLOBAL;
            else if (k == "l")
                n->n.ref_kind = REF_LOCAL;
            else if (k.size() > 1 && k[0] == 'k') {
                Token kk = t;
                kk.kind = Token::NUMBER;
                kk.text = k.substr(1);
                n->n.ref_kind = parse_u32(kk);
            } else
                fail(t, "expected @g:N, @l:N or @kK:N");
            n->n.ref_index = parse_i32(idx);
            n->explicit_import = true;
            return n;
        }
        const Decl* d = lookup(t.text, fn, t);
        if (d->fn) {
            // A call refers to the function's GLOBAL node, which exists before the first
            // declaration or body is built. Its index is filled in by layout().
            n->n.ref_kind = REF_GLOBAL;
            n->n.element_id = EL_function;
            n->ref_target = d->fn->global;
        } else {
            n->n.ref_kind = d->forest == 0 ? REF_GLOBAL : REF_LOCAL;
            // The reference carries the element id of the node that declares the name, so it shows
            // the variable's type without a look at the declaration.
            n->n.element_id = d->node->n.element_id;
            n->ref_target = d->node;
        }
        n->explicit_import = true;
        return n;
    }
    default: fail(t, std::string("expected an element, found ") + token_kind_name(t.kind));
    }
}

// head arg* [attrs]; inside ( ) when not top.
std::unique_ptr<Node> Assembler::expr(const std::vector<Token>& toks, size_t& i, Function* fn, bool top) {
    if (i >= toks.size()) fail(toks.back(), "expression expected");
    // The inner call stops at the closing parenthesis and this one consumes it. Whatever follows
    // is left to the caller, so "(a b) c" on a line of its own is refused by command().
    if (toks[i].kind == Token::LPAREN) {
        const Token& open = toks[i++];
        auto n = expr(toks, i, fn, false);
        if (i >= toks.size() || toks[i].kind != Token::RPAREN) fail(open, "( is not closed");
        ++i;
        return n;
    }
    const Token& head_tok = toks[i];
    bool is_literal =
        head_tok.kind == Token::NUMBER || head_tok.kind == Token::STRING || head_tok.kind == Token::LBRACE;
    std::unique_ptr<Node> node = expr_head(toks, i, fn);
    Function* callee = nullptr;
    // Only a named function gives a callee. References by number have no ref_target, and for
    // variables fn is null, so key= after either of them is read as an element name.
    if (head_tok.kind == Token::REF && node->ref_target) {
        const Decl* d = lookup(head_tok.text, fn, head_tok);
        callee = d->fn;
    }
    while (i < toks.size()) {
        const Token& t = toks[i];
        if (t.kind == Token::RPAREN) {
            // At the top no parenthesis is open. Deeper down the token is left in place for the
            // call that read the opening one.
            if (top) fail(t, ") without (");
            break;
        }
        if (t.kind == Token::LBRACKET) {
            // operand() does not read [ ], so attributes after an operand belong to the head: in
            // "a b [off]" the flag goes to a. To give them to b, write "a (b [off])".
            node_attrs(*node, toks, i, fn);
            continue;
        }
        if (is_literal && t.kind != Token::LBRACKET) fail(t, "a literal takes no operands");
        if (t.kind == Token::NAMED) {
            ++i;
            if (i >= toks.size()) fail(t, "missing operand after " + t.text + "=");
            std::unique_ptr<Node> slot;
            if (callee) {
                // Needs the callee's locals, which is why run() builds the LOCAL part of every
                // function before the first body.
                auto it = callee->locals.find(t.text);
                if (it == callee->locals.end())
                    fail(t, "function " + callee->name + " has no parameter '" + t.text + "'");
                slot = std::make_unique<Node>();
                // The slot is a reference to the callee's own parameter node, with the operand as
                // its child. That differs from a slot of an element, which is an element node
                // itself.
                slot->n.ref_kind = REF_LOCAL;
                slot->n.element_id = it->second.node->n.element_id;
                slot->ref_target = it->second.node;
                slot->explicit_import = true;
            } else {
                int32_t id = element_by_name(t.text);
                if (id < 0) fail(t, "unknown slot element '" + t.text + "'");
                slot = element_node(id, element_name(id));
            }
            slot->kids.push_back(operand(toks, i, fn));
            node->kids.push_back(std::move(slot));
            continue;
        }
        node->kids.push_back(operand(toks, i, fn));
    }
    return node;
}

// One operand: a parenthesised expression or a single head (a literal, a name, a reference).
std::unique_ptr<Node> Assembler::operand(const std::vector<Token>& toks, size_t& i, Function* fn) {
    if (toks[i].kind == Token::LPAREN) return expr(toks, i, fn, false);
    auto n = expr_head(toks, i, fn);
    return n;
}

// A command or expression line with its indented children.
std::unique_ptr<Node> Assembler::command(const SourceLine& l, Function* fn) {
    size_t i = 0;
    auto node = expr(l.tokens, i, fn, true);
    if (i != l.tokens.size()) fail(l.tokens[i], "unexpected token after the expression");
    // Indented lines become further children after the operands on the line itself, so both
    // spellings of an operand give the same tree.
    for (const auto& c : l.children) node->kids.push_back(command(*c, fn));
    return node;
}

void Assembler::declare(std::map<std::string, Decl>& scope, const Token& name, Decl d) {
    // Looks at the given scope alone: a local may have the name of a global, but not of another
    // local of its function.
    if (!scope.emplace(name.text, d).second) fail(name, "'" + name.text + "' is declared twice");
}

// The initial value after "=", appended to the type's section; returns its index.
int Assembler::initial_value(const DeclType& type, const SourceLine& l, size_t i, size_t end, Function* fn) {
    // Cut off at end, where the attributes begin, so the code below sees nothing but the value.
    const std::vector<Token> toks(l.tokens.begin(), l.tokens.begin() + static_cast<long>(end));
    // Null without a value. Each type then falls to its default, as word_is() is false too: 0,
    // false, an empty text, a blank picture or a 15 x 10 map, for example.
    const Token* v = i < toks.size() ? &toks[i] : nullptr;
    auto end_check = [&](size_t at) {
        if (at < toks.size() && toks[at].kind != Token::LBRACKET)
            fail(toks[at], "unexpected token after the value");
    };
    if (v && v->kind == Token::REF) { // share the item of another declaration
        const Decl* d = lookup(v->text, fn, *v);
        if (d->section != type.section) fail(*v, "@" + v->text + " is not a " + type.keyword);
        end_check(i + 1);
        // No item is added: if icon a has index 3, "icon b = @a" gets 3 as well, and both nodes
        // name the same data.
        return d->node->n.data_index;
    }
    auto file_arg = [&](size_t at) -> std::vector<uint8_t> {
        if (at >= toks.size() || toks[at].kind != Token::STRING)
            fail(toks[at - 1], "expected a file name in quotes");
        std::string name;
        for (auto& p : toks[at].parts) name += p.second;
        // A name that starts with / is used as it is, the others are taken from base_dir_.
        std::string path = name.size() && name[0] == '/' ? name : base_dir_ + "/" + name;
        std::vector<uint8_t> bytes;
        if (!read_file(path, bytes)) fail(toks[at], "cannot read '" + path + "'");
        return bytes;
    };
    auto bmp = [&](size_t at) {
        PixelImage img;
        std::string err;
        if (!load_bmp(file_arg(at), img, err)) fail(toks[at], err);
        return img;
    };
    auto word_is = [&](const char* w) { return v && v->kind == Token::WORD && v->text == w; };
    switch (type.section) {
    case SECTION_REAL:
        // Takes what parse_double() takes, so inf, nan and bit patterns work as initial values
        // too.
        m_.reals.push_back(v ? parse_double(*v) : 0.0);
        if (v) end_check(i + 1);
        return static_cast<int>(m_.reals.size()) - 1;
    case SECTION_BOOL: {
        uint8_t b = 0;
        if (word_is("true"))
            b = 1;
        else if (word_is("false") || !v)
            b = 0;
        else
            fail(*v, "a truth value is true or false");
        if (v) end_check(i + 1);
        m_.bools.push_back(b);
        return static_cast<int>(m_.bools.size()) - 1;
    }
    case SECTION_TEXT: {
        if (!v) return add_text_all("");
        size_t j = i;
        int t = add_text_value(toks, j);
        end_check(j);
        return t;
    }
    case SECTION_PICTURE: {
        PixelImage img{32, 32, std::vector<uint8_t>(1024, 0)};
        if (word_is("file")) {
            img = bmp(i + 1);
            if (img.width != 32 || img.height != 32) fail(toks[i + 1], "an icon is 32 x 32 pixels");
            end_check(i + 2);
        } else if (word_is("fill")) {
            if (i + 1 >= toks.size()) fail(*v, "expected a colour index");
            img.pixels.assign(1024, static_cast<uint8_t>(parse_u32(toks[i + 1])));
            end_check(i + 2);
        } else if (word_is("packed")) {
            // The data lines already hold the stored form, so this returns before pack_pixels()
            // would pack them a second time.
            m_.icons.push_back(data_of(l));
            return static_cast<int>(m_.icons.size()) - 1;
        } else if (v)
            fail(*v, "an icon is: file \"x.bmp\", fill N, packed (data lines) or @other");
        m_.icons.push_back(pack_pixels(img));
        return static_cast<int>(m_.icons.size()) - 1;
    }
    case SECTION_BACKGRND: {
        PixelImage img{32, 32, std::vector<uint8_t>(1024, 0)};
        if (word_is("file")) {
            img = bmp(i + 1);
            end_check(i + 2);
        } else if (word_is("fill")) {
            if (i + 3 >= toks.size()) fail(*v, "expected: fill WIDTH HEIGHT COLOUR");
            img.width = parse_u32(toks[i + 1]), img.height = parse_u32(toks[i + 2]);
            // The limits keep the buffer below bounded: at most 32768 x 32768, which is 1073741824
            // pixels of one byte each.
            if (img.width == 0 || img.height == 0 || img.width > 32768 || img.height > 32768)
                fail(toks[i + 1], "picture sizes are 1 .. 32768");
            img.pixels.assign(size_t(img.width) * img.height, static_cast<uint8_t>(parse_u32(toks[i + 3])));
            end_check(i + 4);
        } else if (word_is("packed")) {
            if (i + 2 >= toks.size()) fail(*v, "expected: packed WIDTH HEIGHT");
            m_.pictures.push_back({parse_u32(toks[i + 1]), parse_u32(toks[i + 2]), data_of(l)});
            return static_cast<int>(m_.pictures.size()) - 1;
        } else if (v)
            fail(*v, "a picture is: file \"x.bmp\", fill W H N, packed W H (data lines) or @other");
        m_.pictures.push_back({img.width, img.height, pack_pixels(img)});
        return static_cast<int>(m_.pictures.size()) - 1;
    }
    case SECTION_SPRITE: {
        SpriteItem sp;
        size_t j = i;
        bool packed = false;
        // declaration() lets child lines through for sprites, because packed ones need them. The
        // other forms have to refuse them here.
        if (!l.children.empty() && !word_is("packed"))
            fail(*l.children[0], "only the frame lines of a packed sprite go below it");
        if (word_is("frames")) {
            // The loop ends at the first token that is not a string, and j is where the fields
            // begin. The first picture sets the frame size the others must have.
            for (j = i + 1; j < toks.size() && toks[j].kind == Token::STRING; ++j) {
                PixelImage img = bmp(j);
                if (sp.pictures.empty())
                    sp.width = static_cast<uint16_t>(img.width),
                    sp.height = static_cast<uint16_t>(img.height);
                else if (img.width != sp.width || img.height != sp.height)
                    fail(toks[j], "all frames of a sprite have one size");
                sp.pictures.push_back(pack_pixels(img));
            }
            if (sp.pictures.empty()) fail(*v, "expected the frame files");
        } else if (word_is("packed")) {
            // The frames as they are stored: one "frame" line with data lines each, phase fastest.
            packed = true;
            j = i + 1;
            for (const auto& c : l.children) {
                if (c->tokens[0].kind != Token::WORD || c->tokens[0].text != "frame" ||
                    c->tokens.size() != 1 || !c->children.empty())
                    fail(*c, "expected a frame line");
                sp.pictures.push_back(data_of(*c));
            }
        } else if (v && v->kind != Token::NAMED && v->kind != Token::LBRACKET) {
            fail(*v, "a sprite is: frames \"a.bmp\" \"b.bmp\" ... with phases= directions= standing= delay= "
                     "level= steps=");
        }
        // Fields come in pairs of key= and value. Without frames or packed, j still stands at the
        // first token of the value, so a sprite can consist of fields alone.
        for (; j < toks.size() && toks[j].kind == Token::NAMED; j += 2) {
            if (j + 1 >= toks.size()) fail(toks[j], "missing value");
            const std::string& k = toks[j].text;
            const Token& t = toks[j + 1];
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
            else if (packed && (k == "width" || k == "height")) {
                uint32_t size = parse_u32(t);
                if (size > 0xFFFF) fail(t, "a frame size has 16 bits");
                (k == "width" ? sp.width : sp.height) = static_cast<uint16_t>(size);
            } else
                fail(toks[j], "unknown sprite field '" + k + "'");
        }
        end_check(j);
        // Packed sprites are checked for the count alone, so phases=0 with no frame lines passes
        // as 0 frames. The check further down refuses a zero for the other forms.
        if (packed) {
            if (sp.pictures.size() != uint64_t(sp.phases) * sp.directions)
                fail(l.tokens[0], "a sprite has phases x directions frames (" +
                                      std::to_string(sp.pictures.size()) + " given)");
            m_.sprites.push_back(std::move(sp));
            return static_cast<int>(m_.sprites.size()) - 1;
        }
        if (sp.pictures.empty()) {
            PixelImage img{32, 32, std::vector<uint8_t>(1024, 0)};
            // Without frame files the sprite gets blank 32 x 32 pictures, one per phase and
            // direction: phases=2 directions=4 makes 8.
            sp.pictures.assign(size_t(sp.phases) * sp.directions, pack_pixels(img));
        }
        if (sp.phases == 0 || sp.directions == 0 || sp.pictures.size() != uint64_t(sp.phases) * sp.directions)
            fail(l.tokens[0], "a sprite has phases x directions frames (" +
                                  std::to_string(sp.pictures.size()) + " given)");
        m_.sprites.push_back(std::move(sp));
        return static_cast<int>(m_.sprites.size()) - 1;
    }
    case SECTION_SOUND: {
        SoundItem snd;
        if (word_is("file")) {
            std::string err;
            if (!load_wav(file_arg(i + 1), snd, err)) fail(toks[i + 1], err);
            end_check(i + 2);
        } else if (word_is("packed")) {
            // The sound as it is stored: its header fields, the data in the data lines.
            size_t j = i + 1;
            for (; j < toks.size() && toks[j].kind == Token::NAMED; j += 2) {
                if (j + 1 >= toks.size()) fail(toks[j], "missing value");
                const std::string& k = toks[j].text;
                uint32_t x = parse_u32(toks[j + 1]);
                // The largest value that fits the field: 32 bits for rate, 16 for tag, 8 for the
                // rest. The test on the next line keeps the casts below from dropping bits.
                uint32_t limit = k == "rate" ? 0xFFFFFFFFu : k == "tag" ? 0xFFFFu : 0xFFu;
                if (x > limit) fail(toks[j + 1], "'" + toks[j + 1].text + "' is too large for " + k + "=");
                if (k == "rate")
                    snd.rate = x;
                else if (k == "tag")
                    snd.format_tag = static_cast<uint16_t>(x);
                else if (k == "channels")
                    snd.channels = static_cast<uint8_t>(x);
                else if (k == "bits")
                    snd.bits = static_cast<uint8_t>(x);
                else
                    fail(toks[j], "unknown sound field '" + k + "'");
            }
            end_check(j);
            snd.data = data_of(l);
        } else if (v)
            fail(*v, "a sound is: file \"x.wav\", packed (fields and data lines) or @other");
        m_.sounds.push_back(std::move(snd));
        return static_cast<int>(m_.sounds.size()) - 1;
    }
    case SECTION_MUSIC: {
        std::vector<uint8_t> d;
        if (word_is("file")) {
            d = file_arg(i + 1);
            end_check(i + 2);
        } else if (word_is("packed")) {
            d = data_of(l);
            end_check(i + 1);
        } else if (v)
            fail(*v, "music is: file \"x.mid\", packed (data lines) or @other");
        m_.music.push_back(std::move(d));
        return static_cast<int>(m_.music.size()) - 1;
    }
    case SECTION_MAP: {
        MapItem map{15, 10, {}};
        if (word_is("cells")) {
            if (i + 2 >= toks.size()) fail(*v, "expected: cells WIDTH HEIGHT");
            map.width = parse_u32(toks[i + 1]), map.height = parse_u32(toks[i + 2]);
            // The product is taken in 64 bits so that it cannot wrap before the comparison. The
            // limit is 16777216 cells, each of them two 32-bit words.
            if (map.width == 0 || map.height == 0 || uint64_t(map.width) * map.height > (1u << 24))
                fail(toks[i + 1], "map sizes out of range");
            end_check(i + 3);
        } else if (v)
            fail(*v, "a map is: cells WIDTH HEIGHT with rows below, or @other");
        // Filled with zeros first, so rows may be fewer or shorter than the map; cells that are
        // not given keep icon 0 and value 0.
        map.cells.assign(uint64_t(map.width) * map.height * 2, 0);
        uint32_t y = 0;
        for (const auto& row : l.children) {
            if (row->tokens[0].kind != Token::WORD || row->tokens[0].text != "row")
                fail(*row, "expected a row line");
            if (y >= map.height) fail(*row, "more rows than the map's height");
            // The first token is the word row and does not count. For the same reason token width
            // + 1 is the first cell too many.
            if (row->tokens.size() - 1 > map.width)
                fail(row->tokens[map.width + 1], "more cells than the map's width");
            for (size_t x = 1; x < row->tokens.size(); ++x) {
                const Token& c = row->tokens[x];
                uint32_t icon = 0, value = 0;
                std::string text = c.text;
                if (c.kind == Token::REF) {
                    // @grass:5 splits into the icon grass and the value 5. Without a colon the
                    // whole text is the name and the value stays 0.
                    size_t colon = text.find(':');
                    std::string name = text.substr(0, colon);
                    const Decl* d = lookup(name, fn, c);
                    if (d->section != SECTION_PICTURE) fail(c, "@" + name + " is not an icon");
                    icon = static_cast<uint32_t>(d->node->n.data_index);
                    if (colon != std::string::npos) {
                        Token vt = c;
                        vt.kind = Token::NUMBER;
                        vt.text = text.substr(colon + 1);
                        value = parse_u32(vt);
                    }
                } else if (c.kind == Token::NUMBER) {
                    size_t colon = text.find(':');
                    Token it = c;
                    it.text = text.substr(0, colon);
                    icon = parse_u32(it);
                    if (colon != std::string::npos) {
                        it.text = text.substr(colon + 1);
                        value = parse_u32(it);
                    }
                } else
                    fail(c, "a cell is ICON or ICON:VALUE, the icon an @name or a number");
                // Rows follow one another, two words per cell, and x counts from 1 because of the
                // word row. With a width of 15, the fourth cell of row 2 is at (2 * 15 + 3) * 2 =
                // 66.
                size_t at = (size_t(y) * map.width + (x - 1)) * 2;
                map.cells[at] = icon;
                map.cells[at + 1] = value;
            }
            ++y;
        }
        m_.maps.push_back(std::move(map));
        return static_cast<int>(m_.maps.size()) - 1;
    }
    }
    // Reached for a type whose section has no case above; such a declaration gets no data item.
    return -1;
}

std::unique_ptr<Node> Assembler::declaration(const SourceLine& l, int forest, Function* fn,
                                             std::map<std::string, Decl>& scope) {
    const auto& toks = l.tokens;
    const Token& head = toks[0];
    if (head.kind == Token::WORD && (head.text == "group" || head.text == "in" || head.text == "out")) {
        int32_t id = head.text == "group" ? EL_group : head.text == "in" ? EL_iparam : EL_oparam;
        auto n = element_node(id, element_name(id));
        size_t i = 1;
        if (i < toks.size() && toks[i].kind == Token::LBRACKET) node_attrs(*n, toks, i, fn);
        if (i != toks.size()) fail(toks[i], "unexpected token");
        // Members go into the scope that was passed in. A group opens none of its own, so names
        // must be unique across the groups of a function or of the globals.
        for (const auto& c : l.children) n->kids.push_back(declaration(*c, forest, fn, scope));
        return n;
    }
    if (head.kind == Token::WORD && head.text == "list") {
        if (toks.size() < 2 || toks[1].kind != Token::WORD)
            fail(head, "expected: list NAME size=N index=N step=N");
        auto n = element_node(EL_list, "list");
        size_t i = 2;
        while (i < toks.size() && toks[i].kind == Token::NAMED) i += 2;
        size_t pairs_end = std::min(i, toks.size());
        // The attributes first: [text=...] or [notext] replace the name text, which comes before the rest.
        bool notext = false;
        if (i < toks.size() && toks[i].kind == Token::LBRACKET) {
            // node_attrs() does not know notext and would refuse it, so the word is taken out of a
            // copy first. The tokens of the line stay as they are.
            std::vector<Token> copy(toks.begin() + static_cast<long>(i), toks.end());
            for (auto it = copy.begin(); it != copy.end();)
                if (it->kind == Token::WORD && it->text == "notext")
                    notext = true, it = copy.erase(it);
                else
                    ++it;
            size_t c = 0;
            node_attrs(*n, copy, c, fn);
            if (c != copy.size()) fail(copy[c], "unexpected token after ]");
        } else if (i != toks.size()) {
            fail(toks[i], "unexpected token");
        }
        if (n->n.text_index == -1 && !notext) n->n.text_index = add_text_all(toks[1].text);
        // section stays -1, since a list has no data item of its own. It can be referred to in
        // expressions but not shared as an initial value.
        Decl d;
        d.node = n.get();
        d.forest = forest;
        declare(scope, toks[1], d);
        for (i = 2; i < pairs_end; i += 2) {
            if (i + 1 >= toks.size()) fail(toks[i], "missing value");
            const std::string& k = toks[i].text;
            const Token& v = toks[i + 1];
            if (k == "size") {
                // The size is kept as digits, not as a data item: size=10 becomes a list_size node
                // with the children 1 and 0. index= and step= go to the reals instead.
                auto size = number_literal(v);
                size->n.element_id = EL_list_size;
                size->import_name = "list_size";
                n->kids.push_back(std::move(size));
            } else if (k == "index" || k == "step") {
                auto e = element_node(k == "index" ? EL_list_index : EL_list_auto,
                                      k == "index" ? "list_index" : "list_auto");
                m_.reals.push_back(parse_double(v));
                e->n.data_section = SECTION_REAL;
                e->n.data_index = static_cast<int32_t>(m_.reals.size()) - 1;
                n->kids.push_back(std::move(e));
            } else
                fail(toks[i], "a list takes size=, index= and step=");
        }
        // The members follow the size, index and step nodes, and are declared in the same scope as
        // the list itself.
        for (const auto& c : l.children) n->kids.push_back(declaration(*c, forest, fn, scope));
        return n;
    }
    const DeclType* type = head.kind == Token::WORD ? decl_type_by_keyword(head.text) : nullptr;
    // Lines that do not declare anything are built as plain expressions, so such nodes can stand
    // among declarations in any forest.
    if (!type) return command(l, fn); // any other element node (command_line, return_code ...)
    if (type->section != SECTION_MAP && type->section != SECTION_SPRITE && !l.children.empty())
        fail(*l.children[0], std::string("nothing goes below a ") + type->keyword + " declaration");
    // TYPE NAME [= VALUE] [attrs]   or   TYPE NAME=VALUE [attrs]
    if (toks.size() < 2 || (toks[1].kind != Token::WORD && toks[1].kind != Token::NAMED))
        fail(head, std::string("expected: ") + type->keyword + " NAME = VALUE");
    const Token& name = toks[1];
    // "real x = 5" has the = as a token of its own, so the value is at 3. In "real x=5" the name
    // token includes it and the value is at 2. With "real x" there is no value, and attr_at equals
    // value_at.
    size_t value_at = 2;
    bool has_value = name.kind == Token::NAMED;
    if (!has_value && value_at < toks.size() && toks[value_at].kind == Token::WORD &&
        toks[value_at].text == "=")
        has_value = true, ++value_at;
    size_t attr_at = value_at;
    while (attr_at < toks.size() && toks[attr_at].kind != Token::LBRACKET) ++attr_at;
    if (!has_value && attr_at != value_at) fail(toks[value_at], "expected = and the initial value");
    if (has_value && attr_at == value_at) fail(toks[value_at - 1], "expected the initial value after =");
    auto n = element_node(type->element, element_name(type->element));
    // Puts the value's item before the name's: with no texts yet, "text greeting = "Hi"" stores Hi
    // as 0 and the name as 1. A text= attribute is read earlier but keeps to the same order.
    n->defer_text = true;
    bool notext = false;
    if (attr_at < toks.size()) {
        // "notext": the declaration has no name text.
        std::vector<Token> copy(toks.begin() + static_cast<long>(attr_at), toks.end());
        for (auto it = copy.begin(); it != copy.end();)
            if (it->kind == Token::WORD && it->text == "notext")
                notext = true, it = copy.erase(it);
            else
                ++it;
        size_t c = 0;
        node_attrs(*n, copy, c, fn);
        if (c != copy.size()) fail(copy[c], "unexpected token after ]");
    }
    // data= ties the node to an item that is there already, so no new one is made. Either half of
    // the pair is enough to count as given.
    bool explicit_data = n->n.data_section != -1 || n->n.data_index != -1;
    if (explicit_data && has_value) fail(toks[value_at], "a declaration with data= takes no initial value");
    if (!explicit_data) {
        n->n.data_section = type->section;
        // Without a value both positions are attr_at, which leaves no token to read and selects
        // the type's default.
        n->n.data_index = initial_value(*type, l, has_value ? value_at : attr_at, attr_at, fn);
    }
    // The name text is, in this order, a text written in the attributes, an item given by number,
    // nothing for notext, or the declared name itself.
    if (!n->text_tokens.empty()) {
        size_t j = 0;
        n->n.text_index = add_text_value(n->text_tokens, j);
    } else if (n->n.text_index == -1 && !notext) {
        n->n.text_index = add_text_all(name.text);
    }
    Decl d;
    d.node = n.get();
    d.forest = forest;
    d.section = type->section;
    // The name is declared after its value has been read. So "icon a = @a" cannot mean itself: in
    // a function it finds the global a, and among the globals it is an error.
    declare(scope, name, d);
    return n;
}

void Assembler::build_function(Function& f) {
    // LOCAL: the definition with parameters, results and locals; PROGRAM: the body.
    auto local = element_node(EL_function, "function");
    auto body = element_node(EL_function, "function");
    local->n.data_section = SECTION_PROGRAM;
    // The body has no index yet, so its address is kept for layout(). Moving the unique_ptr into
    // roots_ below does not change that address.
    local->data_target = body.get();
    f.local = local.get();
    f.program = body.get();
    const SourceLine* do_line = nullptr;
    for (const auto& c : f.line->children) {
        const Token& h = c->tokens[0];
        if (h.kind == Token::WORD && h.text == "do") {
            if (do_line) fail(h, "a function has one do block");
            do_line = c.get();
            continue;
        }
        // Parameters, results and locals all land in f.locals, in source order; the do block is
        // kept out of it.
        local->kids.push_back(declaration(*c, 1, &f, f.locals));
    }
    roots_[1].push_back(std::move(local));
    // Only the attributes of the do line are handled here. Its commands wait until every function
    // has its locals, and a function without a do block still gets an empty PROGRAM node.
    if (do_line) {
        size_t i = 1;
        if (i < do_line->tokens.size() && do_line->tokens[i].kind == Token::LBRACKET)
            node_attrs(*body, do_line->tokens, i, &f);
        if (i != do_line->tokens.size()) fail(do_line->tokens[i], "commands go on the lines below do");
    }
    roots_[2].push_back(std::move(body));
}

// Gives every node its index and flags, resolves references and data targets, fills IMPORT.
void Assembler::layout() {
    std::map<std::string, int> import_index;
    // emplace() keeps the first entry, so a name imported twice resolves to the lower index.
    for (size_t k = 0; k < m_.imports.size(); ++k) import_index.emplace(m_.imports[k], static_cast<int>(k));
    // Pre-order of every forest first: references and data targets cross forests.
    std::vector<std::pair<Node*, bool>> order[3]; // node, has next sibling
    for (int f = 0; f < 3; ++f) {
        struct Frame {
            std::vector<std::unique_ptr<Node>>* list;
            size_t at;
        };
        // A stack of its own replaces recursion in this walk. fr refers into the vector, so it
        // must not be used after the push at the end of the loop, which may move the frames.
        std::vector<Frame> stack{{&roots_[f], 0}};
        while (!stack.empty()) {
            Frame& fr = stack.back();
            if (fr.at >= fr.list->size()) {
                stack.pop_back();
                continue;
            }
            Node* n = (*fr.list)[fr.at].get();
            bool sibling = fr.at + 1 < fr.list->size();
            ++fr.at;
            // Parents come before their children, and a subtree is complete before the next
            // sibling. If r has the children a and b, and a has c, the order is r 0, a 1, c 2, b
            // 3.
            n->index = static_cast<int>(order[f].size());
            order[f].emplace_back(n, sibling);
            if (!n->kids.empty()) stack.push_back({&n->kids, 0});
        }
    }
    // A second pass, because a target may stand later in the order or in another forest, and its
    // index must be known before it is copied.
    for (int f = 0; f < 3; ++f) {
        for (auto& [n, sibling] : order[f]) {
            // The two structure bits are what marks the shape of the tree in the flat list:
            // whether children follow, and whether a sibling comes after them.
            if (!n->explicit_flags)
                n->n.flags = (n->kids.empty() ? 0 : NODE_HAS_CHILDREN) | (sibling ? NODE_HAS_SIBLING : 0) |
                             n->extra_flags;
            if (n->n.ref_kind == REF_ELEMENT && !n->explicit_import) {
                auto it = import_index.find(n->import_name);
                if (it == import_index.end()) {
                    // New names are numbered by first use, GLOBAL before LOCAL before PROGRAM,
                    // after the ones that import statements listed.
                    it = import_index.emplace(n->import_name, static_cast<int>(m_.imports.size())).first;
                    m_.imports.push_back(n->import_name);
                }
                n->n.ref_index = it->second;
            }
            if (n->ref_target) n->n.ref_index = n->ref_target->index;
            if (n->data_target) n->n.data_index = n->data_target->index;
            m_.forest[f].push_back(n->n);
        }
    }
}

ImageModel Assembler::run(const std::string& source) {
    m_.palette = default_palette_bytes();
    // Has to live until the bodies are built: declarations_ and Function::line point into these
    // lines.
    auto lines = parse_lines(source);
    for (const auto& l : lines) statement(*l);
    // Every function's GLOBAL node exists before any body refers to it.
    for (auto& [line, fi] : declarations_) {
        if (fi >= 0) {
            Function& f = *functions_[fi];
            auto g = element_node(EL_function, "function");
            g->n.data_section = SECTION_LOCAL;
            const auto& toks = line->tokens;
            size_t i = 2;
            if (i < toks.size() && (toks[i].kind == Token::STRING || toks[i].kind == Token::LBRACE)) {
                // -2 is a mark between the two loops, not an index. The second loop resets it to
                // -1 before it reads the attributes.
                g->n.text_index = -2; // title given: made below, in order
            }
            f.global = g.get();
            roots_[0].push_back(std::move(g));
        } else {
            // Keeps the place, so that the GLOBAL nodes end up in source order although the
            // functions' nodes are made first.
            roots_[0].push_back(nullptr); // placeholder, filled in order below
        }
    }
    // GLOBAL in source order: names, initial values, titles.
    size_t slot = roots_[0].size() - declarations_.size();
    for (auto& [line, fi] : declarations_) {
        if (fi >= 0) {
            Function& f = *functions_[fi];
            const auto& toks = line->tokens;
            bool titled = f.global->n.text_index == -2;
            f.global->n.text_index = -1;
            size_t i = 2;
            if (titled) { // skipped here, made below: after the attributes, which may replace it
                if (toks[i].kind == Token::STRING)
                    ++i;
                else {
                    while (i < toks.size() && toks[i].kind != Token::RBRACE) ++i;
                    if (i >= toks.size()) fail(toks[2], "{ is not closed");
                    ++i;
                }
            }
            bool notext = false;
            if (i < toks.size() && toks[i].kind == Token::LBRACKET) {
                std::vector<Token> copy(toks.begin() + static_cast<long>(i), toks.end());
                for (auto it = copy.begin(); it != copy.end();)
                    if (it->kind == Token::WORD && it->text == "notext")
                        notext = true, it = copy.erase(it);
                    else
                        ++it;
                // Holds a text= back, so that a function which has a title as well is refused
                // before either text is stored.
                f.global->defer_text = true;
                size_t c = 0;
                node_attrs(*f.global, copy, c, nullptr);
                if (c != copy.size()) fail(copy[c], "unexpected token after ]");
                i = toks.size();
            }
            if (i != toks.size()) fail(toks[i], "unexpected token after the function's name");
            // Covers notext, an item given by number and a text written out. If none of them
            // applies and there is no title, the function's name becomes its text.
            bool replaced = notext || f.global->n.text_index != -1 || !f.global->text_tokens.empty();
            if (titled && replaced) fail(toks[2], "a function with a title takes no text= or notext");
            if (titled) {
                size_t j = 2;
                f.global->n.text_index = add_text_value(toks, j);
            } else if (!f.global->text_tokens.empty()) {
                size_t j = 0;
                f.global->n.text_index = add_text_value(f.global->text_tokens, j);
            } else if (!replaced) {
                f.global->n.text_index = add_text_all(f.name);
            }
        } else {
            // Overwrites the null placeholder. The name is in globals_ from here on, so the lines
            // below it can use it.
            roots_[0][slot] = declaration(*line, 0, nullptr, globals_);
        }
        ++slot;
    }
    for (auto& f : functions_) build_function(*f);
    // Bodies after every declaration, so that calls reach functions declared later.
    for (auto& f : functions_) {
        for (const auto& c : f->line->children) {
            if (c->tokens[0].kind == Token::WORD && c->tokens[0].text == "do")
                for (const auto& cmd : c->children) f->program->kids.push_back(command(*cmd, f.get()));
        }
        // layout() turns this into the data index of the GLOBAL node, whose section was set to
        // LOCAL above.
        f->global->data_target = f->local;
    }
    // For a source without any text: the default language must still be in the model.
    fix_languages(nullptr);
    // Must be the last step: it copies the nodes into the model, and later changes to the trees
    // would not reach it.
    layout();
    return std::move(m_);
}

} // namespace

// base_dir is where relative file names in the source start. A new Assembler per call keeps names
// and items of one source out of the next.
ImageModel assemble(const std::string& source, const std::string& base_dir) {
    Assembler a(base_dir);
    return a.run(source);
}

} // namespace kuvix::tools

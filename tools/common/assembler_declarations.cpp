// The assembler's declarations: variables with their initial values, lists, groups, the in and out
// groups of functions and the titles of functions.
#include "tools/common/assembler_state.h"

#include "tools/common/resources.h"

namespace kuvix::tools {

namespace {

// A value may be followed by the line's end or by the [ that opens the attributes; any other token
// is an error. An index past the end passes, so callers can hand over the position after the last
// token they read.
void expect_end(const std::vector<Token>& toks, size_t at) {
    if (at < toks.size() && toks[at].kind != Token::LBRACKET)
        fail(toks[at], "unexpected token after the value");
}

// Null means that no value was written. The callers take that as a request for the type's default,
// and word_is accepts null for the same reason.
const Token* value_token(const std::vector<Token>& toks, size_t i) {
    return i < toks.size() ? &toks[i] : nullptr;
}

bool word_is(const Token* v, const char* w) {
    return v && v->kind == Token::WORD && v->text == w;
}

} // namespace

// emplace leaves an existing entry alone, so a second declaration of a name is an error instead of
// replacing the first. Only the scope passed in is looked at.
void Assembler::declare(std::map<std::string, Decl>& scope, const Token& name, Decl d) {
    if (!scope.emplace(name.text, d).second) fail(name, "'" + name.text + "' is declared twice");
}

std::vector<uint8_t> Assembler::file_bytes(const std::vector<Token>& toks, size_t at) {
    if (at >= toks.size() || toks[at].kind != Token::STRING)
        fail(toks[at - 1], "expected a file name in quotes");
    // A quoted string is held in parts; their texts are joined to form the name. With base_dir
    // "src", "a.bmp" is read from src/a.bmp, while "/x/a.bmp" is used as it stands.
    std::string name;
    for (auto& p : toks[at].parts) name += p.second;
    std::string path = name.size() && name[0] == '/' ? name : base_dir_ + "/" + name;
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes)) fail(toks[at], "cannot read '" + path + "'");
    return bytes;
}

PixelImage Assembler::bmp_file(const std::vector<Token>& toks, size_t at) {
    PixelImage img;
    std::string err;
    // The loader only reports its message in err; fail ties it to the file name's token, so the
    // error shows the place in the source.
    if (!load_bmp(file_bytes(toks, at), img, err)) fail(toks[at], err);
    return img;
}

// The initial value after "=", appended to the type's section; returns its index.
int Assembler::initial_value(const DeclType& type, const SourceLine& l, size_t i, size_t end, Function* fn) {
    // The copy stops at end, where the attributes begin. The checks below against toks.size()
    // therefore mean the end of the value, not the end of the line, and a declaration without a
    // value gives a null v.
    const std::vector<Token> toks(l.tokens.begin(), l.tokens.begin() + static_cast<long>(end));
    const Token* v = value_token(toks, i);
    if (v && v->kind == Token::REF) { // share the item of another declaration
        const Decl* d = lookup(v->text, fn, *v);
        if (d->section != type.section) fail(*v, "@" + v->text + " is not a " + type.keyword);
        expect_end(toks, i + 1);
        // Nothing is appended here: both declarations hold the same index and so share one item.
        // The section check above matters because an index has meaning only within its own
        // section.
        return d->node->n.data_index;
    }
    switch (type.section) {
    case SECTION_REAL:
        // Without a value the real is 0.0. An item is appended even then, so each such declaration
        // has an item of its own.
        m_.reals.push_back(v ? parse_double(*v) : 0.0);
        if (v) expect_end(toks, i + 1);
        return static_cast<int>(m_.reals.size()) - 1;
    case SECTION_BOOL: {
        uint8_t b = 0;
        if (word_is(v, "true"))
            b = 1;
        else if (word_is(v, "false") || !v)
            b = 0;
        else
            fail(*v, "a truth value is true or false");
        if (v) expect_end(toks, i + 1);
        m_.bools.push_back(b);
        return static_cast<int>(m_.bools.size()) - 1;
    }
    case SECTION_TEXT: {
        if (!v) return add_text_all("");
        size_t j = i;
        // add_text_value moves j past the tokens it used, which lets expect_end find anything left
        // over.
        int t = add_text_value(toks, j);
        expect_end(toks, j);
        return t;
    }
    case SECTION_PICTURE: {
        // An icon without a value is 32 x 32 pixels of colour index 0; 1024 is 32 * 32.
        PixelImage img{32, 32, std::vector<uint8_t>(1024, 0)};
        if (word_is(v, "file")) {
            img = bmp_file(toks, i + 1);
            if (img.width != 32 || img.height != 32) fail(toks[i + 1], "an icon is 32 x 32 pixels");
            expect_end(toks, i + 2);
        } else if (word_is(v, "fill")) {
            if (i + 1 >= toks.size()) fail(*v, "expected a colour index");
            img.pixels.assign(1024, static_cast<uint8_t>(parse_u32(toks[i + 1])));
            expect_end(toks, i + 2);
        } else if (word_is(v, "packed")) {
            // The data lines already hold the stored form, so they go in as they are and bypass
            // pack_pixels, which the other forms pass through below.
            m_.icons.push_back(data_of(l));
            return static_cast<int>(m_.icons.size()) - 1;
        } else if (v)
            fail(*v, "an icon is: file \"x.bmp\", fill N, packed (data lines) or @other");
        m_.icons.push_back(pack_pixels(img));
        return static_cast<int>(m_.icons.size()) - 1;
    }
    case SECTION_BACKGRND: {
        PixelImage img{32, 32, std::vector<uint8_t>(1024, 0)};
        if (word_is(v, "file")) {
            img = bmp_file(toks, i + 1);
            expect_end(toks, i + 2);
        } else if (word_is(v, "fill")) {
            if (i + 3 >= toks.size()) fail(*v, "expected: fill WIDTH HEIGHT COLOUR");
            img.width = parse_u32(toks[i + 1]), img.height = parse_u32(toks[i + 2]);
            // The limits are checked before the pixels are allocated. At the largest size, 32768 x
            // 32768, the buffer takes 2^30 bytes, one per pixel.
            if (img.width == 0 || img.height == 0 || img.width > 32768 || img.height > 32768)
                fail(toks[i + 1], "picture sizes are 1 .. 32768");
            img.pixels.assign(size_t(img.width) * img.height, static_cast<uint8_t>(parse_u32(toks[i + 3])));
            expect_end(toks, i + 4);
        } else if (word_is(v, "packed")) {
            if (i + 2 >= toks.size()) fail(*v, "expected: packed WIDTH HEIGHT");
            // Packed data does not tell its own size, so width and height are taken from the line
            // and stored beside the bytes.
            m_.pictures.push_back({parse_u32(toks[i + 1]), parse_u32(toks[i + 2]), data_of(l)});
            return static_cast<int>(m_.pictures.size()) - 1;
        } else if (v)
            fail(*v, "a picture is: file \"x.bmp\", fill W H N, packed W H (data lines) or @other");
        m_.pictures.push_back({img.width, img.height, pack_pixels(img)});
        return static_cast<int>(m_.pictures.size()) - 1;
    }
    case SECTION_SPRITE: return sprite_value(l, toks, i);
    case SECTION_SOUND: {
        SoundItem snd;
        if (word_is(v, "file")) {
            std::string err;
            if (!load_wav(file_bytes(toks, i + 1), snd, err)) fail(toks[i + 1], err);
            expect_end(toks, i + 2);
        } else if (word_is(v, "packed")) {
            // The sound as it is stored: its header fields, the data in the data lines.
            size_t j = i + 1;
            // A field is two tokens, the NAMED key and its value, hence the step of 2. The loop
            // ends at the first token that is not a key, and expect_end then rejects it.
            for (; j < toks.size() && toks[j].kind == Token::NAMED; j += 2) {
                if (j + 1 >= toks.size()) fail(toks[j], "missing value");
                if (!sound_field(snd, toks[j].text, toks[j + 1]))
                    fail(toks[j], "unknown sound field '" + toks[j].text + "'");
            }
            expect_end(toks, j);
            snd.data = data_of(l);
        } else if (v)
            fail(*v, "a sound is: file \"x.wav\", packed (fields and data lines) or @other");
        m_.sounds.push_back(std::move(snd));
        return static_cast<int>(m_.sounds.size()) - 1;
    }
    case SECTION_MUSIC: {
        std::vector<uint8_t> d;
        if (word_is(v, "file")) {
            d = file_bytes(toks, i + 1);
            expect_end(toks, i + 2);
        } else if (word_is(v, "packed")) {
            d = data_of(l);
            expect_end(toks, i + 1);
        } else if (v)
            fail(*v, "music is: file \"x.mid\", packed (data lines) or @other");
        m_.music.push_back(std::move(d));
        return static_cast<int>(m_.music.size()) - 1;
    }
    case SECTION_MAP: return map_value(l, toks, i, fn);
    }
    // Reached only for a section without a case above; -1 is the index that stands for no item.
    return -1;
}

// frames "a.bmp" ... with fields, packed with fields and frame lines below, or only fields.
int Assembler::sprite_value(const SourceLine& l, const std::vector<Token>& toks, size_t i) {
    const Token* v = value_token(toks, i);
    SpriteItem sp;
    size_t j = i;
    bool packed = false;
    if (!l.children.empty() && !word_is(v, "packed"))
        fail(*l.children[0], "only the frame lines of a packed sprite go below it");
    if (word_is(v, "frames")) {
        for (j = i + 1; j < toks.size() && toks[j].kind == Token::STRING; ++j) {
            PixelImage img = bmp_file(toks, j);
            // The first frame sets the size of the sprite and each later one must match it, since
            // the size is stored once for the whole sprite.
            if (sp.pictures.empty())
                sp.width = static_cast<uint16_t>(img.width), sp.height = static_cast<uint16_t>(img.height);
            else if (img.width != sp.width || img.height != sp.height)
                fail(toks[j], "all frames of a sprite have one size");
            sp.pictures.push_back(pack_pixels(img));
        }
        if (sp.pictures.empty()) fail(*v, "expected the frame files");
    } else if (word_is(v, "packed")) {
        // The frames as they are stored: one "frame" line with data lines each, phase fastest.
        packed = true;
        // The frame lines are the children of this line, and their order is kept: with phases=2
        // directions=2 they are phase 0 and 1 of the first direction, then phase 0 and 1 of the
        // second.
        j = i + 1;
        for (const auto& c : l.children) {
            if (c->tokens[0].kind != Token::WORD || c->tokens[0].text != "frame" || c->tokens.size() != 1 ||
                !c->children.empty())
                fail(*c, "expected a frame line");
            sp.pictures.push_back(data_of(*c));
        }
    } else if (v && v->kind != Token::NAMED && v->kind != Token::LBRACKET) {
        fail(*v, "a sprite is: frames \"a.bmp\" \"b.bmp\" ... with phases= directions= standing= delay= "
                 "level= steps=");
    }
    for (; j < toks.size() && toks[j].kind == Token::NAMED; j += 2) {
        if (j + 1 >= toks.size()) fail(toks[j], "missing value");
        if (!sprite_field(sp, toks[j].text, toks[j + 1], packed))
            fail(toks[j], "unknown sprite field '" + toks[j].text + "'");
    }
    expect_end(toks, j);
    // A sprite with fields only gets blank frames. This has to wait until the fields are read, as
    // they give the count: phases=4 directions=2 makes 8 copies of one 32 x 32 frame of colour 0.
    if (!packed && sp.pictures.empty()) {
        PixelImage img{32, 32, std::vector<uint8_t>(1024, 0)};
        sp.pictures.assign(size_t(sp.phases) * sp.directions, pack_pixels(img));
    }
    // Four frame files need, for example, phases=2 directions=2. The product is taken in 64 bits.
    // A zero count is refused for unpacked sprites, though 0 x N would match an empty frame list;
    // a packed sprite may have no frames if its counts say so.
    if ((!packed && (sp.phases == 0 || sp.directions == 0)) ||
        sp.pictures.size() != uint64_t(sp.phases) * sp.directions)
        fail(l.tokens[0],
             "a sprite has phases x directions frames (" + std::to_string(sp.pictures.size()) + " given)");
    m_.sprites.push_back(std::move(sp));
    return static_cast<int>(m_.sprites.size()) - 1;
}

// cells W H with one row line per row below: @icon, @icon:VALUE, N or N:VALUE per cell.
int Assembler::map_value(const SourceLine& l, const std::vector<Token>& toks, size_t i, Function* fn) {
    const Token* v = value_token(toks, i);
    // A map without a value is 15 x 10 cells; row lines may still follow to fill it.
    MapItem map{15, 10, {}};
    if (word_is(v, "cells")) {
        if (i + 2 >= toks.size()) fail(*v, "expected: cells WIDTH HEIGHT");
        map.width = parse_u32(toks[i + 1]), map.height = parse_u32(toks[i + 2]);
        // The product is taken in 64 bits so that two large sizes cannot wrap round and pass. The
        // limit is 2^24, or 16777216 cells.
        if (map.width == 0 || map.height == 0 || uint64_t(map.width) * map.height > (1u << 24))
            fail(toks[i + 1], "map sizes out of range");
        expect_end(toks, i + 3);
    } else if (v)
        fail(*v, "a map is: cells WIDTH HEIGHT with rows below, or @other");
    // Each cell takes two numbers, the icon and then the value, so a 15 x 10 map has 300 entries.
    // Rows left out and cells missing at the end of a row keep 0 for both.
    map.cells.assign(uint64_t(map.width) * map.height * 2, 0);
    uint32_t y = 0;
    for (const auto& row : l.children) {
        if (row->tokens[0].kind != Token::WORD || row->tokens[0].text != "row")
            fail(*row, "expected a row line");
        if (y >= map.height) fail(*row, "more rows than the map's height");
        // Token 0 is the word row, so the cells are tokens 1 to width and token width + 1 is the
        // first one too many.
        if (row->tokens.size() - 1 > map.width)
            fail(row->tokens[map.width + 1], "more cells than the map's width");
        for (size_t x = 1; x < row->tokens.size(); ++x) {
            const Token& c = row->tokens[x];
            uint32_t icon = 0, value = 0;
            std::string text = c.text;
            size_t colon = text.find(':');
            // A copy of the cell's token, made a NUMBER, lets parse_u32 read each half of the text
            // while errors still point at the cell.
            Token part = c;
            part.kind = Token::NUMBER;
            if (c.kind == Token::REF) {
                // For @tree:5 the name is tree, the icon is that declaration's index in the icon
                // section and the value is 5; 7:3 gives icon 7 and value 3. Without a colon,
                // substr takes the whole text and the value stays 0.
                std::string name = text.substr(0, colon);
                const Decl* d = lookup(name, fn, c);
                if (d->section != SECTION_PICTURE) fail(c, "@" + name + " is not an icon");
                icon = static_cast<uint32_t>(d->node->n.data_index);
            } else if (c.kind == Token::NUMBER) {
                part.text = text.substr(0, colon);
                icon = parse_u32(part);
            } else
                fail(c, "a cell is ICON or ICON:VALUE, the icon an @name or a number");
            if (colon != std::string::npos) {
                part.text = text.substr(colon + 1);
                value = parse_u32(part);
            }
            // Cells are stored row by row. With width 15, the third cell (x = 3) of the third row
            // (y = 2) is at (2 * 15 + 2) * 2 = 64, its value at 65.
            size_t at = (size_t(y) * map.width + (x - 1)) * 2;
            map.cells[at] = icon;
            map.cells[at + 1] = value;
        }
        ++y;
    }
    m_.maps.push_back(std::move(map));
    return static_cast<int>(m_.maps.size()) - 1;
}

// Builds the node for one line and, for groups and lists, calls itself for the lines below. Typed
// declarations add their initial value to the model and enter their name in scope; the caller owns
// the returned node.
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
        // The members go into the same scope as the group itself, so a name inside a group must
        // differ from those outside it.
        for (const auto& c : l.children) n->kids.push_back(declaration(*c, forest, fn, scope));
        return n;
    }
    if (head.kind == Token::WORD && head.text == "list") return list_declaration(l, forest, fn, scope);
    const DeclType* type = head.kind == Token::WORD ? decl_type_by_keyword(head.text) : nullptr;
    if (!type) return command(l, fn); // any other element node (command_line, return_code ...)
    // Only maps (row lines) and sprites (frame lines) have child lines. The data lines of a packed
    // value are not children; data_of gets them from the line itself.
    if (type->section != SECTION_MAP && type->section != SECTION_SPRITE && !l.children.empty())
        fail(*l.children[0], std::string("nothing goes below a ") + type->keyword + " declaration");
    // TYPE NAME [= VALUE] [attrs]   or   TYPE NAME=VALUE [attrs]
    if (toks.size() < 2 || (toks[1].kind != Token::WORD && toks[1].kind != Token::NAMED))
        fail(head, std::string("expected: ") + type->keyword + " NAME = VALUE");
    const Token& name = toks[1];
    size_t value_at = 2;
    // NAME= written together arrives as one NAMED token, with the value at index 2. In NAME =
    // VALUE the sign is a word of its own and the value moves to index 3.
    bool has_value = name.kind == Token::NAMED;
    if (!has_value && value_at < toks.size() && toks[value_at].kind == Token::WORD &&
        toks[value_at].text == "=")
        has_value = true, ++value_at;
    // The value is the range from value_at up to attr_at, the first [ or the line's end. In TYPE
    // speed = 2.5 [notext] these are 3 and 4.
    size_t attr_at = value_at;
    while (attr_at < toks.size() && toks[attr_at].kind != Token::LBRACKET) ++attr_at;
    if (!has_value && attr_at != value_at) fail(toks[value_at], "expected = and the initial value");
    if (has_value && attr_at == value_at) fail(toks[value_at - 1], "expected the initial value after =");
    auto n = element_node(type->element, element_name(type->element));
    // A text given in the attributes is only kept in text_tokens for now. It is added below, after
    // the initial value, so that the value's items come first in the image.
    n->defer_text = true;
    bool notext = attr_at < toks.size() && trailing_attrs(*n, toks, attr_at, fn);
    // The attributes may name the data item directly. Then no item is appended, and an initial
    // value beside it would have no place to go.
    bool explicit_data = n->n.data_section != -1 || n->n.data_index != -1;
    if (explicit_data && has_value) fail(toks[value_at], "a declaration with data= takes no initial value");
    if (!explicit_data) {
        n->n.data_section = type->section;
        // Without a value both positions are attr_at, an empty range, which makes initial_value
        // choose the type's default.
        n->n.data_index = initial_value(*type, l, has_value ? value_at : attr_at, attr_at, fn);
    }
    // The node's text is the deferred one from the attributes if there is one, else an index the
    // attributes have set, else the name. With notext and no index it stays -1.
    if (!n->text_tokens.empty()) {
        size_t j = 0;
        n->n.text_index = add_text_value(n->text_tokens, j);
    } else if (n->n.text_index == -1 && !notext) {
        n->n.text_index = add_text_all(name.text);
    }
    // The name enters the scope only after its value is read, so a declaration cannot find itself
    // there. Decl holds a plain pointer to the node, which stays valid when the unique_ptr is
    // moved but not once the node is destroyed.
    Decl d;
    d.node = n.get();
    d.forest = forest;
    d.section = type->section;
    declare(scope, name, d);
    return n;
}

// list NAME size=N index=I step=S [attributes], its members below.
std::unique_ptr<Node> Assembler::list_declaration(const SourceLine& l, int forest, Function* fn,
                                                  std::map<std::string, Decl>& scope) {
    const auto& toks = l.tokens;
    if (toks.size() < 2 || toks[1].kind != Token::WORD)
        fail(toks[0], "expected: list NAME size=N index=N step=N");
    auto n = element_node(EL_list, "list");
    size_t i = 2;
    while (i < toks.size() && toks[i].kind == Token::NAMED) i += 2;
    size_t pairs_end = std::min(i, toks.size());
    // The attributes first: [text=...] or [notext] replace the name text, which comes before the rest.
    bool notext = false;
    if (i < toks.size() && toks[i].kind == Token::LBRACKET)
        notext = trailing_attrs(*n, toks, i, fn);
    else if (i != toks.size())
        fail(toks[i], "unexpected token");
    if (n->n.text_index == -1 && !notext) n->n.text_index = add_text_all(toks[1].text);
    Decl d;
    d.node = n.get();
    d.forest = forest;
    // The list is entered before its members, which share its scope; a member with the list's own
    // name is therefore reported as declared twice.
    declare(scope, toks[1], d);
    for (i = 2; i < pairs_end; i += 2) {
        if (i + 1 >= toks.size()) fail(toks[i], "missing value");
        const std::string& k = toks[i].text;
        const Token& v = toks[i + 1];
        // The size is an ordinary number node given the element id and name of a list size,
        // whereas index and step each append a real to the model and point at it.
        if (k == "size") {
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
    // Members follow the size, index and step nodes among the children, in source order.
    for (const auto& c : l.children) n->kids.push_back(declaration(*c, forest, fn, scope));
    return n;
}

// function NAME ["title" | {tag="title" ...}] [attributes]: the GLOBAL node's text, made in source order
// after the attributes, which may replace it.
void Assembler::function_title(Function& f) {
    const auto& toks = f.line->tokens;
    size_t i = 2;
    bool titled = i < toks.size() && (toks[i].kind == Token::STRING || toks[i].kind == Token::LBRACE);
    // Only finds where the title ends. Its text is added further down, because items made by the
    // attributes must come first.
    if (titled) i = skip_text_value(toks, i);
    bool notext = false;
    if (i < toks.size() && toks[i].kind == Token::LBRACKET) {
        // With defer_text set, a text= in the attributes is collected in text_tokens and added
        // below, after the other attributes are done.
        f.global->defer_text = true;
        notext = trailing_attrs(*f.global, toks, i, nullptr);
        i = toks.size();
    }
    if (i != toks.size()) fail(toks[i], "unexpected token after the function's name");
    // Three ways to replace the title: notext, a text index set directly, or text tokens waiting
    // to be added. Any of them conflicts with a written title and also keeps the function's name
    // from being used.
    bool replaced = notext || f.global->n.text_index != -1 || !f.global->text_tokens.empty();
    if (titled && replaced) fail(toks[2], "a function with a title takes no text= or notext");
    if (titled) {
        // The title is read again from token 2, this time adding it to the model.
        size_t j = 2;
        f.global->n.text_index = add_text_value(toks, j);
    } else if (!f.global->text_tokens.empty()) {
        size_t j = 0;
        f.global->n.text_index = add_text_value(f.global->text_tokens, j);
    } else if (!replaced) {
        f.global->n.text_index = add_text_all(f.name);
    }
}

} // namespace kuvix::tools

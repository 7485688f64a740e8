// The assembler's nodes and expressions: element names, literals, references, calls, slots and the
// [ ... ] attributes of a node.
#include "tools/common/assembler_state.h"

#include "tools/common/element_shapes.h"

#include <algorithm>

namespace kuvix::tools {

namespace {

// Levenshtein distance kept in a single row: before pass i, row[j] is the cost of turning the
// first i - 1 characters of a into the first j of b. A swap of two letters costs 2, so "nmu"
// against "num" gives 2.
size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten because the next column needs it as
            // its diagonal, the cost with both strings one character shorter.
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Builds the list from the element table on the first call and returns the same vector afterwards,
// so repeated error paths do not copy the table again.
const std::vector<std::string>& element_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        int count = 0;
        const ElementInfo* table = element_table(&count);
        for (int k = 0; k < count; ++k) v.push_back(table[k].name);
        return v;
    }();
    return names;
}

std::vector<std::string> names_of(const std::map<std::string, Decl>& scope) {
    std::vector<std::string> v;
    for (const auto& [name, decl] : scope) v.push_back(name);
    return v;
}

// ": did you mean NAME?" for the nearest name a typo away (two edits, one for short words), else "".
std::string suggestion(const std::string& word, const std::vector<std::string>& names,
                       const char* prefix = "") {
    // best starts one above the limit, so only names within the limit can replace it. For a
    // three-letter word the limit is 1 and best starts at 2, so a name at distance 2 is refused.
    // The strict comparison below keeps the first of equally near names.
    size_t limit = word.size() >= 5 ? 2 : 1, best = limit + 1;
    std::string nearest;
    for (const std::string& n : names) {
        size_t d = edit_distance(word, n);
        if (d < best) best = d, nearest = n;
    }
    return nearest.empty() ? "" : std::string(": did you mean ") + prefix + nearest + "?";
}

} // namespace

// The node gets no reference index here. For a node of kind REF_ELEMENT without explicit_import,
// layout() finds or adds import_name in the IMPORT list and stores that position in ref_index.
std::unique_ptr<Node> Assembler::element_node(int32_t id, const std::string& import_name) {
    auto n = std::make_unique<Node>();
    n->n.element_id = id;
    n->import_name = import_name;
    return n;
}

// [key=value ...] after a node's head; also used inside ( ).
void Assembler::node_attrs(Node& node, const std::vector<Token>& toks, size_t& i, Function* fn) {
    // On entry i must be at the opening bracket, which is consumed unchecked; on return i is just
    // past the closing one. The token is kept so that an unclosed list is reported where it began.
    const Token& open = toks[i++];
    while (i < toks.size() && toks[i].kind != Token::RBRACKET) {
        const Token& t = toks[i];
        if (t.kind == Token::WORD && t.text == "off") {
            // Kept apart from n.flags because layout() computes those later from children and
            // siblings and then ORs extra_flags in. A node with flags= keeps exactly the given
            // number, and extra_flags is not merged.
            node.extra_flags |= 0x10;
            ++i;
            continue;
        }
        if (t.kind != Token::NAMED) fail(t, "expected key=value inside [ ]");
        if (i + 1 >= toks.size()) fail(t, "missing value after " + t.text + "=");
        // Only a string or a brace literal is handled here, since it may span several tokens. A
        // plain text=5 falls through to the key list below and sets text index 5 directly.
        if (t.text == "text" && (toks[i + 1].kind == Token::STRING || toks[i + 1].kind == Token::LBRACE)) {
            // text="..." or text={...}: a new text item for the node (its name or its literal).
            size_t j = i + 1;
            // With defer_text set, the value's tokens are only copied into text_tokens and no text
            // item is added at this point. Either way j ends past the whole value, and the scan
            // resumes there.
            if (node.defer_text) {
                size_t start = j;
                j = skip_text_value(toks, j);
                node.text_tokens.assign(toks.begin() + static_cast<long>(start),
                                        toks.begin() + static_cast<long>(j));
            } else {
                node.n.text_index = add_text_value(toks, j);
            }
            i = j;
            continue;
        }
        const Token& v = toks[i + 1];
        // Every remaining key takes exactly one value token, so both are skipped before the value
        // is parsed; t and v still refer to the pair.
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
            // icon=@name resolves the name like any reference and copies the data index of the
            // declared picture node; any other value is parsed as the index itself.
            if (v.kind == Token::REF) {
                const Decl* d = lookup(v.text, fn, v);
                if (d->section != SECTION_PICTURE) fail(v, "@" + v.text + " is not an icon");
                node.n.icon_index = d->node->n.data_index;
            } else {
                node.n.icon_index = parse_i32(v);
            }
        } else if (k == "data") {
            // The pair arrives as one NUMBER token: data=3:12 is split at the colon into "3" for
            // data_section and "12" for data_index. The halves are copies of v, so they keep its
            // position. If the node also has a data_target, layout() replaces data_index.
            size_t colon = v.text.find(':');
            if (v.kind != Token::NUMBER || colon == std::string::npos) fail(v, "expected data=SECTION:INDEX");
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

// The [ ... ] that ends a declaration, list or function line: the node's attributes, and "notext" for a
// node without a name text. True when notext was given.
bool Assembler::trailing_attrs(Node& node, const std::vector<Token>& toks, size_t at, Function* fn) {
    // Works on a copy because node_attrs() knows no "notext" and would reject it. With the word
    // erased, [notext] becomes an empty [ ], which is accepted. The index at must point to the
    // opening bracket.
    std::vector<Token> copy(toks.begin() + static_cast<long>(at), toks.end());
    bool notext = false;
    for (auto it = copy.begin(); it != copy.end();)
        if (it->kind == Token::WORD && it->text == "notext")
            notext = true, it = copy.erase(it);
        else
            ++it;
    size_t c = 0;
    node_attrs(node, copy, c, fn);
    if (c != copy.size()) fail(copy[c], "unexpected token after ]");
    return notext;
}

// Builds one node per line and recurses into the indented lines. It uses expr_head() rather than
// expr(), so there are no inline operands and no implied slots, and with a null function names
// resolve among globals only.
std::unique_ptr<Node> Assembler::raw_node(const SourceLine& l) {
    const auto& toks = l.tokens;
    size_t i = 0;
    std::unique_ptr<Node> node = expr_head(toks, i, nullptr);
    if (i < toks.size() && toks[i].kind == Token::LBRACKET) node_attrs(*node, toks, i, nullptr);
    if (i != toks.size()) fail(toks[i], "a forest line holds one node: children go on the lines below");
    for (const auto& c : l.children) node->kids.push_back(raw_node(*c));
    return node;
}

// A number becomes a num node with one child per character, in reading order: -1.5 gives minus, 1,
// point and 5, four children.
std::unique_ptr<Node> Assembler::number_literal(const Token& t) {
    const std::string& s = t.text;
    if (!is_number_literal(s)) fail(t, "'" + s + "' is not a number literal (digits, '.', 'E' and '-' only)");
    auto num = element_node(EL_num, "num");
    for (char c : s) {
        // The last branch relies on the check above having admitted nothing but digits there, and
        // on the ten digit ids being consecutive from EL_digit_0.
        int32_t id = c == '-'                 ? EL_digit_minus
                     : c == '.'               ? EL_digit_point
                     : (c == 'e' || c == 'E') ? EL_digit_exponent
                                              : EL_digit_0 + (c - '0');
        num->kids.push_back(element_node(id, element_name(id)));
    }
    return num;
}

// Locals are searched first, so they hide globals of the same name. Callers use the result without
// a null test, as an unknown name ends in fail(). The pointer stays valid when more names are
// declared, because std::map does not move its elements.
const Decl* Assembler::lookup(const std::string& name, Function* fn, const Token& at) {
    if (fn) {
        auto it = fn->locals.find(name);
        if (it != fn->locals.end()) return &it->second;
    }
    auto it = globals_.find(name);
    if (it == globals_.end()) {
        std::vector<std::string> names = names_of(globals_);
        if (fn)
            for (const std::string& local : names_of(fn->locals)) names.push_back(local);
        fail(at, "'" + name + "' is not declared" + suggestion(name, names, "@"));
    }
    return &it->second;
}

// Source text of tokens from up to, but not including, end. Columns count from 1 and end_column is
// exclusive: a first column of 5 and an end column of 9 give substr(4, 4). Tokens on different
// lines give "". It needs line_texts_, which run() fills before handling any statement.
std::string Assembler::span(const std::vector<Token>& toks, size_t from, size_t end) const {
    if (from >= end || end > toks.size()) return "";
    const Token &first = toks[from], &last = toks[end - 1];
    auto it = line_texts_.find(first.line);
    if (it == line_texts_.end() || last.line != first.line || last.end_column <= first.column) return "";
    return it->second->substr(size_t(first.column) - 1, size_t(last.end_column - first.column));
}

// The head of a node, with where it was written.
std::unique_ptr<Node> Assembler::expr_head(const std::vector<Token>& toks, size_t& i, Function* fn) {
    // head_node() moves i, so the start is remembered for the position and the text. head and text
    // begin equal; expr() later widens text to cover operands while head stays.
    size_t start = i;
    auto n = head_node(toks, i, fn);
    n->line = toks[start].line;
    n->column = toks[start].column;
    n->head = n->text = span(toks, start, i);
    return n;
}

// A number, a text, an element name, #id or a reference.
std::unique_ptr<Node> Assembler::head_node(const std::vector<Token>& toks, size_t& i, Function* fn) {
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
        if (id < 0) fail(t, "unknown element '" + t.text + "'" + suggestion(t.text, element_names()));
        ++i;
        return element_node(id, element_name(id));
    }
    case Token::ID: {
        ++i;
        // The id is repacked as a NUMBER token at the same position so that parse_i32() can read
        // it. An id without a known name still gets an import name, such as element_7 for #7.
        int32_t id = parse_i32(Token{Token::NUMBER, t.text, {}, t.line, t.column});
        const char* name = element_name(id);
        return element_node(id, name ? name : "element_" + t.text);
    }
    case Token::REF: {
        ++i;
        auto n = std::make_unique<Node>();
        size_t colon = t.text.find(':');
        // A colon marks a raw reference whose kind and index are used as written: @k2:7 gives
        // ref_kind 2 and ref_index 7. No ref_target is set, so layout() leaves the index alone,
        // and explicit_import keeps it from being treated as an import.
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
        // For a declared name only the target node is recorded, since indices do not exist until
        // layout() has numbered all the forests; it then copies the target's index into ref_index.
        const Decl* d = lookup(t.text, fn, t);
        if (d->fn) {
            n->n.ref_kind = REF_GLOBAL;
            n->n.element_id = EL_function;
            // run() creates the GLOBAL node of every function before it handles declarations and
            // bodies, so this pointer is already set even for a function declared further down.
            n->ref_target = d->fn->global;
        } else {
            n->n.ref_kind = d->forest == 0 ? REF_GLOBAL : REF_LOCAL;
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
    size_t start = i;
    if (toks[i].kind == Token::LPAREN) {
        const Token& open = toks[i++];
        auto n = expr(toks, i, fn, false);
        if (i >= toks.size() || toks[i].kind != Token::RPAREN) fail(open, "( is not closed");
        // The closing parenthesis is consumed here, not by the inner call, which stops in front of
        // it. Position and text are then widened to include the parentheses, while head keeps the
        // inner head.
        ++i;
        n->line = open.line, n->column = open.column;
        n->text = span(toks, start, i);
        return n;
    }
    const Token& head_tok = toks[i];
    bool is_literal =
        head_tok.kind == Token::NUMBER || head_tok.kind == Token::STRING || head_tok.kind == Token::LBRACE;
    std::unique_ptr<Node> node = expr_head(toks, i, fn);
    Function* callee = nullptr;
    // ref_target is set only for references by name, so a raw @g:3 is not looked up again. callee
    // stays null when the name is not a function.
    if (head_tok.kind == Token::REF && node->ref_target) {
        const Decl* d = lookup(head_tok.text, fn, head_tok);
        callee = d->fn;
    }
    bool first_positional = true;
    while (i < toks.size()) {
        const Token& t = toks[i];
        if (t.kind == Token::RPAREN) {
            if (top) fail(t, ") without (");
            break;
        }
        if (t.kind == Token::LBRACKET) {
            node_attrs(*node, toks, i, fn);
            continue;
        }
        if (is_literal && t.kind != Token::LBRACKET) fail(t, "a literal takes no operands");
        size_t from = i;
        if (t.kind == Token::NAMED) {
            ++i;
            if (i >= toks.size()) fail(t, "missing operand after " + t.text + "=");
            std::unique_ptr<Node> slot;
            // In a call, name= is looked up among the callee's locals and the slot becomes a LOCAL
            // reference to that declaration. This works for functions declared later because run()
            // builds all LOCAL trees before any body. Without a callee, the name must be an
            // element.
            if (callee) {
                auto it = callee->locals.find(t.text);
                if (it == callee->locals.end())
                    fail(t, "function " + callee->name + " has no parameter '" + t.text + "'" +
                                suggestion(t.text, names_of(callee->locals)));
                slot = std::make_unique<Node>();
                slot->n.ref_kind = REF_LOCAL;
                slot->n.element_id = it->second.node->n.element_id;
                slot->ref_target = it->second.node;
                slot->explicit_import = true;
            } else {
                int32_t id = element_by_name(t.text);
                if (id < 0)
                    fail(t, "unknown slot element '" + t.text + "'" + suggestion(t.text, element_names()));
                slot = element_node(id, element_name(id));
            }
            // operand() takes one head or one parenthesised expression, so in add a=mul x the x
            // belongs to add, not to mul. A nested expression with operands needs parentheses.
            slot->kids.push_back(operand(toks, i, fn));
            slot->line = t.line, slot->column = t.column, slot->head = t.text;
            slot->text = span(toks, from, i);
            node->kids.push_back(std::move(slot));
            continue;
        }
        std::unique_ptr<Node> value = operand(toks, i, fn);
        // The first operand without a name fills the element's first slot when that takes a value.
        int32_t slot_id = first_positional && node->n.ref_kind == REF_ELEMENT && !is_literal
                              ? positional_slot(node->n.element_id)
                              : -1;
        first_positional = false;
        if (slot_id >= 0) {
            auto slot = element_node(slot_id, element_name(slot_id));
            // The implied slot was not written in the source, so it borrows the value's position
            // and text. These must be copied before the value is moved into the slot.
            slot->line = value->line, slot->column = value->column, slot->head = element_name(slot_id);
            slot->text = value->text;
            slot->kids.push_back(std::move(value));
            value = std::move(slot);
        }
        node->kids.push_back(std::move(value));
    }
    node->text = span(toks, start, i);
    return node;
}

// One operand: a parenthesised expression or a single head (a literal, a name, a reference).
std::unique_ptr<Node> Assembler::operand(const std::vector<Token>& toks, size_t& i, Function* fn) {
    if (toks[i].kind == Token::LPAREN) return expr(toks, i, fn, false);
    return expr_head(toks, i, fn);
}

// A command or expression line with its indented children.
std::unique_ptr<Node> Assembler::command(const SourceLine& l, Function* fn) {
    size_t i = 0;
    auto node = expr(l.tokens, i, fn, true);
    if (i != l.tokens.size()) fail(l.tokens[i], "unexpected token after the expression");
    // Child lines are appended after the operands written on the line itself, so both forms end up
    // in one ordered list of children.
    for (const auto& c : l.children) node->kids.push_back(command(*c, fn));
    return node;
}

} // namespace kuvix::tools

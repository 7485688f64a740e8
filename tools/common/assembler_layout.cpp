// The assembler's driver and layout: the order in which the source fills the three forests, the
// functions' LOCAL and PROGRAM trees, and the indices, flags, references and IMPORT list of every node.
#include "tools/common/assembler_state.h"

#include "tools/common/resources.h"

namespace kuvix::tools {

void Assembler::build_function(Function& f) {
    // LOCAL: the definition with parameters, results and locals; PROGRAM: the body.
    auto local = element_node(EL_function, "function");
    auto body = element_node(EL_function, "function");
    local->n.data_section = SECTION_PROGRAM;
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
        local->kids.push_back(declaration(*c, 1, &f, f.locals));
    }
    roots_[1].push_back(std::move(local));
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
    for (size_t k = 0; k < m_.imports.size(); ++k) import_index.emplace(m_.imports[k], static_cast<int>(k));
    // Pre-order of every forest first: references and data targets cross forests.
    std::vector<std::pair<Node*, bool>> order[3]; // node, has next sibling
    for (int f = 0; f < 3; ++f) {
        struct Frame {
            std::vector<std::unique_ptr<Node>>* list;
            size_t at;
        };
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
            n->index = static_cast<int>(order[f].size());
            order[f].emplace_back(n, sibling);
            if (!n->kids.empty()) stack.push_back({&n->kids, 0});
        }
    }
    for (int f = 0; f < 3; ++f) {
        for (auto& [n, sibling] : order[f]) {
            if (!n->explicit_flags)
                n->n.flags = (n->kids.empty() ? 0 : NODE_HAS_CHILDREN) | (sibling ? NODE_HAS_SIBLING : 0) |
                             n->extra_flags;
            if (n->n.ref_kind == REF_ELEMENT && !n->explicit_import) {
                auto it = import_index.find(n->import_name);
                if (it == import_index.end()) {
                    it = import_index.emplace(n->import_name, static_cast<int>(m_.imports.size())).first;
                    m_.imports.push_back(n->import_name);
                }
                n->n.ref_index = it->second;
            }
            if (n->ref_target) n->n.ref_index = n->ref_target->index;
            if (n->data_target) n->n.data_index = n->data_target->index;
            m_.forest[f].push_back(n->n);
            if (f == 2) sources_.push_back({n->line, n->column, n->head, n->text});
        }
    }
}

ImageModel Assembler::run(const std::string& source) {
    m_.palette = default_palette_bytes();
    auto lines = parse_lines(source);
    std::vector<const SourceLine*> open;
    for (const auto& l : lines) open.push_back(l.get());
    while (!open.empty()) {
        const SourceLine* l = open.back();
        open.pop_back();
        line_texts_[l->line] = &l->text;
        for (const auto& c : l->children) open.push_back(c.get());
    }
    for (const auto& l : lines) statement(*l);
    // Every function's GLOBAL node exists before any body refers to it.
    for (auto& [line, fi] : declarations_) {
        if (fi >= 0) {
            auto g = element_node(EL_function, "function");
            g->n.data_section = SECTION_LOCAL;
            functions_[size_t(fi)]->global = g.get();
            roots_[0].push_back(std::move(g));
        } else {
            roots_[0].push_back(nullptr); // placeholder, filled in order below
        }
    }
    // GLOBAL in source order: names, initial values, titles.
    size_t slot = roots_[0].size() - declarations_.size();
    for (auto& [line, fi] : declarations_) {
        if (fi >= 0)
            function_title(*functions_[size_t(fi)]);
        else
            roots_[0][slot] = declaration(*line, 0, nullptr, globals_);
        ++slot;
    }
    for (auto& f : functions_) build_function(*f);
    // Bodies after every declaration, so that calls reach functions declared later.
    for (auto& f : functions_) {
        for (const auto& c : f->line->children) {
            if (c->tokens[0].kind == Token::WORD && c->tokens[0].text == "do")
                for (const auto& cmd : c->children) f->program->kids.push_back(command(*cmd, f.get()));
        }
        f->global->data_target = f->local;
    }
    fix_languages();
    layout();
    return std::move(m_);
}

ImageModel assemble(const std::string& source, const std::string& base_dir) {
    Assembler a(base_dir);
    return a.run(source);
}

CheckedAssembly assemble_checked(const std::string& source, const std::string& base_dir) {
    Assembler a(base_dir);
    CheckedAssembly out{a.run(source), {}};
    out.diagnostics = check_shapes(out.model, a.program_sources());
    return out;
}

} // namespace kuvix::tools

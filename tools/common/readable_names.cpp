// The readable form's plan: the IMPORT list, the functions, the names of declarations, and what reads
// well as an operand.
#include "tools/common/readable_writer.h"

#include "image/vocabulary.h"
#include "tools/common/element_shapes.h"
#include "tools/common/source_text.h"

#include <cctype>

namespace kuvix::tools {

namespace {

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

} // namespace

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
                v = ks.size() == 1 && all && !command_slot(nd.element_id);
                break;
            case ElementKind::STRUCTURAL:
            case ElementKind::COMMAND: v = false; break;
            default: v = all; break;
            }
            // On one line the first operand without a name is taken as the first slot: a value that is
            // no slot cannot come before that slot's own operand.
            int32_t positional = positional_slot(nd.element_id);
            if (v && positional >= 0 && positional_limit(f, static_cast<int>(j), positional) != ks.size())
                v = false;
        }
        value_like_[f][j] = v;
    }
}

std::string ReadableWriter::slot_key(int f, int k) const {
    const ProgramTreeNode& n = node(f, k);
    const ElementInfo* e = n.ref_kind == REF_ELEMENT ? element_info(n.element_id) : nullptr;
    if (kids(f, k).size() != 1 || !plain(f, k) || !e || e->kind != ElementKind::SLOT) return "";
    std::string nm = e->name, ident = e->identifier;
    return is_word(nm) && element_by_name(nm) == n.element_id         ? nm
           : is_word(ident) && element_by_name(ident) == n.element_id ? ident
                                                                      : "";
}

size_t ReadableWriter::positional_limit(int f, int i, int32_t positional) const {
    const auto& ks = kids(f, i);
    if (positional < 0) return ks.size();
    for (size_t k = 0; k < ks.size(); ++k) {
        if (slot_key(f, ks[k]).empty()) return k;                      // written bare: it would fill the slot
        if (node(f, ks[k]).element_id == positional) return ks.size(); // the slot itself, written first
    }
    return ks.size();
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

} // namespace kuvix::tools

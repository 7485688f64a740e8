// The readable form of the disassembler: declarations named by their texts, functions with in, out and
// do, commands with @name references. Planned first (imports, functions, names), then written in the
// order in which the assembler reads it back.
#pragma once
#include "tools/common/declarations.h"
#include "tools/common/source_writer.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kuvix::tools {

[[noreturn]] inline void unreadable(const std::string& why) {
    throw Unreadable{why};
}

// The form people write: declarations, functions with in/out/do, commands with @name references.
class ReadableWriter {
  public:
    explicit ReadableWriter(const ImageModel& m) : m_(m) {}
    std::string run();

  private:
    const ImageModel& m_;
    std::vector<std::string> tags_;
    TreeShape sh_[3];
    std::vector<char> need_imp_[3];
    std::vector<char> value_like_[3];
    bool import_line_ = false;
    // Functions: their nodes in the three forests.
    std::vector<int> fn_global_, fn_local_, fn_program_;
    std::map<int, int> fn_of_global_;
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
    // The name of a slot kid written name=value (a plain slot holding one value), else "".
    std::string slot_key(int f, int k) const;
    // The number of first kids that can go on the node's line when the first operand without a name
    // fills the slot `positional` (-1: none does).
    size_t positional_limit(int f, int i, int32_t positional) const;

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
        int32_t positional = -1; // the slot its first operand without a name fills
    };
    Head head_of(int f, int i, bool decl_context);
    std::string expression(int f, int i, bool parens);
    std::string operand(int f, int i, const Head& parent);
    std::string operands(int f, int i, const Head& h, size_t count);
    void command_line(int f, int i, int indent, bool decl_context, std::string& out);
    void declaration(int f, int i, int indent, std::string& out);
    void typed_declaration(int f, int i, int indent, std::string& out);
    void list_declaration(int f, int i, int indent, std::string& out);
    std::string initial_value(const DeclType& type, int32_t item, int indent, std::string& below);
};

} // namespace kuvix::tools

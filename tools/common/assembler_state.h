// The assembler's working state: the nodes being built, the declared names and the functions, shared by
// its statement, declaration, expression and layout parts.
#pragma once
#include "tools/common/assembler.h"
#include "tools/common/declarations.h"
#include "tools/common/lexer.h"
#include "tools/common/resources.h"
#include "tools/common/shape_check.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kuvix::tools {

struct Function;

// A node while the forests are built; indices are given when the forests are laid out.
struct Node {
    ProgramTreeNode n{0, REF_ELEMENT, -1, -1, -1, -1, -1, 0};
    std::string import_name; // kind 0 nodes without an explicit IMPORT index
    bool explicit_import = false;
    bool explicit_flags = false;
    uint32_t extra_flags = 0;
    // Declarations make their name text after their value: a [text="..."] attribute waits here until then.
    bool defer_text = false;
    std::vector<Token> text_tokens;
    Node* ref_target = nullptr;  // resolved to its index after layout
    Node* data_target = nullptr; // function nodes: the LOCAL or PROGRAM node their data index names
    int index = -1;
    int line = 0, column = 0; // where it was written (0: made by the assembler)
    std::string head, text;   // its first token and all of it, as written
    std::vector<std::unique_ptr<Node>> kids;
};

// A declared name: the node that declares it, in which forest.
struct Decl {
    Node* node = nullptr;
    int forest = -1;
    int section = -1;       // data section of variables
    Function* fn = nullptr; // functions
};

struct Function {
    std::string name;
    const SourceLine* line = nullptr;
    Node* global = nullptr;
    Node* local = nullptr;
    Node* program = nullptr;
    std::map<std::string, Decl> locals;
};

// Key=value pairs and flags of a statement, after its fixed tokens.
struct Attrs {
    std::map<std::string, const Token*> values;
    std::map<std::string, const Token*> flags; // bare words
    const Token* get(const std::string& k) const {
        auto it = values.find(k);
        return it == values.end() ? nullptr : it->second;
    }
};

[[noreturn]] void fail(const Token& t, const std::string& msg);
[[noreturn]] void fail(const SourceLine& l, const std::string& msg);

int64_t parse_int(const Token& t);
uint32_t parse_u32(const Token& t);
int32_t parse_i32(const Token& t);
double parse_double(const Token& t);

// The index after a text value ("..." or {tag="..." ...}) that starts at i.
size_t skip_text_value(const std::vector<Token>& toks, size_t i);

// One field of a sprite (phases= directions= ...; width= and height= when sizes is set) or of a sound
// (rate= tag= channels= bits=); false for a key that is none of them.
bool sprite_field(SpriteItem& sprite, const std::string& key, const Token& value, bool sizes);
bool sound_field(SoundItem& sound, const std::string& key, const Token& value);

class Assembler {
  public:
    explicit Assembler(const std::string& base_dir) : base_dir_(base_dir) {}
    ImageModel run(const std::string& source);
    // After run: where each PROGRAM node was written.
    std::vector<NodeSource>& program_sources() { return sources_; }

  private:
    std::string base_dir_;
    ImageModel m_;
    bool languages_fixed_ = false;
    std::map<std::string, int> language_tags_;
    std::vector<std::unique_ptr<Node>> roots_[3];
    std::map<std::string, Decl> globals_;
    std::vector<std::unique_ptr<Function>> functions_;
    std::vector<std::pair<const SourceLine*, int>> declarations_; // high-level top-level lines in order
    std::map<int, const std::string*> line_texts_;                // by line number
    std::vector<NodeSource> sources_;

    // languages and texts
    void fix_languages();
    std::string encode(const Token& s, uint32_t code_page);
    int add_text_value(const std::vector<Token>& toks, size_t& i);
    int add_text_all(const std::string& utf8);

    // top-level statements
    void statement(const SourceLine& l);
    void pool(const SourceLine& l);
    std::vector<uint8_t> data_of(const SourceLine& l);
    Attrs attrs(const SourceLine& l, size_t from, bool allow_bare = true);

    // nodes and expressions
    std::unique_ptr<Node> element_node(int32_t id, const std::string& import_name);
    void node_attrs(Node& node, const std::vector<Token>& toks, size_t& i, Function* fn);
    bool trailing_attrs(Node& node, const std::vector<Token>& toks, size_t at, Function* fn);
    std::unique_ptr<Node> raw_node(const SourceLine& l);
    std::unique_ptr<Node> expr(const std::vector<Token>& toks, size_t& i, Function* fn, bool top);
    std::unique_ptr<Node> expr_head(const std::vector<Token>& toks, size_t& i, Function* fn);
    std::unique_ptr<Node> head_node(const std::vector<Token>& toks, size_t& i, Function* fn);
    std::string span(const std::vector<Token>& toks, size_t from, size_t end) const; // the tokens as written
    std::unique_ptr<Node> operand(const std::vector<Token>& toks, size_t& i, Function* fn);
    std::unique_ptr<Node> command(const SourceLine& l, Function* fn);
    std::unique_ptr<Node> number_literal(const Token& t);
    const Decl* lookup(const std::string& name, Function* fn, const Token& at);

    // declarations
    std::unique_ptr<Node> declaration(const SourceLine& l, int forest, Function* fn,
                                      std::map<std::string, Decl>& scope);
    std::unique_ptr<Node> list_declaration(const SourceLine& l, int forest, Function* fn,
                                           std::map<std::string, Decl>& scope);
    int initial_value(const DeclType& type, const SourceLine& l, size_t i, size_t end, Function* fn);
    int sprite_value(const SourceLine& l, const std::vector<Token>& toks, size_t i);
    std::vector<uint8_t> file_bytes(const std::vector<Token>& toks, size_t at);
    PixelImage bmp_file(const std::vector<Token>& toks, size_t at);
    int map_value(const SourceLine& l, const std::vector<Token>& toks, size_t i, Function* fn);
    void declare(std::map<std::string, Decl>& scope, const Token& name, Decl d);
    void function_title(Function& f);

    // layout
    void build_function(Function& f);
    void layout();
};

} // namespace kuvix::tools

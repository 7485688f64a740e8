// The checker walks the PROGRAM forest the way the compiler does: command lists (groups flattened), the
// shape of each element as the type its reader wants, references as variable reads, assignments and
// calls. What the compiler does by hand outside the registration rows is here, in one place: constants,
// variables, calls and their arguments, the loop bodies of while and repeat, and the order in which
// branch tries the types of its tested value.
#include "tools/common/shape_check.h"

#include "image/value_types.h"
#include "tools/common/element_shapes.h"
#include "tools/common/source_writer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

namespace kuvix::tools {

namespace {

// branch tries these types for its tested value, in this order.
constexpr ValueType BRANCH_TYPES[] = {ValueType::NUMBER,  ValueType::TRUTH,  ValueType::ICON,
                                      ValueType::MAP,     ValueType::SPRITE, ValueType::MUSIC,
                                      ValueType::PICTURE, ValueType::SOUND,  ValueType::TEXT};

// The table is indexed by the enum's number, so its order must follow ValueType. The article is
// part of the text because messages put it straight after a verb; call() cuts it off again where
// it does not fit.
std::string noun(ValueType type) {
    static const char* const NOUNS[VALUE_TYPE_COUNT] = {"a command", "a number", "a truth value", "a text",
                                                        "an icon",   "a map",    "a picture",     "a sprite",
                                                        "a sound",   "music"};
    return NOUNS[static_cast<int>(type)];
}

// The type an element of the vocabulary yields as a value, if its kind is one.
std::optional<ValueType> kind_type(ElementKind kind) {
    switch (kind) {
    case ElementKind::NUMBER: return ValueType::NUMBER;
    case ElementKind::TRUTH: return ValueType::TRUTH;
    case ElementKind::TEXT: return ValueType::TEXT;
    case ElementKind::ICON: return ValueType::ICON;
    case ElementKind::MAP: return ValueType::MAP;
    case ElementKind::PICTURE: return ValueType::PICTURE;
    case ElementKind::SPRITE: return ValueType::SPRITE;
    case ElementKind::SOUND: return ValueType::SOUND;
    case ElementKind::MUSIC: return ValueType::MUSIC;
    default: return std::nullopt;
    }
}

// The literals and constants the compiler folds before it looks for a row.
bool is_constant(ValueType type, int32_t id) {
    // Types without a case have no folded constants. Their elements are judged by element_shape
    // alone, which check() asks after this test.
    switch (type) {
    case ValueType::NUMBER:
        return id == EL_num || (id >= EL_digit_0 && id <= EL_digit_9) || id == EL_deg0 || id == EL_zero_value;
    case ValueType::TRUTH: return id == EL_true || id == EL_false;
    case ValueType::TEXT: return id == EL_text_const;
    default: return false;
    }
}

// Tells a reader of the message which value takes the place of a bad one. fallback is printed for
// numbers and truth values; the other types get fixed wording whatever it holds.
std::string slot_default(const SlotSpec& slot_spec) {
    switch (slot_spec.type) {
    case ValueType::NUMBER: return number(slot_spec.fallback);
    case ValueType::TRUTH: return slot_spec.fallback != 0 ? "true" : "false";
    case ValueType::MAP: return "map 0";
    case ValueType::SPRITE: return "sprite 0";
    case ValueType::MUSIC: return "no music";
    default: return std::string("the empty ") + value_type_row(slot_spec.type).keyword;
    }
}

// Source text in a message: texts and parenthesised expressions stand as they are, the rest in quotes.
std::string quoted(const std::string& text) {
    // Text over 48 characters is cut to 45 plus three dots, so a shortened piece is again 48 long.
    std::string t = text.size() > 48 ? text.substr(0, 45) + "..." : text;
    return !t.empty() && std::strchr("\"({", t[0]) ? t : "'" + t + "'";
}

// The word `last` replaces the final comma: three words with " or " give "a, b or c", two give "a
// or b". The test for k == 0 comes first, so a single word gets no separator.
std::string joined(const std::vector<std::string>& words, const char* last) {
    std::string s;
    for (size_t k = 0; k < words.size(); ++k)
        s += (k == 0 ? "" : k + 1 == words.size() ? last : ", ") + words[k];
    return s;
}

// Who reads a node, and what the compiler does when it cannot: "+ reads a number" / "the compiler
// leaves it out". A statement is read as a command of a command list.
struct Reader {
    // Completes "X is a number, but ...", so it must be a clause with its own subject and verb,
    // without a full stop.
    std::string reads;
    std::string consequence;
    bool statement = false;
};

// reads can stay empty here because mismatch() words a statement without it, and call() uses it
// just when a value is wanted, which is not the case with this reader.
const Reader STATEMENT{"", "the compiler leaves it out", true};

// check() is the hub: it sends a node to reference(), call(), shaped() or mismatch(), and those
// come back to it for the children. The bool they return says whether the compiler would keep the
// node, not whether it is free of reports: a kept call may still have bad arguments. Findings go
// through report(), and the model is not changed. The model and the source list are held by
// reference and must outlive the checker.
class Checker {
  public:
    // tree_shape gives the way down (kids and roots); parent_ is the way back up, with -1 left for
    // roots. report() climbs it to find a source position and under() to find an enclosing
    // element.
    Checker(const ImageModel& m, const std::vector<NodeSource>& src) : m_(m), src_(src) {
        for (int f = 0; f < 3; ++f) {
            sh_[f] = tree_shape(m.forest[f]);
            parent_[f].assign(m.forest[f].size(), -1);
            for (size_t i = 0; i < sh_[f].kids.size(); ++i)
                for (int k : sh_[f].kids[i]) parent_[f][size_t(k)] = static_cast<int>(i);
        }
    }

    std::vector<Diagnostic> run() {
        // The roots of the PROGRAM forest are treated as lists: their children are checked, the
        // roots themselves are not. The LOCAL and GLOBAL forests are consulted just where a
        // reference leads into them.
        for (int top : sh_[2].roots) commands(top);
        // The walk does not report in source order, since slots and branches are gone through more
        // than once. The stable sort keeps findings at one position in the order they were made.
        std::stable_sort(out_.begin(), out_.end(), [](const Diagnostic& a, const Diagnostic& b) {
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        });
        return out_;
    }

  private:
    const ImageModel& m_;
    const std::vector<NodeSource>& src_;
    TreeShape sh_[3];
    std::vector<int> parent_[3];
    std::vector<Diagnostic> out_;
    int loops_ = 0; // loop bodies around the node being checked

    const ProgramTreeNode& node(int i) const { return m_.forest[2][size_t(i)]; }
    const std::vector<int>& kids(int i) const { return sh_[2].kids[size_t(i)]; }
    // Switched-off nodes are passed over without a message, so the callers test this before they
    // complain about a node.
    bool usable(int i) const { return !node_is_off(node(i)); }
    bool is_ref(int i) const { return node(i).ref_kind == REF_GLOBAL || node(i).ref_kind == REF_LOCAL; }

    // The source list runs parallel to the PROGRAM forest but may be shorter or empty. Callers
    // must expect null and fall back to the element's name or its number.
    const NodeSource* source(int i) const { return size_t(i) < src_.size() ? &src_[size_t(i)] : nullptr; }

    // How the node was written: its head, or the whole node on its line.
    std::string head(int i) const {
        const NodeSource* s = source(i);
        if (s && !s->head.empty()) return s->head;
        const char* name = element_name(node(i).element_id);
        return name ? name : "#" + std::to_string(node(i).element_id);
    }
    std::string written(int i) const {
        const NodeSource* s = source(i);
        return s && !s->text.empty() ? s->text : head(i);
    }
    std::string spelled(int i) const { return quoted(written(i)); }

    void report(int i, bool error, const std::string& message) {
        // A node without a position of its own is reported at its nearest ancestor that has one.
        // If none has, the diagnostic keeps its default position.
        int at = i;
        while (at >= 0 && !(source(at) && source(at)->line > 0)) at = parent_[2][size_t(at)];
        Diagnostic d;
        if (at >= 0) d.line = source(at)->line, d.column = source(at)->column;
        d.error = error;
        d.message = message;
        // Two nodes that share an ancestor's position can give the same message there; the second
        // is dropped. The error flag is not compared.
        for (const Diagnostic& o : out_)
            if (o.line == d.line && o.column == d.column && o.message == d.message) return;
        out_.push_back(std::move(d));
    }

    // The kids from `from` on that the compiler never reads.
    void extra(int i, size_t from, const std::string& why) {
        // The index `from` is the number of children the reader does use: 0 for a constant, 1 for
        // a slot with one value.
        const auto& ks = kids(i);
        for (size_t k = from; k < ks.size(); ++k)
            if (usable(ks[k])) report(ks[k], true, why + ": the compiler ignores " + spelled(ks[k]));
    }

    // A list's children as compile_list walks them: groups with children are looked into.
    template <class F> void each_item(int i, F f) {
        // A group is replaced by its children at any depth, and an empty group yields nothing. The
        // callback may be given switched-off nodes and has to test for them itself, as check()
        // does.
        for (int k : kids(i)) {
            if (node(k).element_id == EL_group) {
                if (!kids(k).empty()) each_item(k, f);
                continue;
            }
            f(k);
        }
    }

    void commands(int list) {
        each_item(list, [&](int k) { check(k, ValueType::COMMAND, STATEMENT); });
    }

    // The LOCAL and GLOBAL side of references.
    const ProgramTreeNode& target(int i) const {
        // Indexes the forest without a range check, so target_exists() must have been true for
        // this node before the call.
        const ProgramTreeNode& n = node(i);
        return m_.forest[n.ref_kind == REF_GLOBAL ? 0 : 1][size_t(n.ref_index)];
    }
    bool target_exists(int i) const {
        const ProgramTreeNode& n = node(i);
        int f = n.ref_kind == REF_GLOBAL ? 0 : 1;
        return n.ref_index >= 0 && size_t(n.ref_index) < m_.forest[f].size();
    }
    std::string text_of(int f, int i) const {
        // A missing index, one out of range and an entry without strings all give "", which the
        // callers take as having no name. Of an entry with several strings the first counts.
        int32_t t = m_.forest[f][size_t(i)].text_index;
        if (t < 0 || size_t(t) >= m_.texts.size() || m_.texts[size_t(t)].empty()) return "";
        return m_.texts[size_t(t)][0];
    }
    // The LOCAL nodes of a definition's subtree after the definition itself.
    std::vector<int> subtree(int f, int root) const {
        // Children go onto the stack in reverse so that they come off in written order. A root
        // with children A (holding C) and B gives A, C, B. result_local() takes the first match,
        // so it depends on this order.
        std::vector<int> out, stack(sh_[f].kids[size_t(root)].rbegin(), sh_[f].kids[size_t(root)].rend());
        while (!stack.empty()) {
            int k = stack.back();
            stack.pop_back();
            out.push_back(k);
            const auto& ks = sh_[f].kids[size_t(k)];
            stack.insert(stack.end(), ks.rbegin(), ks.rend());
        }
        return out;
    }
    // True when a node between i (itself included) and root (left out) is of this element.
    bool under(int f, int i, int root, int32_t element) const {
        // The climb stops at root, or after the topmost node when root is -1, in which case the
        // whole chain of ancestors is searched.
        for (int at = i; at >= 0 && at != root; at = parent_[f][size_t(at)])
            if (m_.forest[f][size_t(at)].element_id == element) return true;
        return false;
    }
    // The result local a value call of this type reads: in the first out group of the definition.
    int result_local(int definition, ValueType type) const {
        // Only the first out group counts: when it holds no local of the type, the answer is -1
        // without a look at later groups. The type must be a value type, not COMMAND.
        for (int k : sh_[1].kids[size_t(definition)]) {
            if (m_.forest[1][size_t(k)].element_id != EL_oparam) continue;
            for (int r : subtree(1, k))
                if (m_.forest[1][size_t(r)].element_id == value_type_row(type).element) return r;
            return -1;
        }
        return -1;
    }
    // The definition (LOCAL node) a GLOBAL function reference calls, or -1.
    int definition_of(int i) const {
        // A GLOBAL function points at its definition through its data section and index. Both are
        // checked, so callers can use the result as a LOCAL index once it is not -1. The
        // reference's own target must exist.
        const ProgramTreeNode& g = target(i);
        if (g.data_section != SECTION_LOCAL || g.data_index < 0 ||
            size_t(g.data_index) >= m_.forest[1].size())
            return -1;
        return g.data_index;
    }

    // The first value type the node gives, in the order branch tries them; none for a command.
    std::optional<ValueType> head_type(int i) const {
        // For a call the type comes from the out group, tried in branch order: a function that
        // gives both a text and a number counts as a number. A LOCAL function has no result to
        // read, so it gives none.
        const ProgramTreeNode& n = node(i);
        if (is_ref(i)) {
            if (!target_exists(i)) return std::nullopt;
            if (n.element_id == EL_function) {
                int d = n.ref_kind == REF_GLOBAL ? definition_of(i) : -1;
                for (ValueType t : BRANCH_TYPES)
                    if (d >= 0 && result_local(d, t) >= 0) return t;
                return std::nullopt;
            }
            if (variable_type(n.element_id) != ValueType::COMMAND) return variable_type(n.element_id);
        } else if (n.ref_kind != REF_ELEMENT) {
            return std::nullopt;
        }
        // References that are no variables also get here, such as a list. Constants count for
        // plain elements only, because a reference's element id describes what it refers to.
        for (ValueType t : BRANCH_TYPES)
            if ((n.ref_kind == REF_ELEMENT && is_constant(t, n.element_id)) || element_shape(n.element_id, t))
                return t;
        // An element that is not compiled has no shape to ask, so its vocabulary kind has to do.
        const ElementInfo* info = element_info(n.element_id);
        if (n.ref_kind == REF_ELEMENT && info && !element_compiled(n.element_id))
            return kind_type(info->kind);
        return std::nullopt;
    }

    // A node that is a command rather than a value: an assignment, a call without a result, an element
    // that is only a command.
    bool command_like(int i) const {
        // For a variable the children decide: with a value under it the reference is an
        // assignment, without one it is a read.
        const ProgramTreeNode& n = node(i);
        if (is_ref(i) && n.element_id != EL_function && variable_type(n.element_id) != ValueType::COMMAND)
            return !kids(i).empty();
        // Some elements can be both a command and a value. With children they count as a command,
        // bare as a value.
        if (element_shape(n.element_id, ValueType::COMMAND) != nullptr)
            return !head_type(i) || !kids(i).empty();
        return !head_type(i);
    }

    // What a node is, for a message: "a number", "a command", "a slot of if" ...
    std::string what(int i) const {
        // The tests run from the most certain to the vaguest. Whether the target exists must come
        // before anything that depends on it, and the vocabulary kind is the last resort.
        const ProgramTreeNode& n = node(i);
        if (is_ref(i)) {
            if (!target_exists(i)) return "a reference to nothing";
            if (n.element_id == EL_function) return "a call";
            if (variable_type(n.element_id) != ValueType::COMMAND) return noun(variable_type(n.element_id));
            if (n.element_id == EL_list) return "a list";
        } else if (n.ref_kind != REF_ELEMENT) {
            return "a reference of kind " + std::to_string(n.ref_kind);
        }
        // A type that rests on the vocabulary kind alone is not used here; such an element goes on
        // to the switch below, where slots and digits get wording of their own.
        if (auto t = head_type(i); t && (element_compiled(n.element_id) || is_constant(*t, n.element_id)))
            return noun(*t);
        if (element_shape(n.element_id, ValueType::COMMAND)) return "a command";
        const ElementInfo* info = element_info(n.element_id);
        if (!info) return "an element this run-time does not know";
        switch (info->kind) {
        case ElementKind::SLOT:
        case ElementKind::STRUCTURAL: {
            if (n.element_id == EL_group) return "a group";
            std::vector<std::string> owners;
            for (int32_t o : slot_owners(n.element_id)) owners.push_back(element_name(o));
            if (owners.empty()) return "a part of the tree's structure";
            return std::string(info->kind == ElementKind::SLOT ? "a slot of " : "a part of ") +
                   joined(owners, " or ");
        }
        case ElementKind::DIGIT: return "a digit of a number literal";
        case ElementKind::COMMAND: return "a command";
        // The dereference relies on kind_type() knowing each kind that has no case here. A new
        // ElementKind needs an entry there or a case in this switch, or an empty optional is read.
        default: return noun(*kind_type(info->kind));
        }
    }

    void mismatch(int i, ValueType want, const Reader& r) {
        const ProgramTreeNode& n = node(i);
        const ElementInfo* info = element_info(n.element_id);
        // Elements the run-time does not compile are treated mildly. Unknown ones and comments
        // pass without a word; one whose vocabulary kind fits the wanted type is accepted and just
        // its children are looked at. The rest is reported like any other mismatch.
        if (n.ref_kind == REF_ELEMENT && !element_compiled(n.element_id)) {
            // An element the run-time does not compile (yet): only what its vocabulary entry says counts.
            if (!info || n.element_id == EL_comment) return;
            std::optional<ValueType> kind = kind_type(info->kind);
            if ((want == ValueType::COMMAND && (kind || info->kind == ElementKind::COMMAND)) ||
                kind == want) {
                loose(i);
                return;
            }
        }
        if (r.statement)
            report(i, true, spelled(i) + " is " + what(i) + ", not a command: " + r.consequence);
        else
            report(i, true, spelled(i) + " is " + what(i) + ", but " + r.reads + ": " + r.consequence);
    }

    // The children of a node whose shape is not known: each as what it is.
    void loose(int i) {
        // Without a known shape there is no wanted type, so each child is checked against the type
        // it claims itself. That cannot fault the child for its place, but it does reach mistakes
        // further down. A child that claims nothing is passed through to its own children.
        for (int k : kids(i)) {
            if (!usable(k)) continue;
            if (command_like(k))
                check(k, ValueType::COMMAND, STATEMENT);
            else if (auto t = head_type(k))
                check(k, *t, Reader{head(i) + " reads " + noun(*t), "the compiler leaves it out"});
            else
                loose(k);
        }
    }

    // The order of tests matters. References go first because their element id tells the kind of
    // target, not a command of its own. Constants come before shapes, as the compiler folds them
    // before it looks for a row. A switched-off node returns false without a report, so callers
    // that must tell it from a mistake test usable() first.
    bool check(int i, ValueType want, const Reader& r) {
        if (!usable(i)) return false;
        const ProgramTreeNode& n = node(i);
        if (is_ref(i)) return reference(i, want, r);
        if (n.ref_kind != REF_ELEMENT) {
            mismatch(i, want, r);
            return false;
        }
        if (is_constant(want, n.element_id)) {
            // The children of EL_num belong to the literal. Any other constant has no use for
            // children, so they are reported, but the constant itself stays valid.
            if (n.element_id != EL_num) extra(i, 0, spelled(i) + " is a constant");
            return true;
        }
        // This is a warning (error is false), and the node goes on to its normal shape check.
        // loops_ is above 0 while a body of while or repeat is being walked.
        if (n.element_id == EL_break && want == ValueType::COMMAND && loops_ == 0)
            report(i, false, "break outside a loop leaves the function: write return to say so");
        if (const ElementShape* s = element_shape(n.element_id, want)) return shaped(i, *s, want);
        mismatch(i, want, r);
        return false;
    }

    // One reference can mean several things, decided by the wanted type. A number variable is a
    // read where a number is wanted and an assignment where a command is wanted; where a text is
    // wanted it is a mismatch. Functions are handed to call() before any of this.
    bool reference(int i, ValueType want, const Reader& r) {
        const ProgramTreeNode& n = node(i);
        if (!target_exists(i)) {
            mismatch(i, want, r);
            return false;
        }
        if (n.element_id == EL_function) return call(i, want, r);
        ValueType vt = variable_type(n.element_id);
        std::string who = head(i);
        if (vt != ValueType::COMMAND && vt == want) {
            extra(i, 0, who + " reads its variable and takes no operand");
            return true;
        }
        if (vt != ValueType::COMMAND && want == ValueType::COMMAND) {
            const auto& ks = kids(i);
            if (ks.empty()) {
                report(i, true,
                       who +
                           " as a command assigns a value, and none is given: the compiler leaves it out; "
                           "write " +
                           who + " VALUE");
                return false;
            }
            // A switched-off value counts as fine here and gives no message. Children after the
            // first are reported in either case, since an assignment takes one.
            bool ok = !usable(ks[0]) ||
                      check(ks[0], vt,
                            Reader{who + " holds " + noun(vt), "the compiler leaves the assignment out"});
            extra(i, 1, who + " assigns one value");
            return ok;
        }
        // References that are no variables can still have a shape in the table. The list and
        // sprite readers and setters, written as a reference with an element id, reach shaped()
        // this way.
        if (vt == ValueType::COMMAND)
            if (const ElementShape* s = element_shape(n.element_id, want)) return shaped(i, *s, want);
        mismatch(i, want, r);
        return false;
    }

    bool call(int i, ValueType want, const Reader& r) {
        std::string who = head(i);
        // A LOCAL function is settled here, before definition_of(), which follows the data index
        // of a GLOBAL node.
        if (node(i).ref_kind == REF_LOCAL) { // a function declared in LOCAL: its body, without a frame
            if (want != ValueType::COMMAND) {
                report(i, true,
                       spelled(i) + " is a call without a frame, a command, but " + r.reads + ": " +
                           r.consequence);
                return false;
            }
            extra(i, 0, who + " runs a body without a frame and takes no arguments");
            return true;
        }
        int definition = definition_of(i);
        if (definition < 0) {
            report(i, true, who + " names no function: the compiler leaves it out");
            return false;
        }
        // A call used as a command needs no result, so only value calls are held to the out group.
        if (want != ValueType::COMMAND && result_local(definition, want) < 0) {
            // "a truth value" becomes "truth value". "music" has no space: find gives npos, npos +
            // 1 wraps to 0, and the word stays whole.
            std::string t = noun(want).substr(noun(want).find(' ') + 1); // without its article
            report(i, true,
                   who + " gives no " + t + ": the function declares no " + t +
                       " under out, so the compiler leaves the call out");
            return false;
        }
        // Bad arguments are reported but do not make the call fail, because the compiler still
        // makes it.
        arguments(i, definition);
        return true;
    }

    // An argument is a child that refers to a LOCAL node inside the definition's subtree; its
    // first child is the value passed. Other children are no arguments and go to not_argument().
    // Both the locals and the parameters are collected first, so that a stray value can be matched
    // with a parameter by type.
    void arguments(int call, int definition) {
        std::vector<int> locals = subtree(1, definition);
        std::set<int> given;
        std::vector<int> parameters; // in the in group, in order
        for (int l : locals)
            if (variable_type(m_.forest[1][size_t(l)].element_id) != ValueType::COMMAND &&
                under(1, l, definition, EL_iparam))
                parameters.push_back(l);
        for (int k : kids(call)) {
            const ProgramTreeNode& c = node(k);
            bool local = c.ref_kind == REF_LOCAL &&
                         std::find(locals.begin(), locals.end(), c.ref_index) != locals.end();
            if (!local) {
                if (usable(k)) not_argument(call, k, parameters, given);
                continue;
            }
            int l = c.ref_index;
            std::string name = text_of(1, l).empty() ? head(k) : text_of(1, l);
            ValueType vt = variable_type(m_.forest[1][size_t(l)].element_id);
            if (kids(k).empty()) continue; // nothing passed: the local keeps its starting value
            // The order of these tests decides the message: no variable at all, then a member of a
            // list, then a repeat.
            if (vt == ValueType::COMMAND) {
                report(k, true, name + " is no variable: the compiler ignores the argument");
            } else if (under(1, l, definition, EL_list)) {
                report(k, true,
                       name + " is a member of a list, which no argument fills: the compiler ignores it");
            } else if (!given.insert(l).second) {
                report(k, true, name + " is given twice: the call passes only the first");
            } else {
                // A local outside the in group can be set by an argument, so this is a warning,
                // and its value is still checked like that of a parameter.
                if (std::find(parameters.begin(), parameters.end(), l) == parameters.end())
                    report(k, false,
                           name + " is no parameter (it is not under in): the argument only sets its "
                                  "starting value");
                int v = kids(k)[0];
                if (usable(v))
                    check(v, vt,
                          Reader{"the parameter " + name + " holds " + noun(vt),
                                 name + " keeps its starting value"});
                extra(k, 1, name + "= passes one value");
            }
        }
    }

    void not_argument(int call, int k, const std::vector<int>& parameters, const std::set<int>& given) {
        std::vector<std::string> names;
        std::string fix;
        auto t = head_type(k);
        // The suggestion goes to the first parameter of the same type that no earlier argument has
        // filled. With a number parameter named speed, a stray 5 gives "write speed=5". The names
        // are collected to the end for the general advice used when nothing fits.
        for (int p : parameters) {
            std::string name = text_of(1, p);
            names.push_back(name);
            if (fix.empty() && t && !command_like(k) && !given.count(p) &&
                variable_type(m_.forest[1][size_t(p)].element_id) == *t)
                fix = "write " + name + "=" + written(k);
        }
        if (fix.empty())
            fix = names.empty()
                      ? "the function has no parameters"
                      : "pass arguments as NAME=VALUE (its parameters: " + joined(names, " and ") + ")";
        report(k, true, head(call) + " ignores " + spelled(k) + ", which is none of its arguments: " + fix);
    }

    // Checks the children against one row of the shape table. True means that the compiler keeps
    // the element; a missing or bad operand is fatal unless the form is optional.
    bool shaped(int i, const ElementShape& s, ValueType want) {
        std::string who = head(i);
        const auto& ks = kids(i);
        switch (s.form) {
        case ShapeForm::UNKNOWN: loose(i); return true;
        case ShapeForm::NONE: extra(i, 0, who + " takes no operands"); return true;
        case ShapeForm::OPERAND:
        case ShapeForm::OPTIONAL_OPERAND: {
            bool optional = s.form == ShapeForm::OPTIONAL_OPERAND;
            if (ks.empty()) {
                if (optional) return true;
                report(i, true,
                       who + " needs " + noun(s.operand) + ": without one the compiler leaves it out");
                return false;
            }
            // A switched-off operand takes its element with it, as the one who switched it off meant.
            bool ok = usable(ks[0]) &&
                      check(ks[0], s.operand,
                            Reader{who + " reads " + noun(s.operand),
                                   optional ? "the compiler leaves it out, and " + who + " runs without it"
                                            : "the compiler leaves it out, and " + who + " with it"});
            extra(i, 1, who + " reads one operand");
            // An optional operand that fails is dropped alone, so the element still counts as
            // kept.
            return ok || optional;
        }
        case ShapeForm::LIST: {
            // The two flags differ on purpose: items says that something was written, any that
            // something was usable. The message about a missing operand depends on items, so a
            // list whose entries all failed is not blamed a second time.
            bool any = false, items = false;
            each_item(i, [&](int k) {
                items = true;
                // check() stands to the left of || so that it runs for each entry; the other way
                // round, the first good one would hide mistakes in the rest.
                any = check(k, s.operand,
                            Reader{who + " reads " + noun(s.operand), "the compiler leaves it out"}) ||
                      any;
            });
            if (!items)
                report(i, true,
                       who + " needs at least one operand (" + noun(s.operand) +
                           "): without one the compiler leaves it out");
            return any;
        }
        case ShapeForm::SLOTS: slots(i, s); return true;
        case ShapeForm::BRANCH: return branch(i);
        case ShapeForm::LIST_READER:
        case ShapeForm::LIST_SETTER: {
            const ProgramTreeNode& n = node(i);
            // The reference may name the list itself or something inside it. The -1 makes under()
            // search up to the top of the forest.
            bool list = is_ref(i) && target_exists(i) &&
                        (target(i).element_id == EL_list ||
                         under(n.ref_kind == REF_GLOBAL ? 0 : 1, n.ref_index, -1, EL_list));
            if (!list) {
                report(i, true,
                       who + " names the list whose " + (n.element_id == EL_list_index ? "index" : "step") +
                           " it reads or sets by a reference to it: write @LIST [id=" +
                           std::to_string(n.element_id) + "]");
                return false;
            }
            if (s.form == ShapeForm::LIST_READER) {
                extra(i, 0, who + " takes no operands");
                return true;
            }
            // A setter is then like an element with one number operand, so a temporary shape of
            // that form is passed through this method once more.
            return shaped(i, ElementShape{ShapeForm::OPERAND, ValueType::NUMBER, {}}, want);
        }
        case ShapeForm::SPRITE_READER:
        case ShapeForm::SPRITE_SETTER: {
            bool sprite = is_ref(i) && target_exists(i) && target(i).element_id == EL_sprite;
            if (!sprite) {
                report(i, true,
                       who +
                           " names the sprite whose property it reads or sets by a reference to it: write "
                           "@SPRITE [id=" +
                           std::to_string(node(i).element_id) + "]");
                return false;
            }
            if (s.form == ShapeForm::SPRITE_READER) {
                extra(i, 0, who + " takes no operands");
                return true;
            }
            // Unlike the list setter, the operand type comes from the table row, since sprite
            // properties need not share one type.
            return shaped(i, ElementShape{ShapeForm::OPERAND, s.operand, {}}, want);
        }
        }
        // Each case above returns, so only a form without a case gets here and is taken as not
        // kept.
        return false;
    }

    void slots(int i, const ElementShape& s) {
        std::string who = head(i);
        // Just these two elements make break legal in their command slots; a command slot of
        // another element leaves the count as it is.
        bool loop = node(i).element_id == EL_while || node(i).element_id == EL_repeat;
        auto slot_spec_of = [&](int k) -> const SlotSpec* {
            for (const SlotSpec& slot_spec : s.slots)
                if (slot_spec.element == node(k).element_id) return &slot_spec;
            return nullptr;
        };
        // Filled slots are collected in a pass of their own, so that not_slot() does not suggest
        // one that is filled further down.
        std::set<int32_t> present;
        for (int k : kids(i))
            if (slot_spec_of(k) && !kids(k).empty()) present.insert(node(k).element_id);
        std::set<int32_t> seen;
        for (int k : kids(i)) {
            const SlotSpec* slot_spec = slot_spec_of(k);
            if (!slot_spec) {
                if (usable(k)) not_slot(i, k, s, present);
                continue;
            }
            // This stands before the insert into seen, so an empty slot followed by a filled one
            // of the same name is not called a repeat.
            if (kids(k).empty()) continue; // an empty slot takes its default
            std::string slot = element_name(slot_spec->element);
            if (!seen.insert(slot_spec->element).second) {
                report(k, true, slot + " is given twice: " + who + " reads only the first");
                continue;
            }
            if (slot_spec->type == ValueType::COMMAND) {
                // The bool adds 1 or 0. In a while inside a repeat the count is 2, and it falls
                // back to 1 after the inner body, so a break in the rest of the outer body is
                // still accepted.
                loops_ += loop;
                commands(k);
                loops_ -= loop;
                continue;
            }
            int v = kids(k)[0];
            if (usable(v))
                check(v, slot_spec->type,
                      Reader{slot + " reads " + noun(slot_spec->type),
                             "the compiler uses its default, " + slot_default(*slot_spec) + ", instead"});
            extra(k, 1, slot + " holds one value");
        }
    }

    // Picks the most helpful advice: a command is sent to the command slots, a value to the first
    // unfilled slot of its type. If two slots take a number and the first is filled, the second is
    // named. When neither fits, the slots are simply listed.
    void not_slot(int i, int k, const ElementShape& s, const std::set<int32_t>& present) {
        std::string who = head(i), fix;
        std::vector<std::string> bodies, all;
        for (const SlotSpec& slot_spec : s.slots) {
            all.push_back(element_name(slot_spec.element));
            if (slot_spec.type == ValueType::COMMAND) bodies.push_back(element_name(slot_spec.element));
        }
        if (command_like(k)) {
            if (!bodies.empty()) fix = "put it under a " + joined(bodies, " or ") + " line";
        } else if (auto t = head_type(k)) {
            for (const SlotSpec& slot_spec : s.slots)
                if (slot_spec.type == *t && !present.count(slot_spec.element)) {
                    fix = "write " + who + " " + element_name(slot_spec.element) + "=" + written(k);
                    break;
                }
        }
        if (fix.empty()) fix = "its slots are " + joined(all, " and ");
        report(k, true, who + " ignores " + spelled(k) + ", which is none of its slots: " + fix);
    }

    // Works in two passes, because the cases are checked against the type of the tested value, and
    // branch_value may be written after them.
    bool branch(int i) {
        std::optional<ValueType> type;
        for (int k : kids(i)) {
            if (node(k).element_id != EL_branch_value || !usable(k) || kids(k).empty()) continue;
            if (type) {
                report(k, true, "branch_value is given twice: branch tests only the first");
                continue;
            }
            int v = kids(k)[0];
            if (!usable(v)) continue;
            // When the value has no type, type stays empty, so a later branch_value can still
            // serve. If none does, the branch itself is reported below and its cases are not
            // checked.
            type = head_type(v);
            if (!type) {
                report(v, true, spelled(v) + " is " + what(v) + ", but branch_value reads a value to test");
                continue;
            }
            check(v, *type,
                  Reader{"branch_value reads " + noun(*type), "the compiler leaves the branch out"});
            extra(k, 1, "branch_value holds one value");
        }
        if (!type) {
            report(i, true,
                   "branch has no value to test: without one the compiler leaves it out; write branch VALUE");
            return false;
        }
        bool has_default = false;
        for (int k : kids(i)) {
            int32_t id = node(k).element_id;
            if (id == EL_branch_value) continue;
            if (id == EL_branch_default) {
                if (kids(k).empty()) continue;
                if (has_default)
                    report(k, true, "branch_default is given twice: branch runs only the first");
                else
                    commands(k);
                has_default = true;
            } else if (id == EL_branch_case) {
                if (usable(k)) branch_case(k, *type);
            } else if (usable(k)) {
                report(k, true,
                       "branch ignores " + spelled(k) +
                           ", which is none of its parts: branch_value, branch_case and branch_default");
            }
        }
        return true;
    }

    // A case: its case values (of the tested type) and its commands, which the compiler reads as one list.
    void branch_case(int c, ValueType type) {
        // Commands and case values share one list. This pass takes the commands, also those in
        // groups, and steps over the case values; the loop below compares the values with the
        // tested type.
        each_item(c, [&](int k) {
            if (node(k).element_id != EL_branch_case_value) check(k, ValueType::COMMAND, STATEMENT);
        });
        for (int k : kids(c)) {
            if (node(k).element_id != EL_branch_case_value || !usable(k) || kids(k).empty()) continue;
            int v = kids(k)[0];
            if (usable(v))
                check(v, type,
                      Reader{"the branch tests " + noun(type), "the compiler leaves this case value out"});
            extra(k, 1, "branch_case_value holds one value");
        }
    }
};

} // namespace

// program must be in the order of the PROGRAM nodes, since a node's index is used for both. The
// checker lives for this one call, and the sorted findings are returned as a copy.
std::vector<Diagnostic> check_shapes(const ImageModel& model, const std::vector<NodeSource>& program) {
    return Checker(model, program).run();
}

} // namespace kuvix::tools

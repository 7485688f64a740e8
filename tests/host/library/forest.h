// A tiny fixture: builds a PROGRAM forest from a nested description, compiles its root with the
// library's rows and runs the items, checking that the run ends exactly past the compiled items.
#pragma once
#include "compiler/compile.h"
#include "foundation/pools.h"
#include "graphics/tables.h"
#include "library/tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kuvix::test {

struct Node {
    int32_t id;
    std::vector<Node> children;
    int32_t text = -1;
};

inline Node el(int32_t id, std::vector<Node> children = {}) {
    return {id, std::move(children)};
}

// A number literal with one digit child per character, as the editor stores it.
inline Node num(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    Node n{EL_num, {}};
    for (const char* c = buffer; *c; ++c) {
        if (*c == '-')
            n.children.push_back(el(EL_digit_minus));
        else if (*c >= '0' && *c <= '9')
            n.children.push_back(el(EL_digit_0 + (*c - '0')));
        else if (*c == '.')
            n.children.push_back(el(EL_digit_point));
        else if (*c == 'e')
            n.children.push_back(el(EL_digit_exponent));
    }
    return n;
}

inline Node text(const std::string& s) {
    Node n{EL_text_const, {}};
    n.text = text_pool.push(text_from_chars(s.data(), static_cast<ptrdiff_t>(s.size())));
    return n;
}

inline Node slot(int32_t slot_element, Node child) {
    return {slot_element, {std::move(child)}};
}

// Probes: they pass their operand through and count how often they ran.
constexpr int32_t PROBE_NUMBER = 1010;
constexpr int32_t PROBE_TRUTH = 1011;
constexpr int32_t PROBE_TEXT = 1012;
inline int probe_runs = 0;
inline double probe_number(const ExecItem* self) {
    ++probe_runs;
    return Operands(self).number();
}
inline uint8_t probe_truth(const ExecItem* self) {
    ++probe_runs;
    return Operands(self).truth();
}
inline void probe_text(const ExecItem* self, TextString* out) {
    ++probe_runs;
    Operands(self).text(out);
}

// The items' sizes describe a tree: every sub-tree lies inside the sub-tree of each item that spans its
// start, and the first item spans them all.
inline bool exec_sizes_nest() {
    if (exec_count == 0 || exec_buffer[0].size != exec_count) return false;
    for (int32_t i = 0; i < exec_count; ++i) {
        int32_t end = i + exec_buffer[i].size;
        if (exec_buffer[i].size < 1 || end > exec_count) return false;
        for (int32_t j = i + 1; j < end; ++j)
            if (j + exec_buffer[j].size > end) return false;
    }
    return true;
}
inline const ElementRow PROBE_ROWS[] = {
    operand<probe_number>(PROBE_NUMBER, ValueType::NUMBER),
    operand<probe_truth>(PROBE_TRUTH, ValueType::TRUTH),
    operand<probe_text>(PROBE_TEXT, ValueType::TEXT),
};
inline Node probe(int32_t kind, Node operand) {
    return {kind, {std::move(operand)}};
}

class Forest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        clear_element_registry();
        for (const ElementTable* t :
             {&ARITHMETIC_ELEMENTS, &MATH_ELEMENTS, &RANDOM_ELEMENTS, &BIT_ELEMENTS, &LOGIC_ELEMENTS,
              &COMPARISON_ELEMENTS, &DATE_TIME_ELEMENTS, &TEXT_ELEMENTS, &COLOR_ELEMENTS})
            register_elements(*t);
        static const ElementTable probes = element_table(PROBE_ROWS);
        register_elements(probes);
        start_number_library(12345);
    }
    void TearDown() override {
        exec_truncate(0);
        text_pool.clear();
    }

    // Compiles root as type; false when the compiler drops it.
    bool compile(ValueType type, const Node& root) {
        nodes_.clear();
        info_.clear();
        flatten(root, -1, false);
        g_tree.program = {nodes_.data(), static_cast<int32_t>(nodes_.size()), info_.data()};
        exec_truncate(0);
        probe_runs = 0;
        return compile_value(type, 0);
    }

    // Runs the compiled items from the first one, whose sub-tree must be all of them.
    double number(const Node& root) {
        if (!compile(ValueType::NUMBER, root)) {
            ADD_FAILURE() << "not compiled";
            return -12345.678;
        }
        EXPECT_TRUE(exec_sizes_nest());
        double v = run_number(exec_buffer);
        return v;
    }
    bool truth(const Node& root) {
        if (!compile(ValueType::TRUTH, root)) {
            ADD_FAILURE() << "not compiled";
            return false;
        }
        EXPECT_TRUE(exec_sizes_nest());
        return run_truth(exec_buffer);
    }
    std::string text_of(const Node& root) {
        if (!compile(ValueType::TEXT, root)) {
            ADD_FAILURE() << "not compiled";
            return "<not compiled>";
        }
        TextString out;
        EXPECT_TRUE(exec_sizes_nest());
        exec_buffer[0].fn.text(exec_buffer, &out);
        return std::string(out.chars(), static_cast<size_t>(out.length()));
    }

  private:
    int32_t flatten(const Node& n, int32_t parent, bool sibling) {
        int32_t index = static_cast<int32_t>(nodes_.size());
        ProgramTreeNode node{};
        node.flags = (n.children.empty() ? 0 : NODE_HAS_CHILDREN) | (sibling ? NODE_HAS_SIBLING : 0);
        node.ref_kind = REF_ELEMENT;
        node.data_section = -1;
        node.data_index = -1;
        node.icon_index = -1;
        node.text_index = n.text;
        node.element_id = n.id;
        nodes_.push_back(node);
        info_.push_back({parent, 1, -1, -1, -1, -1, -1});
        for (size_t i = 0; i < n.children.size(); ++i)
            flatten(n.children[i], index, i + 1 < n.children.size());
        info_[index].subtree_size = static_cast<int32_t>(nodes_.size()) - index;
        return index;
    }
    std::vector<ProgramTreeNode> nodes_;
    std::vector<NodeInfo> info_;
};

} // namespace kuvix::test

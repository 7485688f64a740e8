// Logic and comparison elements: results, short-circuits and chains that stop and jump past the rest.
#include "forest.h"

namespace kuvix::test {
namespace {

using Logic = Forest;

Node t() {
    return el(EL_true);
}
Node f() {
    return el(EL_false);
}
// Wraps a truth operand so that its evaluation shows up in probe_runs.
Node pt(Node n) {
    return probe(PROBE_TRUTH, std::move(n));
}
Node pn(double v) {
    return probe(PROBE_NUMBER, num(v));
}

// Xor is the parity of its operands: three true ones give true, two give false. With a single
// operand, and, or and xor return that operand.
TEST_F(Logic, Operators) {
    struct Case {
        Node tree;
        bool expected;
    } cases[] = {
        {el(EL_not, {t()}), false},          {el(EL_not, {f()}), true},
        {el(EL_and, {t()}), true},           {el(EL_and, {f()}), false},
        {el(EL_and, {t(), t(), t()}), true}, {el(EL_and, {t(), f(), t()}), false},
        {el(EL_or, {f(), f()}), false},      {el(EL_or, {f(), t()}), true},
        {el(EL_xor, {t(), t(), t()}), true}, {el(EL_xor, {t(), t()}), false},
        {el(EL_xor, {f()}), false},          {el(EL_xor, {f(), t(), f()}), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(truth(cases[i].tree), cases[i].expected) << "case " << i;
}

// Checks the number of operands evaluated as well as the result, since an operator that ran all
// its operands could still return the right value. In the last case the inner or stops after one
// probe, the outer and goes on to its second operand, and the inner and stops at its first: three
// runs in total.
TEST_F(Logic, ShortCircuitSkipsTheRemainingOperands) {
    struct Case {
        Node tree;
        bool expected;
        int runs;
    } cases[] = {
        {el(EL_and, {pt(f()), pt(t()), pt(t())}), false, 1},
        {el(EL_and, {pt(t()), pt(f()), pt(t())}), false, 2},
        {el(EL_and, {pt(t()), pt(t()), pt(f())}), false, 3},
        {el(EL_or, {pt(t()), pt(f())}), true, 1},
        {el(EL_or, {pt(f()), pt(f()), pt(t())}), true, 3},
        {el(EL_xor, {pt(t()), pt(t()), pt(t())}), true, 3},
        // A nested operator that stops early still leaves the outer one at its next operand.
        {el(EL_and, {el(EL_or, {pt(t()), pt(f())}), pt(t()), el(EL_and, {pt(f()), pt(t())})}), false, 3},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(truth(cases[i].tree), cases[i].expected) << "case " << i;
        // Has to follow the truth() call, which resets the counter when it compiles and then runs
        // the tree.
        EXPECT_EQ(probe_runs, cases[i].runs) << "case " << i;
    }
}

// A single operand is compared with 0, so {5} asks 5 >= 0. Longer lists compare neighbours and
// stop at the first pair that fails: {1, 2, 3, 0, 9} with less fails at 3 < 0, after four
// operands. Not-equal looks at neighbours too, so {2, 3, 2} is true although its ends are equal.
TEST_F(Logic, NumberComparisons) {
    struct Case {
        int32_t op;
        std::vector<double> operands;
        bool expected;
        int runs; // operands evaluated
    } cases[] = {
        {EL_greater_equal, {5}, true, 1},
        {EL_greater_equal, {-0.5}, false, 1},
        {EL_equal, {0}, true, 1},
        {EL_not_equal, {0}, false, 1},
        {EL_less, {-1}, true, 1},
        {EL_greater, {0}, false, 1},
        {EL_less_equal, {0}, true, 1},
        {EL_less, {1, 2, 2}, false, 3},
        {EL_less_equal, {1, 2, 2}, true, 3},
        {EL_greater, {3, 2, 1}, true, 3},
        {EL_greater, {3, 3, 1}, false, 2},
        {EL_equal, {1, 1, 1}, true, 3},
        {EL_equal, {1, 2, 1}, false, 2},
        {EL_equal, {2, 2, 3, 9, 9}, false, 3},
        {EL_not_equal, {2, 3, 2}, true, 3},
        {EL_not_equal, {2, 2, 3}, false, 2},
        {EL_greater_equal, {3, 3, 2}, true, 3},
        {EL_less, {1, 2, 3, 0, 9}, false, 4},
    };
    for (const Case& c : cases) {
        std::vector<Node> operands;
        // Each operand gets its own probe, which makes runs the number of operands read before the
        // chain ended.
        for (double v : c.operands) operands.push_back(pn(v));
        EXPECT_EQ(truth(el(c.op, operands)), c.expected) << element_name(c.op) << " " << c.operands.size();
        EXPECT_EQ(probe_runs, c.runs) << element_name(c.op) << " " << c.operands.size();
    }
}

// The square root of -1 supplies the NaN. Equality fails even between two of them, so not-equal is
// the one comparison here that holds.
TEST_F(Logic, NotANumberIsNeverInOrder) {
    Node nan = el(EL_sqrt, {num(-1)});
    EXPECT_FALSE(truth(el(EL_equal, {nan, nan})));
    EXPECT_TRUE(truth(el(EL_not_equal, {nan, nan})));
    EXPECT_FALSE(truth(el(EL_less_equal, {num(1), nan})));
}

// Text chains stop like the number chains: "a", "b", "a" ends after two operands, because the
// first pair already differs. Equality minds case, and of two texts with the same beginning the
// longer one is greater, as "ab" is to "a".
TEST_F(Logic, TextComparisons) {
    struct Case {
        int32_t op;
        std::vector<std::string> operands;
        bool expected;
        int runs;
    } cases[] = {
        {EL_text_equal, {"abc", "abc"}, true, 2},
        {EL_text_equal, {"abc", "ABC"}, false, 2},
        {EL_text_equal, {""}, true, 1},
        {EL_text_equal, {"x"}, false, 1},
        {EL_text_equal, {"a", "b", "a"}, false, 2},
        {EL_text_equal, {"ab", "ab", "ab"}, true, 3},
        {EL_text_equal, {"ab", "abc"}, false, 2},
        {EL_text_greater, {"b", "a"}, true, 2},
        {EL_text_greater, {"a", "a"}, false, 2},
        {EL_text_greater, {"x"}, true, 1},
        {EL_text_greater, {""}, false, 1},
        {EL_text_greater, {"c", "b", "a"}, true, 3},
        {EL_text_greater, {"c", "d", "a"}, false, 2},
        {EL_text_greater, {"ab", "a", ""}, true, 3},
    };
    for (const Case& c : cases) {
        std::vector<Node> operands;
        for (const std::string& s : c.operands) operands.push_back(probe(PROBE_TEXT, text(s)));
        EXPECT_EQ(truth(el(c.op, operands)), c.expected) << element_name(c.op) << " " << c.operands[0];
        EXPECT_EQ(probe_runs, c.runs) << element_name(c.op) << " " << c.operands[0];
    }
}

// Icons handed out by a test item: param 0 the empty icon, 1 and 2 two records with the same content.
IconRecord icon_a{RECORD_PERMANENT};
IconRecord icon_b{RECORD_PERMANENT};
// Stands in for a compiled icon operand. It counts its runs in probe_runs as the probes do, and
// its param chooses the handle.
KUVIX_EXEC void give_icon(const ExecItem* self, IconHandle* out) {
    ++probe_runs;
    int32_t k = self->param;
    *out = k == 0 ? IconHandle() : IconHandle::share(k == 1 ? &icon_a : &icon_b);
}

// [header n-1] followed by one give_icon item per operand.
bool icons_equal(std::initializer_list<int32_t> operands) {
    // These items are appended by hand and do not pass through Forest::compile, so the buffer and
    // the counter must be reset here.
    exec_truncate(0);
    probe_runs = 0;
    const ElementRow* row = find_element(ValueType::TRUTH, EL_icon_equal);
    // The header's param is the number of operands after the first: {1, 1, 1} gives 2. A lone
    // operand takes the row's separate single function, with param 0.
    int32_t header =
        exec_append(operands.size() == 1 ? row->single : row->fn, static_cast<int32_t>(operands.size()) - 1);
    for (int32_t k : operands) exec_append(give_icon, k);
    // The header is closed once its operands stand behind it, as they belong to its sub-tree.
    exec_close(header);
    return run_truth(exec_buffer + header);
}

// Two handles are equal when they share one record or are both empty. A single operand is compared
// with the empty icon, so {0} is true and {1} is false.
TEST_F(Logic, ObjectsCompareByIdentity) {
    EXPECT_TRUE(icons_equal({0}));
    EXPECT_FALSE(icons_equal({1}));
    EXPECT_TRUE(icons_equal({1, 1, 1}));
    EXPECT_FALSE(icons_equal({1, 2})); // same content, separate records
    EXPECT_FALSE(icons_equal({1, 0, 1, 1}));
    // Refers to the call just before it: record 1 against the empty icon already fails, and the
    // last two operands are not run.
    EXPECT_EQ(probe_runs, 2);
    EXPECT_TRUE(icons_equal({0, 0}));
}

} // namespace
} // namespace kuvix::test

// The three forests: node information, lists, frame offsets of locals and sprite data.
#include <cmath>

#include "foundation/integers.h"
#include "foundation/memory.h"
#include "foundation/number_text.h"
#include "foundation/pools.h"
#include "image/load_internal.h"
#include "image/value_types.h"
#include "image/vocabulary.h"

namespace kuvix {

namespace {

// Round to nearest, ties to even, saturated to 32 bits; NaN gives 0.
int32_t to_integer(double v) {
    if (std::isnan(v)) return 0;
    v = round_even(v);
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t list_size_of(double v) {
    if (!(v >= 1)) return 1; // below 1 or not a number
    if (v > 2147483647.0) v = 2147483647.0;
    double size = std::trunc(v + 0.5);
    return size > LIST_SIZE_LIMIT ? LIST_SIZE_LIMIT : static_cast<int32_t>(size);
}

// Rounded half away from zero, then into 0 .. size - 1.
int32_t list_start_index(double v, int32_t size) {
    if (std::isnan(v)) return 0;
    double m = std::fmod(std::round(v), double(size));
    if (m < 0) m += size;
    int32_t index = std::isfinite(m) ? static_cast<int32_t>(m) : 0;
    return index >= size ? 0 : index;
}

// Appends n copies of item from to the section's pool; the first new index.
int32_t replicate(int32_t section, int32_t from, int32_t n) {
    ValueType type = section_value_type(section);
    if (type == ValueType::COMMAND) return from;
    return with_pool(type, [&](auto& pool) { return pool.push_copies(from, n); });
}

int64_t element_size(int32_t section) {
    return with_value_type(section_value_type(section), [](auto* v) -> int64_t { return sizeof *v; });
}

} // namespace

ProgramTreeNode forest_node(const Forest& forest, int32_t i) {
    ProgramTreeNode node;
    std::memcpy(&node, reinterpret_cast<const uint8_t*>(forest.nodes) + size_t(i) * sizeof node, sizeof node);
    return node;
}

int32_t node_value_section(const ProgramTreeNode& node) {
    return value_type_row(variable_type(node.element_id)).section;
}

double evaluate_number_literal(const Forest& forest, int32_t node) {
    if (!forest.contains(node)) return 0.0;
    TextString text;
    int32_t end = node + forest.info[node].subtree_size;
    for (int32_t j = node; j < end;) {
        ProgramTreeNode n = forest_node(forest, j);
        if (node_is_off(n)) {
            j += forest.info[j].subtree_size;
            continue;
        }
        int32_t e = n.element_id;
        if (e == EL_digit_minus)
            text.append('-');
        else if (e >= EL_digit_0 && e <= EL_digit_9)
            text.append(static_cast<char>('0' + (e - EL_digit_0)));
        else if (e == EL_digit_point)
            text.append('.');
        else if (e == EL_digit_exponent)
            text.append('E');
        ++j;
    }
    if (text.empty()) text = text_pool.get(forest_node(forest, node).text_index);
    if (text.length() == 1 && text.at(0) == '-') return -1.0;
    return text_to_number(text.chars());
}

namespace load {

bool forest_attach(Forest& forest, const SectionView& s) {
    if (uint64_t(s.count) * sizeof(ProgramTreeNode) > s.size) return false;
    forest.count = static_cast<int32_t>(s.count); // at most size / 32
    // The compiler reads nodes in place; sections are packed without alignment, so a forest that does
    // not start on a 4-byte boundary is read from an aligned copy instead.
    if (reinterpret_cast<uintptr_t>(s.data) % alignof(ProgramTreeNode) == 0) {
        forest.nodes = static_cast<const ProgramTreeNode*>(static_cast<const void*>(s.data));
    } else {
        size_t bytes = size_t(forest.count) * sizeof(ProgramTreeNode);
        void* copy = memory_alloc(static_cast<ptrdiff_t>(bytes));
        if (bytes != 0) std::memcpy(copy, s.data, bytes);
        forest.nodes = static_cast<const ProgramTreeNode*>(copy);
        forest.owned_nodes = copy;
    }
    forest.info = static_cast<NodeInfo*>(memory_alloc(ptrdiff_t(forest.count) * ptrdiff_t(sizeof(NodeInfo))));
    return true;
}

bool check_node_references(const ProgramTree& tree) {
    for (const Forest* f : {&tree.global, &tree.local, &tree.program}) {
        for (int32_t i = 0; i < f->count; ++i) {
            ProgramTreeNode n = forest_node(*f, i);
            if (n.ref_kind == REF_GLOBAL && !tree.global.contains(n.ref_index)) return false;
            if (n.ref_kind == REF_LOCAL && !tree.local.contains(n.ref_index)) return false;
            // Function declarations name their definitions; bodies (section 4) are checked by the compiler.
            if (n.data_section == SECTION_LOCAL && !tree.local.contains(n.data_index)) return false;
        }
    }
    return true;
}

bool build_node_info(Forest& forest, const int32_t* value_counts) {
    IntArray open;
    for (int32_t i = 0; i < forest.count; ++i) {
        if (open.count >= TREE_DEPTH_LIMIT) { // this node would be a level deeper than the limit
            open.clear();
            return false;
        }
        ProgramTreeNode n = forest_node(forest, i);
        // Variables are checked against their type's pool, other nodes with a value section against it.
        int32_t section = node_value_section(n);
        if (section < 0 && n.data_section >= SECTION_REAL && n.data_section <= SECTION_MUSIC)
            section = n.data_section;
        int32_t pool_index = n.data_index;
        if (section >= 0 && (n.data_index < 0 || n.data_index >= value_counts[section])) pool_index = -1;
        forest.info[i] = {open.count > 0 ? open.items[open.count - 1] : -1, 1, pool_index, -1, -1, -1, -1};
        if (n.flags & NODE_HAS_CHILDREN) {
            open.push(i);
            continue;
        }
        // A leaf closes every open node whose last descendant it is.
        uint32_t flags = n.flags;
        while (!(flags & NODE_HAS_SIBLING) && open.count > 0) {
            int32_t closed = open.items[--open.count];
            forest.info[closed].subtree_size = i - closed + 1;
            flags = forest_node(forest, closed).flags;
        }
    }
    // Children announced past the last node: the subtrees end with the forest.
    while (open.count > 0) {
        int32_t closed = open.items[--open.count];
        forest.info[closed].subtree_size = forest.count - closed;
    }
    open.clear();
    return true;
}

bool create_lists(Forest& forest, bool replicate_items, Budget& budget) {
    for (int32_t i = 0; i < forest.count; ++i) {
        ProgramTreeNode list = forest_node(forest, i);
        if (list.element_id != EL_list || node_is_off(list) || forest.info[i].list_index != -1) continue;
        int32_t index = list_pool.push(LIST_DESCRIPTOR_DEFAULT);
        forest.info[i].list_index = index;
        int32_t end = i + forest.info[i].subtree_size;
        int32_t size = 1;
        for (int32_t j = i + 1; j < end; ++j) {
            ProgramTreeNode n = forest_node(forest, j);
            if (n.element_id == EL_list_size && !node_is_off(n)) {
                size = list_size_of(evaluate_number_literal(forest, j));
                break;
            }
        }
        list_pool[index].size = size;
        for (int32_t j = i + 1; j < end; ++j) {
            ProgramTreeNode n = forest_node(forest, j);
            NodeInfo& info = forest.info[j];
            info.list_index = index;
            int32_t section = node_value_section(n);
            if (replicate_items && size >= 2 && section >= 0 && info.pool_index >= 0) {
                if (!budget.take(size, element_size(section))) return false;
                info.pool_index = replicate(section, info.pool_index, size);
            }
            if (n.element_id == EL_list_index)
                list_pool[index].index = list_start_index(number_pool.get(info.pool_index), size);
            else if (n.element_id == EL_list_auto)
                list_pool[index].step = to_integer(number_pool.get(info.pool_index));
        }
    }
    return true;
}

bool compute_frame_offsets(Forest& forest) {
    IntArray numbers; // list numbers of the current function's nodes
    for (int32_t root = 0; root < forest.count; root += forest.info[root].subtree_size) {
        int32_t end = root + forest.info[root].subtree_size;
        numbers.reserve(end - root);
        int64_t totals[SECTION_COUNT] = {};
        int32_t lists = 0;
        for (int32_t j = end - 1; j >= root; --j) {
            ProgramTreeNode n = forest_node(forest, j);
            NodeInfo& info = forest.info[j];
            numbers.items[j - root] = n.element_id == EL_list ? ++lists : 0;
            int32_t section = node_value_section(n);
            if (section < 0 || info.pool_index < 0) continue;
            totals[section] += info.list_index != -1 ? list_pool.get(info.list_index).size : 1;
            if (totals[section] > g_load_item_limit) {
                numbers.clear();
                return false;
            }
            info.frame_offset = static_cast<int32_t>(totals[section]);
        }
        // Forwards: a node takes the number of its innermost enclosing list (its own, for a list), which
        // is what giving each list's subtree its number in node order leaves behind.
        for (int32_t j = root; j < end; ++j) {
            int32_t number = numbers.items[j - root];
            int32_t parent = forest.info[j].parent;
            forest.info[j].list_frame_offset = number != 0      ? number
                                               : parent >= root ? forest.info[parent].list_frame_offset
                                                                : -1;
        }
    }
    numbers.clear();
    return true;
}

void propagate_sprite_data(Forest& forest) {
    // Sprites take their subtrees in node order, so a nested sprite has already taken the outer sprite's
    // data when it hands it on: every node below a sprite ends with its outermost sprite's data.
    IntArray source; // per node: the outermost sprite above it, -1 if none
    source.reserve(forest.count);
    for (int32_t j = 0; j < forest.count; ++j) {
        int32_t parent = forest.info[j].parent;
        int32_t from = -1;
        if (parent >= 0)
            from = source.items[parent] >= 0                             ? source.items[parent]
                   : forest_node(forest, parent).element_id == EL_sprite ? parent
                                                                         : -1;
        source.items[j] = from;
        if (from < 0) continue;
        const NodeInfo& sprite = forest.info[from];
        NodeInfo& info = forest.info[j];
        info.pool_index = sprite.pool_index;
        info.list_index = sprite.list_index;
        info.frame_offset = sprite.frame_offset;
        info.list_frame_offset = sprite.list_frame_offset;
    }
    source.clear();
}

} // namespace load

} // namespace kuvix

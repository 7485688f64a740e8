// The three forests of the program image as the compiler reads them: the nodes (in the image) and the
// NodeInfo the loader computed for each.
#pragma once
#include <cstdint>

#include "image/program_image.h"

namespace kuvix {

struct NodeInfo {
    int32_t parent;            // -1 for a top-level node
    int32_t subtree_size;      // nodes in the subtree, the node itself included
    int32_t pool_index;        // index of the node's value in its pool
    int32_t list_index;        // ListPool index of the node's list, -1 if none
    int32_t frame_offset;      // LOCAL: position from the top of the type's pool, -1 if none
    int32_t list_frame_offset; // LOCAL: position of the list's descriptor from the top of ListPool
    int32_t code_start;        // PROGRAM: exec-buffer index of the function body, -1 if none
};

struct Forest {
    const ProgramTreeNode* nodes = nullptr;
    int32_t count = 0;
    NodeInfo* info = nullptr;

    bool contains(int32_t node) const { return static_cast<uint32_t>(node) < static_cast<uint32_t>(count); }
    bool has_children(int32_t node) const { return (nodes[node].flags & NODE_HAS_CHILDREN) != 0; }
    bool has_sibling(int32_t node) const { return (nodes[node].flags & NODE_HAS_SIBLING) != 0; }
    int32_t next_sibling(int32_t node) const { return node + info[node].subtree_size; }
};

struct ProgramTree {
    Forest global;  // GLOBAL: variables, lists, function declarations
    Forest local;   // LOCAL: one subtree per function (parameters, results, locals)
    Forest program; // PROGRAM: one subtree per function (its commands)
    int32_t texts_before_lists = 0; // TextPool count before the global lists were replicated
    int32_t texts_after_lists = 0;
};

extern ProgramTree g_tree;

} // namespace kuvix

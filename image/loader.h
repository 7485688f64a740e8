// Loading the program image into the value pools, and the three forests the compiler reads.
//
// The image comes from outside the run-time, so the loader does not trust it. Its rules:
// - refused (LoadResult::BAD_IMAGE, start-up ends with exit code 251): anything that would make a
//   reader run past the image or its sections, or that the compiler would follow as a node index:
//     the header size or the section sizes running past the image end;
//     items of a section (counts, length words, map and sprite sizes) running past the section's data;
//     a reference node (kinds 2 and 3) naming a node outside GLOBAL / LOCAL;
//     a function declaration (data section 3) naming a node outside LOCAL (a body index, data
//     section 4, is checked where calls are compiled);
//     a load that would create more than g_load_item_limit items not backed by image bytes (replicated
//     global list items, cells of maps stored with a zero dimension, texts without a language block)
//     or a function frame holding more than g_load_item_limit items of one type.
//   The forests and every value section are checked before any pool is filled, so that a refusal
//   costs no more than reading the image's counts and sizes.
// - clamped or dropped (the image still loads):
//     a variable's data index outside its type's items (other nodes: outside their data section's
//     items) gives pool index -1: not a variable, not a local; the compiler drops what reads it;
//     a map cell's icon index outside the icons gives the empty icon;
//     picture and sprite picture sizes outside 1..32768 are brought into it;
//     standing phases outside 0..phases are brought into it;
//     a sound's format-block length beyond its data is lowered to the data size;
//     a forest whose last nodes leave subtrees open closes them at the forest end.
// Node text and icon indices are not checked: every reader goes through the pools' bounded get().
#pragma once

#include <cstdint>

#include "foundation/text.h"
#include "image/program_image.h"

namespace kuvix {

struct NodeInfo {
    int32_t parent;            // -1 for a top-level node
    int32_t subtree_size;      // nodes in the subtree, the node itself included
    int32_t pool_index;        // index of the node's value in its pool; -1 if none
    int32_t list_index;        // ListPool index of the node's list, -1 if none
    int32_t frame_offset;      // LOCAL: position from the top of the type's pool, -1 if none
    int32_t list_frame_offset; // LOCAL: position of the list's descriptor from the top of ListPool
    int32_t code_start;        // PROGRAM: exec-buffer index of the function body, -1 if none
};
static_assert(sizeof(NodeInfo) == 28);

struct Forest {
    // In the image when aligned there, else an aligned copy.
    const ProgramTreeNode* nodes = nullptr;
    int32_t count = 0;
    NodeInfo* info = nullptr;
    void* owned_nodes = nullptr; // the aligned copy of the nodes, when the image's were not aligned

    bool contains(int32_t node) const { return static_cast<uint32_t>(node) < static_cast<uint32_t>(count); }
    bool has_children(int32_t node) const { return (nodes[node].flags & NODE_HAS_CHILDREN) != 0; }
    bool has_sibling(int32_t node) const { return (nodes[node].flags & NODE_HAS_SIBLING) != 0; }
    int32_t next_sibling(int32_t node) const { return node + info[node].subtree_size; }
};

struct ProgramTree {
    Forest global;                  // GLOBAL: variables, lists, function declarations
    Forest local;                   // LOCAL: one subtree per function (parameters, results, locals)
    Forest program;                 // PROGRAM: one subtree per function (its commands)
    int32_t texts_before_lists = 0; // TextPool count before the global lists were replicated
    int32_t texts_after_lists = 0;
};

extern ProgramTree g_tree;

enum class LoadResult { OK, BAD_IMAGE };

// Items a load may create beyond what the image stores, and the largest frame of one type; with them
// at most 16 bytes an item on average.
constexpr int64_t LOAD_ITEM_LIMIT = int64_t(1) << 24;
// The limit in force: LOAD_ITEM_LIMIT unless the fuzzers lower it, which keeps every check and refusal
// while each load stays small (a load of millions of items takes seconds with their instrumentation).
extern int64_t g_load_item_limit;
// The deepest nesting of a forest: the compiler and the running program recurse once per level, and
// no editor-made program comes near it.
constexpr int32_t TREE_DEPTH_LIMIT = 1000;
// The largest list.
constexpr int32_t LIST_SIZE_LIMIT = 1048576;

// Fills the pools and g_tree from the image (checked again here: size, magic, structure). Once, at
// start-up, after choose_language. BAD_IMAGE leaves the pools partly filled: start-up ends then.
LoadResult load_program_image(const ProgramImage& image = g_image);

// Re-reading the texts (the language command): text_reading_start() puts every language row back at its
// block's first text and the text number at 0; read_text() gives the next text in the current language
// (current row, fallback row, English row, the first row with a text, else empty), stamped with its
// text number. Beyond the last text it gives empty texts.
void text_reading_start();
TextString read_text();
// Texts per language block (the TEXT item count).
int32_t program_text_count();

// The number a literal writes: the digit elements of its subtree in node order (10 "-", 17..26 digits,
// 27 ".", 28 "E"; switched-off nodes and their subtrees skipped), else the node's own text; "-" alone
// is -1. The forest's NodeInfo must be built. Used for num literals and list sizes.
double evaluate_number_literal(const Forest& forest, int32_t node);

// The pool of a variable node, by its element id (43 number, 63 truth value, 51 text, 44 and 0 icon,
// 48 map, 246 picture, 49 sprite, 45 sound, 46 music) as a section number (REAL .. MUSIC), else -1. The
// variables with a pool index (not -1) are the ones replicated in global lists and the locals that the
// frame offsets count.
int32_t node_value_section(const ProgramTreeNode& node);

// Reads node i of a forest without assuming alignment.
ProgramTreeNode forest_node(const Forest& forest, int32_t i);

// Frees what the last load allocated outside the pools: the node information and the records pointing
// into the image that no holder keeps any more. For tests and fuzzing, which load many images in one
// process; call after pools_clear() and only when no image record has been unpacked.
void loader_release();

// Map records in one block with their cells; every cell icon item 0 of IconPool, value 0.
struct MapRecord;
MapRecord* map_record_new(int32_t width, int32_t height);
// Releases the cells' icons and frees the block (RecordKind<MapRecord>::free).
void map_record_free(MapRecord* map);

} // namespace kuvix

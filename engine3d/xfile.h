// The .X mesh reader: text and binary encodings parsed into a flat list of items (file order, each with
// its brace depth), and the scene objects built from them. Outside input is bounded here: counts by the
// input that remains, brace depth by X_DEPTH_LIMIT, reference copies by a budget tied to the input size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/scene.h"
#include "foundation/text.h"

namespace kuvix {

// Item types: the index of the template name.
enum XType : int32_t {
    X_HEADER,
    X_VECTOR,
    X_COORDS2D,
    X_QUATERNION,
    X_MATRIX4X4,
    X_COLOR_RGBA,
    X_COLOR_RGB,
    X_INDEXED_COLOR,
    X_BOOLEAN,
    X_BOOLEAN2D,
    X_MATERIAL,
    X_TEXTURE_FILENAME,
    X_MESH_FACE,
    X_MESH_FACE_WRAPS,
    X_MESH_TEXTURE_COORDS,
    X_MESH_NORMALS,
    X_MESH_VERTEX_COLORS,
    X_MESH_MATERIAL_LIST,
    X_MESH,
    X_FRAME_TRANSFORM_MATRIX,
    X_FRAME,
    X_FLOAT_KEYS,
    X_TIMED_FLOAT_KEYS,
    X_ANIMATION_KEY,
    X_ANIMATION_OPTIONS,
    X_ANIMATION,
    X_ANIMATION_SET,
    X_PATCH,
    X_PATCH_MESH,
    X_VERTEX_DUPLICATION_INDICES,
    X_XSKIN_MESH_HEADER,
    X_SKIN_WEIGHTS,
    X_TEMPLATE,
    X_TYPE_COUNT
};

constexpr int32_t X_COUNT_LIMIT = 16777216;
constexpr int32_t X_DEPTH_LIMIT = 128;
constexpr int32_t X_NAME_LIMIT = 2048;

struct XItem {
    int32_t type = 0;
    int32_t depth = 0;
    std::string name;
    // Fixed values: header (3), vector (3), coordinates (2), quaternion (4), matrix (16), colours (4),
    // indexed colour (index in ints, colour here), booleans (in ints).
    float values[16] = {};
    Material material{};
    std::string text;             // texture file name
    std::vector<float> floats;    // vertices, normals (3 each), texture coordinates (2), vertex colours (4)
    std::vector<int32_t> ints;    // face lists, material indices, vertex colour indices, booleans
    std::vector<int32_t> indices; // triangulated mesh faces
    // Mesh: triangles per face. MeshNormals: each face's first index in ints, its size in face_sizes.
    std::vector<int32_t> face_triangles;
    std::vector<int32_t> face_sizes;
    int32_t count = 0; // MeshMaterialList: materials
};

struct XParse {
    std::vector<XItem> items;
    bool binary = false;
    int32_t float_size = 4;
};

// Parses the whole input (never fails: what cannot be read is missing).
XParse parse_x(const uint8_t* bytes, int64_t length);
// For every item the index just past its subtree.
std::vector<size_t> x_subtree_ends(const std::vector<XItem>& items);

// A new object (the current object) built from the input; the directory is prefixed to texture names
// without a backslash. Inputs of 10 bytes or fewer give an empty object and set the file error flag.
int32_t load_x_mesh(const uint8_t* bytes, int64_t length, const TextString& directory);
// The file at path, read whole through the read channel; its directory prefixes texture names.
int32_t load_x_file(const TextString& path);

// Reads the picture a texture names (through the read channel); the empty picture when there is none.
// Tests and fuzz targets may point it elsewhere.
extern PictureHandle (*g_x_texture_reader)(const TextString& path);

// The frame transform as translation, scale and X, Y, Z angles (rotation order 0), stored on the object.
void decompose_matrix(int32_t index, const float m[16]);

} // namespace kuvix

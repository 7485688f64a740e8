// The .X reader: text and binary tokens, skipping what it does not know, references, limits, and the
// objects built from frames and meshes.
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "devices/files/file_channels.h"
#include "engine3d/xfile.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"
#include "tests/host/engine3d/scene_fixture.h"

namespace kuvix {
namespace {

// Drives the reader at three depths: parse_x for the raw items, load_x_mesh for scene objects made
// from a buffer, and load_x_file for the path that goes through the file channels. Text input is
// put together from the string helpers below, binary input token by token with Binary, and larger
// samples come from the fixture directory. Results are read back through object_at, children_of
// and the global scene, with g_files.error as the sign of failure. SetUp swaps the global texture
// reader for one that only records paths, so a test that wants real pictures has to put the
// original reader back first.
constexpr double PI = 3.14159265358979323846;

std::vector<std::string> g_texture_paths;
// Captured during static initialisation, before any SetUp installs recording_reader, so the
// original reader can still be reached later.
PictureHandle (*const CHANNEL_READER)(const TextString&) = g_x_texture_reader;

// Stands in for picture loading: it notes the requested path and returns a dummy record. Because
// the record comes from plain new, the free hook is switched to a matching delete before the
// handle adopts it.
PictureHandle recording_reader(const TextString& path) {
    g_texture_paths.emplace_back(path.chars(), size_t(path.length()));
    RecordKind<PictureRecord>::free = [](PictureRecord* p) { delete p; };
    return PictureHandle::adopt(new PictureRecord{1});
}

class XFileTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Must be saved before a load, since recording_reader overwrites this hook; TearDown puts
        // the saved value back.
        saved_free_ = RecordKind<PictureRecord>::free;
        g_x_texture_reader = recording_reader;
        g_texture_paths.clear();
        g_files.error = false;
    }
    void TearDown() override {
        // The base teardown comes first, while the delete-based hook is still in place, so a dummy
        // picture released there is freed the way it was allocated.
        SceneTest::TearDown();
        RecordKind<PictureRecord>::free = saved_free_;
    }
    void (*saved_free_)(PictureRecord*) = nullptr;
};

// Passes the length explicitly, so binary input with zero bytes inside arrives whole. An empty
// directory means texture names get no prefix.
int32_t load(const std::string& text, const char* directory = "") {
    return load_x_mesh(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()),
                       text_from_chars(directory));
}

// Opened in binary mode so that the bytes reach the reader unchanged. A fixture that cannot be
// opened gives an empty string, which then shows up as a failed load rather than here.
std::string read_fixture(const char* name) {
    std::ifstream in(std::string(KUVIX_X_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Has no header, so it can be used alone, put after a header or nested in a frame. The numbers are
// the vertex count, three positions, the face count, then one face given as its corner count and
// indices.
const char* const TRIANGLE = "Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }";
const char* const TRIANGLE_WITH_TEXTURE =
    "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;;"
    " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"wood.bmp\"; } } } }";

// A frame with an optional translation matrix and a mesh of one triangle at x offset.
std::string frame(const char* name, bool matrix, float x) {
    // The offset x goes into the vertices in both cases; with a matrix it is also the translation.
    // So frame("B", true, 10) has its first vertex at local x 10 and an object translation of 10.
    std::ostringstream s;
    s << "Frame " << name << " {\n";
    // The translation sits in the fourth row, at elements 12 to 14, with x at 12.
    if (matrix) s << " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, " << x << ",0,0,1;; }\n";
    s << " Mesh { 3; " << x << ";0;0;, " << x + 1 << ";0;0;, " << x << ";1;0;; 1; 3;0,1,2;; }\n}\n";
    return s.str();
}

// Alpha is fixed at 1 and power, specular and emissive are zero, so only the face colour varies.
// The text starts with the word Material, which the reference test replaces to give the object a
// name.
std::string material(float r, float g, float b) {
    std::ostringstream s;
    s << "Material { " << r << ";" << g << ";" << b << ";1.0;; 0.0; 0;0;0;; 0;0;0;; }";
    return s.str();
}

TEST_F(XFileTest, TextWithAndWithoutTheHeaderBuildsTheSameMesh) {
    // The third form has white space before the header and nothing between the header and the
    // first object, so the reader must take the header by its length and not look for a separator.
    for (std::string text : {std::string(TRIANGLE), "xof 0303txt 0032\n" + std::string(TRIANGLE),
                             "  \r\nxof 0302txt 0064" + std::string(TRIANGLE)}) {
        SCOPED_TRACE(text);
        int32_t r = load(text);
        EXPECT_EQ(g_scene.current, r);
        const SceneObject& o = object_at(r);
        ASSERT_EQ(o.kind, OBJ_MESH);
        EXPECT_EQ(o.triangle_count, 1);
        EXPECT_EQ(o.positions[1].x, 1);
        EXPECT_FALSE(g_files.error);
    }
}

TEST_F(XFileTest, TenBytesOrFewerGiveAnEmptyObjectAndTheFileError) {
    int32_t r = load("Mesh { 3; }");
    EXPECT_FALSE(g_files.error) << "eleven bytes are read";
    r = load("xof 0303tx");
    EXPECT_TRUE(g_files.error);
    EXPECT_EQ(object_at(r).kind, OBJ_GROUP);
    EXPECT_EQ(g_scene.current, r);
    // Cleared by hand so that the empty input has to raise the flag itself.
    g_files.error = false;
    load("");
    EXPECT_TRUE(g_files.error);
}

TEST_F(XFileTest, TopLevelFramesBuildTheRootAndItsChildren) {
    // A has no matrix, so its mesh becomes the root object itself; B and C have matrices and
    // become children that carry their translations.
    int32_t r =
        load("xof 0303txt 0032\n" + frame("A", false, 0) + frame("B", true, 10) + frame("C", true, 20));
    EXPECT_EQ(object_at(r).kind, OBJ_MESH);
    std::vector<int32_t> kids = children_of(r);
    ASSERT_EQ(kids.size(), 2u);
    std::vector<double> xs;
    for (int32_t k : kids) xs.push_back(object_at(k).trans_x);
    // Sorted because the order of the children is not part of what is checked.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<double>{10, 20}));
    // A first frame with a matrix is a child too, and a mesh beside top-level frames is not built.
    int32_t s = load(frame("A", true, 5) + TRIANGLE);
    // The only frame has a matrix, so nothing fills the root and it stays a group.
    EXPECT_EQ(object_at(s).kind, OBJ_GROUP);
    ASSERT_EQ(children_of(s).size(), 1u);
    EXPECT_EQ(object_at(children_of(s)[0]).trans_x, 5);
}

TEST_F(XFileTest, WithoutFramesTheFirstMeshIsTheRootAndTheOthersItsChildren) {
    int32_t r = load(std::string(TRIANGLE) + TRIANGLE + TRIANGLE);
    EXPECT_EQ(object_at(r).kind, OBJ_MESH);
    EXPECT_EQ(children_of(r).size(), 2u);
}

TEST_F(XFileTest, OnlyTheFirstMeshOfAFrameIsBuilt) {
    // The first mesh has three vertices and the second four, so the vertex count alone shows which
    // one was built; the colours confirm it.
    std::string red = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; " +
                      material(1, 0, 0) + " } }";
    std::string blue =
        "Mesh { 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; " +
        material(0, 0, 1) + " } }";
    int32_t r = load("Frame F { " + red + blue + " }");
    const SceneObject& o = object_at(r);
    EXPECT_EQ(o.vertex_count, 3);
    // The two colour layouts differ: diffuse holds red in the lowest byte, while vertex_argb holds
    // alpha in the top byte and then red, green and blue.
    EXPECT_EQ(o.diffuse, 0x000000FFu);
    EXPECT_EQ(o.vertex_argb[0], 0xFFFF0000u);
    EXPECT_TRUE(children_of(r).empty());
}

TEST_F(XFileTest, FacesAreFannedIntoTrianglesAndShortFacesGiveNone) {
    // Three faces with 5, 2 and 3 corners. The fan from corner 0 turns the first into (0,1,2),
    // (0,2,3) and (0,3,4), the second gives nothing, and the third gives one triangle.
    std::string text = "Mesh { 5; 0;0;0;, 1;0;0;, 2;1;0;, 1;2;0;, 0;1;0;;"
                       " 3; 5;0,1,2,3,4;, 2;1,2;, 3;4,3,9;; }";
    XParse p = parse_x(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()));
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 4, 3, 0}))
        << "an index beyond the vertices becomes 0";
    // One entry per source face, including 0 for the short one, so per-face data can still be
    // matched to triangles. The entries add up to the 4 triangles of the built object.
    EXPECT_EQ(p.items[0].face_triangles, (std::vector<int32_t>{3, 0, 1}));
    EXPECT_EQ(object_at(load(text)).triangle_count, 4);
}

TEST_F(XFileTest, TextureCoordinatesAllZeroGiveThePlanarDefault) {
    int32_t zero = load("Mesh { 3; 0;0;0;, 1;0;0;, 0;2;0;; 1; 3;0,1,2;;"
                        " MeshTextureCoords { 3; 0;0;, 0;0;, 0;0;; } }");
    const float* t = object_at(zero).texcoords[0];
    // The default is u = x + 0.5 and v = 0.5 - y, so the vertex at (0,2) gets (0.5, -1.5).
    EXPECT_EQ(std::vector<float>(t, t + 6), (std::vector<float>{0.5f, 0.5f, 1.5f, 0.5f, 0.5f, -1.5f}));
    // Two pairs for three vertices. One non-zero pair is enough for the list to count, so the 0;0
    // of the second vertex is taken as given and the third keeps its planar default.
    int32_t given = load("Mesh { 3; 0;0;0;, 1;0;0;, 0;2;0;; 1; 3;0,1,2;;"
                         " MeshTextureCoords { 2; 0.25;0.75;, 0;0;; } }");
    t = object_at(given).texcoords[0];
    EXPECT_EQ(std::vector<float>(t, t + 6), (std::vector<float>{0.25f, 0.75f, 0, 0, 0.5f, -1.5f}))
        << "the coordinates given replace the first vertices' only";
}

TEST_F(XFileTest, ExporterFilesWithTheirOwnTemplatesAndObjectsBuild) {
    int32_t r = load(read_fixture("animated_cube.x"), "C:\\models\\");
    std::vector<int32_t> top = children_of(r);
    ASSERT_EQ(top.size(), 1u) << "the Root frame, which has a matrix";
    std::vector<int32_t> cubes = children_of(top[0]);
    ASSERT_EQ(cubes.size(), 1u);
    const SceneObject& cube = object_at(cubes[0]);
    EXPECT_EQ(cube.kind, OBJ_MESH);
    EXPECT_EQ(cube.triangle_count, 12);
    EXPECT_EQ(cube.vertex_count, 24) << "each corner of the cube carries three face normals";
    EXPECT_DOUBLE_EQ(cube.scale_x, 2);
    EXPECT_DOUBLE_EQ(cube.trans_z, 3.25);
    EXPECT_EQ(cube.diffuse, 0x003366CCu);
    EXPECT_EQ(cube.power, 12.5);
    EXPECT_EQ(cube.color_mode, 0) << "per-face colours";
    // The same colour as the diffuse check above, in the other byte order: red CC, green 66, blue
    // 33.
    EXPECT_EQ(cube.vertex_argb[5], 0xFFCC6633u);
    EXPECT_EQ(g_texture_paths, std::vector<std::string>{"C:\\models\\skin.bmp"});
    EXPECT_GE(cube.textures[0], 0);
    for (int32_t t = 0; t < 12; ++t) {
        // For a unit normal the absolute components add up to 1 only when it lies along an axis,
        // as the face normals of a cube do. One corner per triangle is looked at.
        const Vector3& n = cube.normals[cube.indices[3 * t]];
        EXPECT_FLOAT_EQ(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1) << t;
    }

    int32_t k = load(read_fixture("key_values.x"));
    const SceneObject& strip = object_at(k);
    EXPECT_EQ(strip.kind, OBJ_MESH);
    EXPECT_EQ(strip.triangle_count, 2);
    // The top byte of diffuse is inverted alpha: 0.5 gives 7F here, and an opaque material gives
    // 00.
    EXPECT_EQ(strip.diffuse, 0x7FFF0000u) << "the referred-to material, alpha 0.5";
    ASSERT_EQ(children_of(k).size(), 1u) << "the second mesh after the second key/value pair";
    EXPECT_EQ(object_at(children_of(k)[0]).positions[0].x, 5);
}

TEST_F(XFileTest, UnknownObjectsAtEveryLevelAreSkippedWhole) {
    // The quoted closing brace must not end the Nested block, or the skip would stop too early.
    // The mesh inside VendorPart has all its vertices at 9, so taking it by mistake would show in
    // the positions.
    int32_t r =
        load("xof 0303txt 0032\n"
             "VendorThing { 1; 2; { Nested { \"}\"; } } }\n"
             "Frame F { VendorPart { Mesh { 3; 9;9;9;, 9;9;9;, 9;9;9;; 1; 3;0,1,2;; } }\n"
             " Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; DeclData { 1; 2;0;3;0;; 1; 7; } }\n}\n");
    const SceneObject& o = object_at(r);
    ASSERT_EQ(o.kind, OBJ_MESH);
    EXPECT_EQ(o.positions[1].x, 1) << "the mesh inside the unknown object is not taken";
}

// Tokens of the binary encoding.
struct Binary {
    std::string b;
    int float_size;
    // The header is 16 bytes, and its last field gives the float width in bits, which reals must
    // match.
    explicit Binary(int size) : float_size(size) { b = size == 8 ? "xof 0303bin 0064" : "xof 0303bin 0032"; }
    // Writes 32 bits with the lowest byte first, whatever the byte order of the host.
    void word(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    }
    void token(uint16_t t) {
        b.push_back(static_cast<char>(t & 0xFF));
        b.push_back(static_cast<char>(t >> 8));
    }
    // A token, a 32-bit length, then the characters with no terminator.
    void name(const std::string& s, uint16_t t = 1) {
        token(t);
        word(static_cast<uint32_t>(s.size()));
        b += s;
    }
    void ints(std::vector<uint32_t> values) {
        token(6);
        word(static_cast<uint32_t>(values.size()));
        for (uint32_t v : values) word(v);
    }
    // Values are held as doubles and narrowed only when the header promises 32-bit floats. The
    // bytes are copied as they lie in memory, so this relies on a little-endian host.
    void reals(std::vector<double> values) {
        token(7);
        word(static_cast<uint32_t>(values.size()));
        for (double v : values) {
            if (float_size == 8) {
                b.append(reinterpret_cast<const char*>(&v), 8);
            } else {
                float f = static_cast<float>(v);
                b.append(reinterpret_cast<const char*>(&f), 4);
            }
        }
    }
    void open() { token(10); }
    void close() { token(11); }
    // The same triangle as the text form, shifted by x. No separator tokens are written: the
    // counts alone give the structure, and the last list reads as one face, three corners, indices
    // 0, 1 and 2.
    void mesh(double x) {
        name("Mesh");
        open();
        ints({3});
        reals({x, 0, 0, x + 1, 0, 0, x, 1, 0});
        ints({1, 3, 0, 1, 2});
        close();
    }
};

TEST_F(XFileTest, BinaryFilesWithBothFloatSizes) {
    for (int size : {4, 8}) {
        SCOPED_TRACE(size);
        Binary x(size);
        // A template definition, whose type tokens carry no values, and an unknown object.
        x.token(31);
        x.name("VendorTemplate");
        x.open();
        // The GUID token has no length field; exactly 16 raw bytes follow it.
        x.token(5);
        x.b.append(16, '\x0b'); // a GUID whose bytes look like '}' tokens
        // Inside a template this type token is followed by the member's name. In a data object the
        // same token is followed by a value, as the typed-value test does, so the reader has to
        // tell the two places apart.
        x.token(41);
        x.name("ticks");
        x.token(20);
        x.close();
        x.name("AnimTicksPerSecond");
        x.open();
        x.ints({4800});
        x.close();
        x.name("Frame");
        x.name("Top");
        x.open();
        x.name("FrameTransformMatrix");
        x.open();
        x.reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1, 2.5, -3, 1});
        x.close();
        x.mesh(0.1);
        x.close();
        int32_t r = load(x.b);
        ASSERT_EQ(children_of(r).size(), 1u);
        const SceneObject& o = object_at(children_of(r)[0]);
        EXPECT_EQ(o.kind, OBJ_MESH);
        // Holds for the 64-bit file as well: 0.1 is cut to float precision on its way through the
        // matrix.
        EXPECT_EQ(o.trans_x, double(0.1f)) << "matrices are kept in floats";
        EXPECT_EQ(o.trans_y, 2.5);
        EXPECT_EQ(o.positions[1].x, static_cast<float>(size == 8 ? 1.1 : double(float(0.1)) + 1));
    }
}

TEST_F(XFileTest, StrayWordsAndOverlongBinaryNamesLoseNothingAfterThem) {
    // The reader must drop the stray word and still recognise the frame that follows it.
    int32_t r = load(std::string("stray Frame F { ") + TRIANGLE + " }");
    EXPECT_EQ(object_at(r).kind, OBJ_MESH);
    Binary x(4);
    // The mesh is complete before the damaged name begins, so it has to survive whatever happens
    // to the rest.
    x.mesh(0);
    x.token(1);
    x.word(0xFFFFFFF0u); // a name longer than the input
    x.b += "Stuff";
    int32_t b = load(x.b);
    EXPECT_EQ(object_at(b).triangle_count, 1);
}

TEST_F(XFileTest, BinaryTypedValuesAndTruncatedLists) {
    Binary x(4);
    x.name("Mesh");
    x.open();
    x.token(41); // nVertices as a typed value
    x.word(3);
    x.token(20);
    x.reals({0, 0, 0, 2, 0, 0, 0, 2, 0});
    x.token(6);
    // Only five words follow, and they are just enough for the one face. The mesh is never closed
    // either, so the end of the input has to end it.
    x.word(1000000); // a list longer than the input: cut to what remains
    x.word(1), x.word(3), x.word(0), x.word(1), x.word(2);
    int32_t r = load(x.b);
    const SceneObject& o = object_at(r);
    ASSERT_EQ(o.kind, OBJ_MESH);
    EXPECT_EQ(o.positions[1].x, 2);
    EXPECT_EQ(o.triangle_count, 1);
}

TEST_F(XFileTest, ReferencesCopyTheNamedObjectAndStayBounded) {
    // The replace swaps the 8 letters of "Material" for "Material Green", which gives the object
    // the name that the mesh's material list refers to.
    int32_t r =
        load(material(0, 1, 0).replace(0, 8, "Material Green") +
             "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { Green } } }");
    EXPECT_EQ(object_at(r).diffuse, 0x0000FF00u);
    // A frame that refers to itself, again and again: each copy is taken once, within the copy budget.
    std::string self = "Frame A { " + std::string(TRIANGLE);
    // Each copy of A would itself hold 40 references to A, so unlimited expansion would grow
    // without end.
    for (int i = 0; i < 40; ++i) self += " {A}";
    self += " }";
    XParse p = parse_x(reinterpret_cast<const uint8_t*>(self.data()), static_cast<int64_t>(self.size()));
    int64_t bytes = 0;
    for (const XItem& item : p.items)
        bytes += int64_t(sizeof(XItem)) + 4 * int64_t(item.floats.size() + item.indices.size());
    // The allowance is 16 times the input size plus 16 MiB, with room for 64 further items.
    EXPECT_LE(bytes, 16 * int64_t(self.size()) + (int64_t(16) << 20) + int64_t(sizeof(XItem)) * 64);
    // A lower bound as well, so that a reader which simply ignored the references would fail.
    EXPECT_GT(p.items.size(), 40u);
    load(self);
}

TEST_F(XFileTest, DeepNestingAndHugeCountsAreBounded) {
    std::string deep;
    // None of these frames is closed, so the reader must cope with both the depth and the early
    // end of the input.
    for (int i = 0; i < 5000; ++i) deep += "Frame {";
    deep += TRIANGLE;
    XParse p = parse_x(reinterpret_cast<const uint8_t*>(deep.data()), static_cast<int64_t>(deep.size()));
    for (const XItem& item : p.items) EXPECT_LT(item.depth, X_DEPTH_LIMIT);
    load(deep);
    // The contents of a reference at the deepest level are cut as well.
    std::string at_limit;
    // Opens one frame fewer than the limit, so the object inside the reference would be the one to
    // go too deep.
    for (int i = 0; i + 1 < X_DEPTH_LIMIT; ++i) at_limit += "Frame {";
    at_limit += "{ Nothing Frame Inner { } }";
    XParse q =
        parse_x(reinterpret_cast<const uint8_t*>(at_limit.data()), static_cast<int64_t>(at_limit.size()));
    // Equal to the number of frames opened, which shows that Inner was dropped and not stored at a
    // smaller depth.
    ASSERT_EQ(q.items.size(), size_t(X_DEPTH_LIMIT - 1));
    for (const XItem& item : q.items) EXPECT_LT(item.depth, X_DEPTH_LIMIT);

    // The counts promise millions of vertices and two billion faces in a very short text. The
    // reader must stop when the input runs out and not loop or allocate by the stated count; the
    // time limit catches the loop and the size check the allocation.
    auto start = std::chrono::steady_clock::now();
    std::string huge =
        "Mesh { 16777216; 1;2;3;; 2000000000; 3;0,1,2;; MeshNormals { 16777216; ; 16777216; } }";
    XParse h = parse_x(reinterpret_cast<const uint8_t*>(huge.data()), static_cast<int64_t>(huge.size()));
    ASSERT_FALSE(h.items.empty());
    EXPECT_LE(h.items[0].floats.size(), 3 * huge.size());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(XFileTest, NegativeIndicesCompareAsUnsigned) {
    // As an unsigned number -1 is 4294967295, far beyond the three vertices, so it fails the same
    // range test as a large index. Face 0 therefore becomes corners 0, 0 and 2.
    int32_t r = load("Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,-1,2;, 3;2,1,0;;"
                     " MeshVertexColors { 2; -1;1;0;0;1;;, 1;0;1;0;1;;; }"
                     " MeshMaterialList { 2; 2; -5, 1;; " +
                     material(1, 0, 0) + material(0, 0, 1) + " } }");
    const SceneObject& o = object_at(r);
    EXPECT_EQ(o.indices[1], 0);
    // Mode 0 is the per-face colour mode, expected here although the mesh also lists vertex
    // colours.
    EXPECT_EQ(o.color_mode, 0);
    // Face 0 uses material 0 (its index -5 is out of range), face 1 material 1: the shared corners split.
    EXPECT_EQ(o.vertex_argb[o.indices[0]], 0xFFFF0000u);
    EXPECT_EQ(o.vertex_argb[o.indices[3]], 0xFF0000FFu);
    EXPECT_NE(o.indices[2], o.indices[5]) << "vertex 0 carries both colours";
    // Slot 5 is the last corner of face 1, source vertex 0, which must keep its position after the
    // split.
    EXPECT_EQ(o.positions[o.indices[5]].x, 0);
}

TEST_F(XFileTest, NormalsWithoutVectorsAreGenerated) {
    // The normal face points at vector 0 of an empty list, so the normals must come from the
    // geometry: (2,0,0) cross (0,2,0) points along +z.
    int32_t r = load("Mesh { 3; 0;0;0;, 2;0;0;, 0;2;0;; 1; 3;0,1,2;; MeshNormals { 0; 1; 3;0,0,0;; } }");
    const SceneObject& o = object_at(r);
    for (int32_t v = 0; v < 3; ++v) EXPECT_FLOAT_EQ(o.normals[v].z, 1) << v;
}

TEST_F(XFileTest, NormalFacesPairWithMeshFacesAcrossShortFaces) {
    // The second face is short in both lists and yields no triangle. If the pairing slipped by one
    // there, the second triangle would get the normal (0,1,0) and its z would be 0.
    int32_t r = load("Mesh { 6; 0;0;0;, 1;0;0;, 0;1;0;, 5;0;0;, 6;0;0;, 5;1;0;;"
                     " 3; 3;0,1,2;, 2;0,1;, 3;3,4,5;;"
                     " MeshNormals { 3; 1;0;0;, 0;1;0;, 0;0;1;; 3; 3;0,0,0;, 2;1,1;, 3;2,2,2;; } }");
    const SceneObject& o = object_at(r);
    ASSERT_EQ(o.triangle_count, 2);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(o.normals[o.indices[k]].x, 1);
    for (int k = 3; k < 6; ++k) EXPECT_FLOAT_EQ(o.normals[o.indices[k]].z, 1) << "the third normal face";
}

TEST_F(XFileTest, NonFinitePositionsBecomeZero) {
    // In text, 1e999 is too large for a double and turns into infinity while being read; the
    // binary case below puts NaN and infinity into the data directly.
    int32_t r = load("Mesh { 3; 1e999;0;0;, 1;-1e999;0;, 0;1;0;; 1; 3;0,1,2;; }");
    EXPECT_EQ(object_at(r).positions[0].x, 0);
    EXPECT_EQ(object_at(r).positions[1].y, 0);
    Binary x(4);
    x.name("Mesh");
    x.open();
    x.ints({3});
    x.reals({NAN, 0, 0, 1, INFINITY, 0, 0, 1, 0});
    x.ints({1, 3, 0, 1, 2});
    x.close();
    int32_t b = load(x.b);
    EXPECT_EQ(object_at(b).positions[0].x, 0);
    EXPECT_EQ(object_at(b).positions[1].y, 0);
    // A single non-finite position would spoil the bounding radius, so this checks that the
    // clean-up reaches it.
    EXPECT_TRUE(std::isfinite(object_at(b).radius));
}

TEST_F(XFileTest, TexturesNamesAreTrimmedAndPrefixedWithoutABackslash) {
    struct Case {
        const char* file;
        const char* directory;
        const char* path;
    } cases[] = {
        {"\"  wood.bmp \"", "C:\\x\\", "C:\\x\\wood.bmp"},
        {"\"maps\\\\wood.bmp\"", "C:\\x", "maps\\\\wood.bmp"},
        {"wood.jpg", "", "wood.jpg"},
    };
    // The first case trims the blanks inside the quotes and adds the directory. The second already
    // holds backslashes, so the directory is left out and the doubled backslash is kept as
    // written. The third shows that a name without quotes is accepted.
    for (const Case& c : cases) {
        g_texture_paths.clear();
        load(std::string("Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;;"
                         " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { ") +
                 c.file + "; } } } }",
             c.directory);
        EXPECT_EQ(g_texture_paths, std::vector<std::string>{c.path}) << c.file;
    }
}

TEST_F(XFileTest, CommentsAndTemplatesInTextAreSkipped) {
    // The comments hold opening braces that are never closed, so reading them as tokens would
    // swallow the triangle. The template is itself called Mesh and must not be taken for mesh
    // data.
    int32_t r = load("xof 0303txt 0032\n# a comment { with a brace\n"
                     "template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; }\n"
                     "// another { comment\n" +
                     std::string(TRIANGLE));
    EXPECT_EQ(object_at(r).kind, OBJ_MESH);
}

// Matrices made by the object's own transform rules decompose back into the same matrix.
TEST_F(XFileTest, MatrixDecompositionRoundTrips) {
    // At a y rotation of plus or minus a quarter turn, or three quarters, different x and z angles
    // give the same matrix. That is why the test compares rebuilt matrices and not the angles. The
    // negative z scales cover mirrored objects.
    struct Case {
        double rx, ry, rz, sx, sy, sz;
    } cases[] = {
        {0.3, -0.7, 1.9, 1, 1, 1},     {-2.5, 1.2, -0.4, 2, 0.5, 3},
        {0.8, PI / 2, 0, 1, 2, 1},     {-1.3, -PI / 2, 0, 1.5, 1, 2},
        {2.9, 3 * PI / 2, 0, 1, 1, 1}, {0.4, 0.2, -0.1, 1, 1, -2},
        {1.0, PI / 2, 0, 1, 1, -1},    {0, 0, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rx << " " << c.ry << " " << c.rz << " " << c.sz);
        int32_t a = create_object();
        set_scale(a, c.sx, c.sy, c.sz);
        set_rotation(a, c.rx, c.ry, c.rz);
        set_translation(a, 1, -2, 3);
        SceneObject original = object_at(a);
        Matrix4 m = build_local_matrix(original);
        int32_t b = create_object();
        decompose_matrix(b, m.m);
        Matrix4 again = build_local_matrix(object_at(b));
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(again.m[i], m.m[i], 2e-5) << i;
    }
}

TEST_F(XFileTest, VertexColoursSetTheListedVerticesOnly) {
    // The second entry names vertex 7 of a three-vertex mesh and must be ignored.
    int32_t r = load("Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 3;0,0,0;; }"
                     " MeshVertexColors { 2; 1;1.0;0.5;0.0;0.25;;, 7;0;0;0;0;;; } }");
    const SceneObject& o = object_at(r);
    ASSERT_NE(o.vertex_argb, nullptr);
    EXPECT_EQ(o.vertex_argb[0], 0xFFFFFFFFu);
    // Alpha 0.25 becomes 40, red 1.0 becomes FF and green 0.5 becomes 80; the vertices that are
    // not listed stay opaque white.
    EXPECT_EQ(o.vertex_argb[1], 0x40FF8000u);
    // Four floats per vertex: 4 + 3 is the alpha of vertex 1, and 8 is the red of vertex 2.
    EXPECT_FLOAT_EQ(o.vertex_rgba[4 + 3], 0.25f);
    EXPECT_FLOAT_EQ(o.vertex_rgba[8], 1);
}

TEST_F(XFileTest, TexturesLoadThroughTheReadChannelBesideTheFile) {
    ASSERT_TRUE(memory_init());
    build_palette(g_palette);
    // Static because g_palette keeps a raw pointer to this storage after the test has returned.
    static std::vector<uint8_t> table(RGB_INDEX_TABLE_SIZE);
    // Needs the palette built just above, since the table is computed from its header.
    compute_rgb_index_table(g_palette.header, table.data());
    g_palette.rgb_index = table.data();
    install_graphics_records();
    // SetUp installed the recording reader; this test needs pictures that are really decoded.
    g_x_texture_reader = CHANNEL_READER;
    std::string dir = testing::TempDir() + "xfile_textures";
    std::string mkdir = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(mkdir.c_str()), 0);
    // A 3 x 2 true-colour BMP: file and info headers, then two rows of three pixels padded to 12 bytes.
    std::string bmp = "BM";
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>(v >> (8 * i)));
    };
    // The file size is 54 bytes of headers plus 24 of pixels. Then come a reserved word, the pixel
    // offset 54, the info header size 40, the width and the height.
    le32(54 + 24), le32(0), le32(54), le32(40), le32(3), le32(2);
    // One plane and 24 bits per pixel, as two 16-bit fields. The explicit length is needed because
    // the literal contains zero bytes.
    bmp += std::string("\x01\x00\x18\x00", 4);
    le32(0), le32(24), le32(2835), le32(2835), le32(0), le32(0);
    for (int row = 0; row < 2; ++row)
        bmp += std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00", 12);
    // The temporary stream closes at the end of the statement, so the data is on disk before the
    // loader opens the file.
    std::ofstream(dir + "/wood.bmp", std::ios::binary) << bmp;
    std::ofstream(dir + "/box.x") << "xof 0303txt 0032\n" << TRIANGLE_WITH_TEXTURE;
    int32_t r = load_x_file(text_from_chars((dir + "/box.x").c_str()));
    const SceneObject& o = object_at(r);
    // Asserted, not just expected, because the slot is used as an index on the next line.
    ASSERT_GE(o.textures[0], 0);
    const PictureHandle& picture = g_scene.textures.items[o.textures[0]].picture;
    EXPECT_EQ(picture->width, 3);
    EXPECT_EQ(picture->height, 2);
    EXPECT_EQ(picture->texture_slot, o.textures[0]);
    EXPECT_FALSE(g_files.error);
    // A texture that is not there leaves the mesh without one, with the file error set.
    std::ofstream(dir + "/box.x") << "xof 0303txt 0032\n"
                                  << std::string(TRIANGLE_WITH_TEXTURE)
                                         .replace(std::string(TRIANGLE_WITH_TEXTURE).find("wood"), 4, "none");
    int32_t missing = load_x_file(text_from_chars((dir + "/box.x").c_str()));
    // The value -1 marks a mesh with no texture; the geometry must still be built.
    EXPECT_EQ(object_at(missing).textures[0], -1);
    EXPECT_EQ(object_at(missing).triangle_count, 1);
    EXPECT_TRUE(g_files.error);
    files_close_all();
}

TEST_F(XFileTest, LoadingAFileThroughTheReadChannel) {
    std::string path = std::string(KUVIX_X_FIXTURES) + "/key_values.x";
    int32_t r = load_x_file(text_from_chars(path.c_str()));
    EXPECT_FALSE(g_files.error);
    EXPECT_EQ(object_at(r).triangle_count, 2);
    // A file that cannot be opened still yields a valid object, an empty group, so callers have to
    // look at the error flag to notice the failure.
    int32_t missing = load_x_file(text_from_chars("/nonexistent/none.x"));
    EXPECT_TRUE(g_files.error);
    EXPECT_EQ(object_at(missing).kind, OBJ_GROUP);
    files_close_all();
}

} // namespace
} // namespace kuvix

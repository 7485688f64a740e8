// The .X reader's tokens (text and binary) and the parse into items.
//
// Text: white space is every byte 1..32, "//" and "#" comment to the end of the line, byte 0 ends the
// input. Binary: two-byte token codes; names and strings carry a four-byte length, integer and float
// lists a four-byte count, and the type tokens 40..47 one value each.
//
// Names the reader does not know are skipped whole, braces balanced, as are template definitions in
// both encodings: exporters write their own templates and objects beside the standard ones.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine3d/xfile.h"

namespace kuvix {

namespace {

// Turns the bytes of a .X model into a flat list of items, where a parent stands before its
// children and a depth number records the nesting. parse_x reads the header to choose text or
// binary, then parse_level walks one nesting level, recursing into the bodies of known objects,
// while read_values fills the item just added. One Reader holds the shared state: the read
// position, the unread part of a binary number list and what references may still copy. Missing
// values read as 0 or an empty string, so bad input gives a poorer result, not an error. The names
// here are indexed by type number, so their order must follow the X_ enumerators.
const char* const X_NAMES[X_TYPE_COUNT] = {
    "Header",
    "Vector",
    "Coords2d",
    "Quaternion",
    "Matrix4x4",
    "ColorRGBA",
    "ColorRGB",
    "IndexedColor",
    "Boolean",
    "Boolean2d",
    "Material",
    "TextureFilename",
    "MeshFace",
    "MeshFaceWraps",
    "MeshTextureCoords",
    "MeshNormals",
    "MeshVertexColors",
    "MeshMaterialList",
    "Mesh",
    "FrameTransformMatrix",
    "Frame",
    "FloatKeys",
    "TimedFloatKeys",
    "AnimationKey",
    "AnimationOptions",
    "Animation",
    "AnimationSet",
    "Patch",
    "PatchMesh",
    "VertexDuplicationIndices",
    "XSkinMeshHeader",
    "SkinWeights",
    "template",
};

// Codes as token() returns them from a binary file. They are compared with the input directly, so
// the numbers belong to the format and must not be renumbered.
enum Token : int32_t {
    T_NAME = 1,
    T_STRING = 2,
    T_INTEGER = 3,
    T_GUID = 5,
    T_INTEGER_LIST = 6,
    T_FLOAT_LIST = 7,
    T_OPEN = 10,
    T_CLOSE = 11,
    T_COMMA = 19,
    T_SEMICOLON = 20,
    T_TEMPLATE = 31,
    T_WORD = 40,
    T_DWORD = 41,
    T_FLOAT = 42,
    T_DOUBLE = 43,
    T_CHAR = 44,
    T_UCHAR = 45,
    T_SWORD = 46,
    T_SDWORD = 47,
};

// An exact match wins over one that differs only in case, hence two passes. Returns the index into
// X_NAMES, or -1 for a name that is not in the table.
int32_t lookup_type(const std::string& name) {
    for (int32_t i = 0; i < X_TYPE_COUNT; ++i)
        if (name == X_NAMES[i]) return i;
    for (int32_t i = 0; i < X_TYPE_COUNT; ++i) {
        const char* known = X_NAMES[i];
        size_t k = 0;
        while (k < name.size() && known[k] &&
               std::toupper(static_cast<unsigned char>(name[k])) ==
                   std::toupper(static_cast<unsigned char>(known[k])))
            ++k;
        // Both strings must end together, or "Mesh" would match as the beginning of "MeshFace".
        if (k == name.size() && !known[k]) return i;
    }
    return -1;
}

// '-' may start a name as well as a number, so text_number looks at the character after a sign
// before it takes the word as a number.
bool is_name_start(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
}
bool is_name_char(uint8_t c) {
    return is_name_start(c) || (c >= '0' && c <= '9');
}

// The test comes after the narrowing, so it also catches a double that is finite but too large for
// a float, not only NaN and infinity.
float finite_or_zero(double v) {
    float f = static_cast<float>(v);
    return std::isfinite(f) ? f : 0.0f;
}

// Cursor over the input, which it does not own: the bytes must outlive it. The reading methods
// check against n before they touch b, so the input needs no terminating zero.
struct Reader {
    const uint8_t* b;
    int64_t n;
    int64_t pos = 0;
    bool binary = false;
    int32_t float_size = 4;
    // Values still unread in the current binary list. It lives across calls because one list may
    // serve several fields: in an integer list 3, 0, 1, 2 the first value can be taken by count()
    // and the others by integer(). While it is above 0, pos stands in list data, where token()
    // would take numbers for token codes.
    int64_t list_left = 0;
    bool list_float = false;
    // Bytes that references may still copy, shared by the whole parse. Without it a short file
    // whose objects each refer twice to the one before would double its items at every step.
    int64_t copy_budget = 0;
    XParse* out = nullptr;

    int64_t remaining() const { return n - pos; }

    // --- text ---------------------------------------------------------------------------------------
    void skip_space() {
        while (pos < n) {
            uint8_t c = b[pos];
            if (c == 0) {
                // Moving to the end here, not just stopping, makes each later read see the end of
                // the input too.
                pos = n;
            } else if (c <= 32) {
                ++pos;
            } else if (c == '#' || (c == '/' && pos + 1 < n && b[pos + 1] == '/')) {
                while (pos < n && b[pos] != 0 && b[pos] != 10 && b[pos] != 13) ++pos;
            } else {
                return;
            }
        }
    }
    bool text_peek(uint8_t c) {
        skip_space();
        return pos < n && b[pos] == c;
    }
    // Takes one separator at most. In "1.0;;" the second one is left for the next text_number,
    // which skips any number of them first.
    void text_separator() {
        skip_space();
        if (pos < n && (b[pos] == ';' || b[pos] == ',')) ++pos;
    }

    // --- binary -------------------------------------------------------------------------------------
    int32_t token() const { return pos + 2 <= n ? b[pos] | b[pos + 1] << 8 : -1; }
    // A value cut off by the end of the input reads as 0 and moves pos to n, so the tail is not
    // read again as something else. unsigned_of and real_of keep the same rule.
    uint32_t u32() {
        if (pos + 4 > n) {
            pos = n;
            return 0;
        }
        uint32_t v = uint32_t(b[pos]) | uint32_t(b[pos + 1]) << 8 | uint32_t(b[pos + 2]) << 16 |
                     uint32_t(b[pos + 3]) << 24;
        pos += 4;
        return v;
    }
    uint32_t unsigned_of(int size) {
        if (pos + size > n) {
            pos = n;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < size; ++i) v |= uint32_t(b[pos + i]) << (8 * i);
        pos += size;
        return v;
    }
    // Expects size 4 or 8. The bytes are copied out because a value can start at any offset, where
    // reading through a float or double pointer would be undefined.
    double real_of(int size) {
        if (pos + size > n) {
            pos = n;
            return 0;
        }
        double v;
        if (size == 8) {
            std::memcpy(&v, b + pos, 8);
        } else {
            float f;
            std::memcpy(&f, b + pos, 4);
            v = f;
        }
        pos += size;
        return v;
    }
    void binary_separator() {
        int32_t t = token();
        if (t == T_COMMA || t == T_SEMICOLON) pos += 2;
    }
    // A name or string token's characters: the length is bounded by the input, X_NAME_LIMIT are kept.
    std::string counted_text() {
        int64_t length = u32(); // read before the bytes that remain are counted
        length = std::min(length, remaining());
        std::string s(reinterpret_cast<const char*>(b + pos),
                      static_cast<size_t>(std::min<int64_t>(length, X_NAME_LIMIT)));
        // Passes the full length, including characters beyond X_NAME_LIMIT that were not kept, so
        // that pos lands on the next token.
        pos += length;
        return s;
    }

    // --- both ---------------------------------------------------------------------------------------
    bool at_end() {
        if (!binary) skip_space();
        return pos >= n;
    }
    bool peek_open() { return binary ? token() == T_OPEN : text_peek('{'); }
    bool peek_close() { return binary ? token() == T_CLOSE : text_peek('}'); }
    bool accept_open() {
        if (!peek_open()) return false;
        pos += binary ? 2 : 1;
        return true;
    }

    // In text, a failed call has skipped white space and comments at most, so the caller can try
    // the same place as something else. A long name is cut to X_NAME_LIMIT but passed whole.
    bool read_name(std::string& name) {
        if (binary) {
            if (token() != T_NAME) return false;
            pos += 2;
            name = counted_text();
            return true;
        }
        skip_space();
        if (pos >= n || !is_name_start(b[pos])) return false;
        int64_t start = pos;
        while (pos < n && is_name_char(b[pos])) ++pos;
        name.assign(reinterpret_cast<const char*>(b + start),
                    static_cast<size_t>(std::min<int64_t>(pos - start, X_NAME_LIMIT)));
        return true;
    }
    // An object's own name or a reference's: in text anything up to white space, a brace or a separator.
    bool read_instance_name(std::string& name) {
        if (binary) {
            bool found = read_name(name);
            // An optional GUID may follow the name: 2 bytes of token code and 16 of data make the
            // 18. It is passed and not kept.
            if (token() == T_GUID) pos = std::min(n, pos + 18);
            return found;
        }
        skip_space();
        int64_t start = pos;
        while (pos < n && b[pos] > 32 && b[pos] != '{' && b[pos] != '}' && b[pos] != ';' && b[pos] != ',')
            ++pos;
        name.assign(reinterpret_cast<const char*>(b + start),
                    static_cast<size_t>(std::min<int64_t>(pos - start, X_NAME_LIMIT)));
        return pos > start;
    }

    // Reads one number, dropping separators before it and one after it. On false, value is
    // untouched and pos stands at what is not a number, possibly past some separators.
    bool text_number(bool is_float, double& value) {
        for (;;) {
            skip_space();
            if (pos < n && (b[pos] == ';' || b[pos] == ','))
                ++pos;
            else
                break;
        }
        if (pos >= n) return false;
        uint8_t c = b[pos];
        bool digit = c >= '0' && c <= '9';
        bool sign = c == '+' || c == '-';
        bool point = c == '.' && is_float;
        if (!digit && !sign && !point) return false;
        // A sign counts only with a digit after it, or a point for floats. "-5" is a number, while
        // "-abc" is left for read_name.
        if (sign &&
            !(pos + 1 < n && ((b[pos + 1] >= '0' && b[pos + 1] <= '9') || (is_float && b[pos + 1] == '.'))))
            return false;
        char text[64];
        size_t used = 0;
        bool integer_stopped = false;
        while (pos < n) {
            c = b[pos];
            bool exponent = c == 'E' || c == 'e';
            if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || exponent || c == '.')) break;
            // For an integer the digits after a point are consumed but not stored: "3.75" gives 3,
            // and ".75" is not left behind to be read as a further value.
            if (c == '.' && !is_float) integer_stopped = true;
            if (exponent) integer_stopped = false;
            // Characters that do not fit in the buffer are still consumed, so an overlong number
            // loses its last digits but does not split into two values. The + 1 keeps room for the
            // closing zero.
            if (!integer_stopped && c != '.' && used + 1 < sizeof text) text[used++] = static_cast<char>(c);
            if (c == '.' && is_float && used + 1 < sizeof text) text[used++] = '.';
            ++pos;
        }
        text[used] = 0;
        value = std::strtod(text, nullptr);
        text_separator();
        return true;
    }

    // The token, not the caller, decides how a value is decoded, so an integer token can fill a
    // float field and the reverse. Values of an open list come first; otherwise separators and
    // list headers are passed until a single value or a token that is no number turns up. On false
    // that token is not consumed.
    bool binary_number(double& value) {
        for (;;) {
            if (list_left > 0) {
                --list_left;
                value = list_float ? real_of(float_size) : static_cast<int32_t>(u32());
                return true;
            }
            int32_t t = token();
            switch (t) {
            case T_INTEGER_LIST:
            case T_FLOAT_LIST: {
                pos += 2;
                int64_t element = t == T_FLOAT_LIST ? float_size : 4;
                int64_t count = u32();
                // Cuts the count to the whole elements that remain: a list claiming 1000 four-byte
                // values with 42 bytes left yields 10. An empty list leaves 0, and the loop goes
                // on to the next token.
                list_left = std::min(count, remaining() / element);
                list_float = t == T_FLOAT_LIST;
                continue;
            }
            case T_COMMA:
            case T_SEMICOLON: pos += 2; continue;
            case T_INTEGER:
            case T_DWORD:
            // The cast to a signed type keeps negative numbers: FF FF FF FF becomes -1, not
            // 4294967295. T_WORD and T_UCHAR stay unsigned.
            case T_SDWORD: pos += 2, value = static_cast<int32_t>(u32()); break;
            case T_WORD: pos += 2, value = unsigned_of(2); break;
            case T_SWORD: pos += 2, value = static_cast<int16_t>(unsigned_of(2)); break;
            case T_CHAR: pos += 2, value = static_cast<int8_t>(unsigned_of(1)); break;
            case T_UCHAR: pos += 2, value = unsigned_of(1); break;
            case T_FLOAT: pos += 2, value = real_of(4); break;
            case T_DOUBLE: pos += 2, value = real_of(8); break;
            default: return false;
            }
            binary_separator();
            return true;
        }
    }

    bool try_number(bool is_float, double& value) {
        return binary ? binary_number(value) : text_number(is_float, value);
    }
    // When no number follows, v keeps its 0 and nothing but separators is consumed, so a short
    // object fills its missing fields with zeros without eating the '}' that closes it.
    float real() {
        double v = 0;
        try_number(true, v);
        return finite_or_zero(v);
    }
    int64_t integer() {
        double v = 0;
        try_number(false, v);
        // NaN is the one value unequal to itself. It has to go before the clamp, which would let
        // it through to an integer cast that is undefined for it.
        if (!(v == v)) return 0;
        return static_cast<int64_t>(std::clamp(v, -2147483648.0, 2147483647.0));
    }
    // A count: 0..X_COUNT_LIMIT, and no more than the values the rest of the input could hold.
    int32_t count() {
        int64_t c = integer();
        // A value takes at least one byte, so a count of 1000000 with 50 bytes left and no open
        // list becomes 50. This keeps the resize calls in read_values in proportion to the input.
        int64_t room = remaining() + list_left;
        return static_cast<int32_t>(std::clamp<int64_t>(c, 0, std::min<int64_t>(X_COUNT_LIMIT, room)));
    }
    // Consumes numbers that an object has beyond its known fields. In binary it also empties an
    // open list, which parse_level needs before it looks for names and braces with token().
    void skip_numbers() {
        double v;
        while (try_number(true, v)) {
        }
    }
    std::string string_value() {
        if (binary) {
            if (token() != T_STRING) return std::string();
            pos += 2;
            std::string s = counted_text();
            binary_separator();
            return s;
        }
        skip_space();
        std::string s;
        if (pos < n && b[pos] == '"') {
            int64_t start = ++pos;
            while (pos < n && b[pos] != '"' && b[pos] != 10 && b[pos] != 13 && b[pos] != 0) ++pos;
            s.assign(reinterpret_cast<const char*>(b + start),
                     static_cast<size_t>(std::min<int64_t>(pos - start, X_NAME_LIMIT)));
            if (pos < n && b[pos] == '"') ++pos;
        } else {
            // Without quotes the text ends at white space or one of the listed characters. The >
            // 32 test must come before strchr, which also finds the terminating zero of its string
            // and so would match a byte 0.
            int64_t start = pos;
            while (pos < n && b[pos] > 32 && !std::strchr("*,/;<>?|", b[pos])) ++pos;
            s.assign(reinterpret_cast<const char*>(b + start),
                     static_cast<size_t>(std::min<int64_t>(pos - start, X_NAME_LIMIT)));
        }
        text_separator();
        return s;
    }

    // Skips to just past the '}' that closes the current object (its '{' already read), nested objects,
    // strings and comments included. In a template definition the type tokens carry no value.
    void skip_body(bool template_body) {
        list_left = 0;
        int64_t depth = 1;
        if (!binary) {
            while (pos < n && depth > 0) {
                uint8_t c = b[pos];
                if (c == 0) {
                    pos = n;
                } else if (c == '"') {
                    // A brace inside quotes is text and must not change the depth. A string with
                    // no closing quote ends with its line, so it cannot swallow the rest of the
                    // file.
                    ++pos;
                    while (pos < n && b[pos] != '"' && b[pos] != 10 && b[pos] != 13) ++pos;
                    if (pos < n && b[pos] == '"') ++pos;
                } else if (c == '#' || (c == '/' && pos + 1 < n && b[pos + 1] == '/')) {
                    while (pos < n && b[pos] != 0 && b[pos] != 10 && b[pos] != 13) ++pos;
                } else {
                    // Depth starts at 1 for the brace already read: in "a { b } c }" it goes 2, 1,
                    // 0, and the loop stops just past the last brace.
                    depth += c == '{' ? 1 : c == '}' ? -1 : 0;
                    ++pos;
                }
            }
            return;
        }
        while (pos + 2 <= n && depth > 0) {
            int32_t t = token();
            pos += 2;
            switch (t) {
            case T_OPEN: ++depth; break;
            case T_CLOSE: --depth; break;
            case T_NAME:
            case T_STRING: {
                // Characters are jumped over by their length, since two of them could look like a
                // brace token.
                int64_t length = u32();
                pos += std::min(length, remaining());
                break;
            }
            case T_INTEGER: pos += 4; break;
            case T_GUID: pos += 16; break;
            case T_INTEGER_LIST:
            case T_FLOAT_LIST: {
                int64_t count = u32();
                // The product is 64 bits wide, so the largest 32-bit count times 8 does not
                // overflow. The jump may go past the input; the min after the switch brings pos
                // back to n.
                pos += (t == T_FLOAT_LIST ? float_size : 4) * count;
                break;
            }
            case T_WORD:
            case T_SWORD:
                if (!template_body) pos += 2;
                break;
            case T_DWORD:
            case T_SDWORD:
            case T_FLOAT:
                if (!template_body) pos += 4;
                break;
            case T_DOUBLE:
                if (!template_body) pos += 8;
                break;
            case T_CHAR:
            case T_UCHAR:
                if (!template_body) pos += 1;
                break;
            default: break;
            }
            pos = std::min(pos, n);
        }
        // An object that is never closed takes the rest of the input. One odd byte may be left
        // over here, and at_end() would not report the end while it remains.
        if (depth > 0) pos = n;
    }

    // A template definition, its keyword read: the name, then up to the '}' of its body.
    void skip_template() {
        std::string name;
        if (binary) {
            read_name(name);
            if (accept_open()) skip_body(true);
            return;
        }
        // In text the first '}' ends the definition, with no count of nested braces, unlike
        // skip_body.
        read_name(name);
        while (pos < n && b[pos] != '}' && b[pos] != 0) ++pos;
        if (pos < n && b[pos] == '}') ++pos;
    }

    // One token of anything that is neither a name nor a brace (stray input between objects).
    bool skip_token() {
        if (binary) {
            int32_t t = token();
            if (t < 0) return false;
            double v;
            if (binary_number(v)) return true;
            if (t == T_STRING || t == T_GUID) {
                pos += 2;
                int64_t length = t == T_GUID ? 16 : u32();
                pos = std::min(n, pos + length);
                return true;
            }
            pos += 2;
            return true;
        }
        skip_space();
        if (pos >= n) return false;
        ++pos;
        return true;
    }

    void read_values(size_t at);
    void parse_reference(int32_t depth);
    void parse_level(int32_t depth);
};

// Fills the item at index at from its body, pos being just past the '{'. The fields are read in
// file order, so the order of the statements is part of the format. Types without a case, such as
// frames, have no values of their own here and get their content from child items.
void Reader::read_values(size_t at) {
    // The reference stays valid because nothing in this method adds to out->items; a push there
    // could move the items.
    XItem& item = out->items[at];
    float* v = item.values;
    auto reals = [&](int count) {
        for (int i = 0; i < count; ++i) v[i] = real();
    };
    switch (item.type) {
    case X_HEADER:
        for (int i = 0; i < 3; ++i) item.ints.push_back(static_cast<int32_t>(integer()));
        break;
    case X_VECTOR: reals(3); break;
    case X_COORDS2D: reals(2); break;
    case X_QUATERNION: reals(4); break;
    case X_MATRIX4X4:
    case X_FRAME_TRANSFORM_MATRIX: reals(16); break;
    case X_COLOR_RGBA: reals(4); break;
    case X_COLOR_RGB:
        reals(3);
        v[3] = 1;
        break;
    case X_INDEXED_COLOR:
        item.ints.push_back(static_cast<int32_t>(integer()));
        reals(4);
        break;
    case X_BOOLEAN: item.ints.push_back(static_cast<int32_t>(integer())); break;
    case X_BOOLEAN2D:
        for (int i = 0; i < 2; ++i) item.ints.push_back(static_cast<int32_t>(integer()));
        break;
    case X_MATERIAL: {
        Material& m = item.material;
        // The file gives one face colour, which serves as both diffuse and ambient.
        for (int i = 0; i < 4; ++i) m.diffuse[i] = m.ambient[i] = real();
        m.power = std::clamp(real(), 0.0f, 128.0f);
        for (int i = 0; i < 3; ++i) m.specular[i] = real();
        for (int i = 0; i < 3; ++i) m.emissive[i] = real();
        // Specular and emissive have three components in the file, so their alpha is set here.
        m.specular[3] = m.emissive[3] = 1;
        break;
    }
    case X_TEXTURE_FILENAME: item.text = string_value(); break;
    case X_MESH_FACE: {
        int32_t k = count();
        for (int32_t i = 0; i < k; ++i) item.ints.push_back(static_cast<int32_t>(integer()));
        break;
    }
    case X_MESH_FACE_WRAPS: {
        // Two values for each face, hence the doubling, done in 64 bits.
        int64_t k = 2 * int64_t(count());
        for (int64_t i = 0; i < k; ++i) item.ints.push_back(static_cast<int32_t>(integer()));
        break;
    }
    case X_MESH_TEXTURE_COORDS: {
        int32_t k = count();
        item.floats.resize(2 * size_t(k));
        for (float& f : item.floats) f = real();
        break;
    }
    case X_MESH_NORMALS: {
        int32_t normals = count();
        item.floats.resize(3 * size_t(normals));
        for (float& f : item.floats) f = real();
        int32_t faces = count();
        // The end check stops a face count larger than the input bears out from adding empty faces
        // up to that count.
        for (int32_t f = 0; f < faces && !at_end(); ++f) {
            int32_t k = count();
            item.face_sizes.push_back(k);
            for (int32_t i = 0; i < k; ++i) {
                int64_t index = integer();
                // As an unsigned number a negative index becomes huge, so one comparison rejects
                // both ends of the range. Rejected indices become 0 and are not dropped, which
                // keeps the sizes in face_sizes in step with ints.
                item.ints.push_back(static_cast<uint64_t>(index) < static_cast<uint64_t>(normals)
                                        ? static_cast<int32_t>(index)
                                        : 0);
            }
        }
        item.count = normals;
        break;
    }
    // Each entry is a vertex index in ints and four colour components in floats, so entry i has
    // its colour at floats[4 * i].
    case X_MESH_VERTEX_COLORS: {
        int32_t k = count();
        for (int32_t i = 0; i < k; ++i) {
            item.ints.push_back(static_cast<int32_t>(integer()));
            for (int c = 0; c < 4; ++c) item.floats.push_back(real());
        }
        break;
    }
    case X_MESH_MATERIAL_LIST: {
        // The number of materials goes to count; the second number is the length of the list of
        // material indices that follows in ints.
        item.count = count();
        int32_t k = count();
        item.ints.resize(size_t(k));
        for (int32_t& i : item.ints) i = static_cast<int32_t>(integer());
        break;
    }
    case X_MESH: {
        int32_t vertices = count();
        item.floats.resize(3 * size_t(vertices));
        for (float& f : item.floats) f = real();
        int32_t faces = count();
        item.face_triangles.reserve(size_t(faces));
        std::vector<int32_t> face;
        for (int32_t f = 0; f < faces; ++f) {
            int32_t k = count();
            face.resize(size_t(k));
            for (int32_t& i : face) {
                int64_t index = integer();
                i = static_cast<uint64_t>(index) < static_cast<uint64_t>(vertices)
                        ? static_cast<int32_t>(index)
                        : 0;
            }
            int32_t triangles = k >= 3 && vertices > 0 ? k - 2 : 0; // without vertices no index is valid
            // Each face of the file gets an entry, also when it yields no triangle, so positions
            // in this list remain the face numbers of the file.
            item.face_triangles.push_back(triangles);
            // Splits the polygon into a fan around its first corner: 5, 6, 7, 8 has k = 4 and
            // gives two triangles, 5 6 7 and 5 7 8. The corner order, and so the winding, is kept.
            for (int32_t j = 1; j <= triangles; ++j) {
                item.indices.push_back(face[0]);
                item.indices.push_back(face[size_t(j)]);
                item.indices.push_back(face[size_t(j) + 1]);
            }
        }
        break;
    }
    default: break;
    }
}

// Estimates what a copy of the item costs, to charge it to copy_budget. The 4 is the size of one
// element of the number lists; fixed-size fields are within sizeof(XItem).
int64_t item_bytes(const XItem& item) {
    return int64_t(sizeof(XItem)) + int64_t(item.name.size() + item.text.size()) +
           4 * int64_t(item.floats.size() + item.ints.size() + item.indices.size() +
                       item.face_triangles.size() + item.face_sizes.size());
}

// A reference, its '{' read: the named earlier item and its subtree are copied here, at this depth.
void Reader::parse_reference(int32_t depth) {
    std::string name;
    read_instance_name(name);
    std::vector<XItem>& items = out->items;
    size_t found = items.size();
    // The first item with the name wins. Copies keep their name but are added behind the original,
    // so later references still find the original. An empty name matches nothing, though unnamed
    // items exist.
    for (size_t i = 0; i < items.size() && found == items.size(); ++i)
        if (!name.empty() && items[i].name == name) found = i;
    if (found < items.size()) {
        // The items after found that lie deeper are its subtree: with depths 0 1 2 1 0 and found =
        // 1, end is 3. It is fixed before anything is added, so a reference to an enclosing object
        // copies what has been read so far and ends.
        size_t end = found + 1;
        while (end < items.size() && items[end].depth > items[found].depth) ++end;
        int64_t bytes = 0;
        for (size_t i = found; i < end; ++i) bytes += item_bytes(items[i]);
        // A subtree that does not fit the budget is left out whole, not in part, and the parse
        // goes on after the reference.
        if (bytes <= copy_budget) {
            copy_budget -= bytes;
            // Moves the whole subtree by one amount: an item of depth 0 referred to at depth 2
            // gives shift 2, and its children go from 1 to 3.
            int32_t shift = depth - items[found].depth;
            items.reserve(items.size() + (end - found));
            for (size_t i = found; i < end; ++i) {
                if (items[i].depth + shift >= X_DEPTH_LIMIT) continue; // as deep nesting is cut when read
                XItem copy = items[i];
                copy.depth += shift;
                items.push_back(std::move(copy));
            }
        }
    }
    skip_numbers();
    // Normally this finds the '}' at once. It does not consume the brace; skip_body does, along
    // with anything left before it.
    if (depth + 1 < X_DEPTH_LIMIT) parse_level(depth + 1);
    skip_body(false);
}

// Reads the objects of one level and adds them with this depth. Inside an object it returns
// without consuming the closing '}' and also gives up at the first thing that is no name,
// reference or template; the caller's skip_body then passes the rest. At depth 0 such input is
// skipped token by token instead.
void Reader::parse_level(int32_t depth) {
    while (!at_end()) {
        if (peek_close()) {
            if (depth > 0) return;
            pos += binary ? 2 : 1; // a stray '}' between top-level objects
            continue;
        }
        if (accept_open()) {
            parse_reference(depth);
            continue;
        }
        // Binary files mark a template with its own token, while in text the keyword arrives as a
        // name and is caught below through lookup_type.
        if (binary && token() == T_TEMPLATE) {
            pos += 2;
            skip_template();
            continue;
        }
        std::string name;
        if (!read_name(name)) {
            if (depth > 0 || !skip_token()) return;
            continue;
        }
        int32_t type = lookup_type(name);
        if (type == X_TEMPLATE) {
            skip_template();
            continue;
        }
        std::string own;
        // Remembered because the word after an unknown name may itself start an object: in "foo
        // Mesh body {", "Mesh" is first taken as the name of foo, no '{' follows, and reading
        // resumes at "Mesh".
        int64_t before_name = pos;
        read_instance_name(own);
        if (type < 0) {
            // An unknown word without a body: what follows it is read again, as a name of its own.
            if (accept_open())
                skip_body(false);
            else
                pos = before_name;
            continue;
        }
        XItem item;
        item.type = type;
        item.depth = depth;
        item.name = own;
        // Added before its body is read, so that the children come after it; the order and depth
        // of the list are the only record of the tree. A known name without a '{' still leaves an
        // item, with no values read.
        out->items.push_back(std::move(item));
        if (!accept_open()) continue;
        // Bounds the recursion as well as the stored depth. An item at the last permitted depth
        // stays in the list, but its values and children are skipped.
        if (depth + 1 >= X_DEPTH_LIMIT) {
            skip_body(false);
            continue;
        }
        // Passed as an index, and the order of these four calls matters: the known values, then
        // surplus numbers, then child objects, then whatever remains up to and including the '}'.
        read_values(out->items.size() - 1);
        skip_numbers();
        parse_level(depth + 1);
        skip_body(false);
    }
}

} // namespace

// Reads length bytes at bytes; a negative length counts as 0. There is no error result: input that
// makes no sense gives few items or none.
XParse parse_x(const uint8_t* bytes, int64_t length) {
    XParse result;
    Reader r{bytes, std::max<int64_t>(length, 0)};
    r.out = &result;
    // Sixteen times the input plus 16 MiB, so a 1000-byte file may copy 16000 + 16777216 bytes.
    // The fixed part lets small files reuse their objects freely.
    r.copy_budget = 16 * r.n + (int64_t(16) << 20);
    int64_t i = 0;
    while (i < r.n && bytes[i] >= 1 && bytes[i] <= 32) ++i;
    // The header is optional; without it pos stays 0 and the input is read as text. In "xof
    // 0303txt 0032" the version ends at offset 8, the format word at 11, and the objects start at
    // 16.
    if (r.n - i >= 3 && std::memcmp(bytes + i, "xof", 3) == 0) {
        r.pos = i + 3;
        if (r.pos < r.n && bytes[r.pos] == ' ') ++r.pos;
        r.pos = std::min(r.n, r.pos + 4); // major and minor version
        int64_t after_version = r.pos;
        auto word = [&](const char* w) { return r.n - r.pos >= 3 && std::memcmp(bytes + r.pos, w, 3) == 0; };
        bool known = true;
        if (word("bin"))
            r.binary = true, r.pos += 3;
        else if (word("txt"))
            r.pos += 3;
        else if (word("com"))
            r.binary = true, r.pos = std::min(r.n, r.pos + 6);
        else
            known = false;
        if (known) {
            if (r.pos < r.n && bytes[r.pos] == ' ') ++r.pos;
            // "0064" makes the elements of float lists doubles; any other size field leaves them
            // at four bytes. Single T_FLOAT and T_DOUBLE tokens have fixed sizes and ignore it.
            if (r.n - r.pos >= 4 && std::memcmp(bytes + r.pos, "0064", 4) == 0) r.float_size = 8;
            r.pos = std::min(r.n, r.pos + 4);
        } else {
            // With no known format word, what follows the version is parsed as text, so nothing is
            // lost if the objects begin there.
            r.pos = after_version;
        }
    }
    result.binary = r.binary;
    result.float_size = r.float_size;
    r.parse_level(0);
    return result;
}

// For each item, the index just past its subtree, found in one pass. Depths 0 1 2 1 0 give 4 3 3 4
// 5. The items must be in parse order, parents first.
std::vector<size_t> x_subtree_ends(const std::vector<XItem>& items) {
    std::vector<size_t> ends(items.size(), items.size()), open;
    for (size_t i = 0; i < items.size(); ++i) {
        // The stack holds the items whose subtree is still open, with depths rising. An item as
        // shallow as one of them, or shallower, ends it; those still open at the end keep the
        // initial items.size().
        while (!open.empty() && items[open.back()].depth >= items[i].depth) {
            ends[open.back()] = i;
            open.pop_back();
        }
        open.push_back(i);
    }
    return ends;
}

} // namespace kuvix

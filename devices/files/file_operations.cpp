// Whole-file operations: create, directory trees, delete, exists, copy, move and the file list.
#include "devices/files/file_operations.h"

#include "compiler/compile.h"
#include "devices/files/file_channels.h"
#include "devices/files/file_elements.h"
#include "devices/files/file_exec.h"

namespace kuvix {

namespace {

// Runs operations on whole files, taking names either from a text operand or, for copy and move,
// from the two channels. The exec functions near the end fetch the operand and pass it to the
// matching operation, which calls the platform layer and reports failure through the shared error
// flag. Operations that may touch a channel's file close both channels first, so that pending
// bytes are on disk and no handle is in the way. File creation falls back on the same directory
// builder that directory creation uses. The rows at the end bind the exec functions to their
// elements.
bool fail() {
    g_files.error = true;
    return false;
}

// The no-attributes value is ruled out before the bit test, so a missing path is not taken for a
// directory whatever bits that value holds.
bool is_directory(const char* name) {
    uint32_t a = platform::file_attributes(name);
    return a != platform::FILE_NO_ATTRIBUTES && (a & platform::ATTRIBUTE_DIRECTORY) != 0;
}

// Creating a directory that is already there fails, so the second test turns that case into
// success. A plain file of the same name still fails.
bool make_level(const char* path) {
    return platform::directory_create(path) || is_directory(path);
}

// Creates path (modified in place while it works) with every missing parent: the path is cut at its
// last backslash until a level exists or can be made, then the cut levels are made again downward.
bool make_tree(char* path, int32_t length) {
    while (length > 0 && path[length - 1] == '\\') path[--length] = 0;
    // An empty path, or one made of backslashes alone, has nothing left to create.
    if (length == 0) return false;
    if (make_level(path)) return true;
    // From here path[end] is the current cut. For "C:\a\b\c" with just "C:\a" present, the cuts go
    // to index 6 and then 4, where "C:\a" succeeds; the loop below then makes "C:\a\b" and
    // "C:\a\b\c".
    int32_t end = length;
    for (;;) {
        int32_t cut = end - 1;
        while (cut > 0 && path[cut] != '\\') --cut;
        // No separator is left to cut at, or just one at the very start, so there is no parent to
        // try.
        if (cut <= 0) return false;
        path[cut] = 0;
        end = cut;
        // With doubled backslashes the cut can leave a path that still ends in one; such a path is
        // skipped and cut again.
        if (end > 0 && path[end - 1] != '\\' && make_level(path)) break;
    }
    // Putting the backslash back joins the next part, which runs up to the zero left by an earlier
    // cut or to the end of the path. Each level needs its parent, hence the order from the top
    // down.
    while (end < length) {
        path[end] = '\\';
        while (end < length && path[end] != 0) ++end;
        if (!make_level(path)) return false;
    }
    return true;
}

bool make_tree(const TextString& name) {
    TextString path = name;
    // The work writes zeros into the characters, so the copy needs a buffer of its own before
    // data() is taken; otherwise the cuts could show up in name.
    path.make_unique();
    return make_tree(path.data(), path.length());
}

// Callback for find_files; context must be the TextString that file_list collects into. The last
// name gets its CR LF as well.
void append_found(const char* name, void* context) {
    auto* list = static_cast<TextString*>(context);
    list->append(name);
    list->append("\r\n", 2);
}

uint8_t text_operation(const ExecItem* self, bool (*operation)(const TextString&)) {
    TextString name;
    Operands(self).text(&name);
    return operation(name);
}

} // namespace

bool file_create(const TextString& text) {
    files_close_channels();
    TextString name = files_trim_name(text);
    // A trailing backslash names a folder, not a file.
    if (name.empty() || name.chars()[name.length() - 1] == '\\') return fail();
    if (platform::file_create_empty(name.chars())) return true;
    uint32_t attributes = platform::file_attributes(name.chars());
    if (attributes == platform::FILE_NO_ATTRIBUTES) {
        // Parents are built just when nothing exists under the name. For "a\b.txt" the backslash
        // is at index 1, so the tree "a" is made and the file tried once more.
        int32_t slash = name.find_last('\\');
        if (slash > 0 && make_tree(name.left(slash)) && platform::file_create_empty(name.chars()))
            return true;
        attributes = platform::file_attributes(name.chars());
    }
    // An existing file counts as success even if the platform call refused it; a directory of that
    // name does not.
    if (attributes != platform::FILE_NO_ATTRIBUTES && (attributes & platform::ATTRIBUTE_DIRECTORY) == 0)
        return true;
    return fail();
}

// A directory that already exists is a success, because make_level accepts it.
bool dir_create(const TextString& text) {
    TextString name = files_trim_name(text);
    if (name.empty() || !make_tree(name)) return fail();
    return true;
}

// The name is used as given, without trimming. The directory call is reached just when no file
// could be removed.
bool file_delete(const TextString& name) {
    files_close_channels();
    if (name.empty()) return fail();
    if (platform::file_remove(name.chars()) || platform::directory_remove(name.chars())) return true;
    return fail();
}

bool file_exists(const TextString& name) {
    const char* s = name.chars();
    int32_t n = name.length();
    if (n == 0) return false;
    // Clearing bit 0x20 folds lower case to upper: 'c' (0x63) becomes 'C' (0x43), which is bit 2
    // of the drive mask.
    char letter = static_cast<char>(s[0] & ~0x20);
    if ((n == 2 || n == 3) && s[1] == ':' && letter >= 'A' && letter <= 'Z' && (n == 2 || s[2] == '\\')) {
        if ((platform::logical_drives() & (1u << (letter - 'A'))) == 0) return false;
        if (n == 2) return true;
        // The label and serial number are thrown away; what counts is whether the volume can be
        // read at all.
        char root[4] = {s[0], ':', '\\', 0};
        char label[260];
        uint32_t serial;
        return platform::volume_information(root, label, sizeof label, serial);
    }
    return platform::find_files(
        s, [](const char*, void*) {}, nullptr);
}

// Closing comes first so that bytes still in the write buffer reach the disk before the copy. Both
// positions go back to 0 even when the copy fails.
bool file_copy() {
    files_close_channels();
    g_read_channel.position = 0;
    g_write_channel.position = 0;
    const TextString& from = g_read_channel.name;
    const TextString& to = g_write_channel.name;
    if (from.empty() || to.empty() || !platform::file_copy_new(from.chars(), to.chars())) return fail();
    return true;
}

// Neither channel's name changes, so after a successful move the read channel still names the old
// path.
bool file_move() {
    files_close_channels();
    g_read_channel.position = 0;
    g_write_channel.position = 0;
    const TextString& from = g_read_channel.name;
    const TextString& to = g_write_channel.name;
    if (from.empty() || to.empty() || !platform::file_rename(from.chars(), to.chars())) return fail();
    return true;
}

TextString file_list(const TextString& text) {
    files_close_channels();
    TextString masks = files_trim_name(text);
    if (masks.empty()) masks = text_from_chars("*.*");
    TextString list;
    int32_t start = 0;
    // The bound includes the length itself, so a trailing ";" yields one more, empty mask, which
    // is skipped. For "*.txt;*.doc" start takes the values 0 and 6, and 12 ends the loop.
    while (start <= masks.length()) {
        int32_t end = start;
        while (end < masks.length() && masks.chars()[end] != ';') ++end;
        TextString mask = files_trim_name(masks.middle(start, end - start));
        // The result is ignored, so a mask without matches is no failure. A file that fits two
        // masks is listed twice.
        if (!mask.empty()) platform::find_files(mask.chars(), append_found, &list);
        start = end + 1;
    }
    return list;
}

uint8_t exec_file_create(const ExecItem* self) {
    return text_operation(self, file_create);
}
void exec_file_create_command(const ExecItem* self) {
    text_operation(self, file_create);
}
uint8_t exec_dir_create(const ExecItem* self) {
    return text_operation(self, dir_create);
}
void exec_dir_create_command(const ExecItem* self) {
    text_operation(self, dir_create);
}
uint8_t exec_file_delete(const ExecItem* self) {
    return text_operation(self, file_delete);
}
void exec_file_delete_command(const ExecItem* self) {
    text_operation(self, file_delete);
}
uint8_t exec_file_exists(const ExecItem* self) {
    return text_operation(self, file_exists);
}
uint8_t exec_file_copy(const ExecItem*) {
    return file_copy();
}
void exec_file_copy_command(const ExecItem*) {
    file_copy();
}
uint8_t exec_file_move(const ExecItem*) {
    return file_move();
}
void exec_file_move_command(const ExecItem*) {
    file_move();
}

void exec_file_list(const ExecItem* self, TextString* out) {
    Operands op(self);
    TextString masks;
    op.text(&masks);
    *out = file_list(masks);
}
void exec_file_list_all(const ExecItem*, TextString* out) {
    *out = file_list(TextString());
}

// The mask operand is optional.
bool compile_file_list(int32_t node) {
    if (compile_operand(node, ValueType::TEXT, item_fn<exec_file_list>)) return true;
    // The item without an operand passes an empty text, which file_list replaces by "*.*".
    exec_append(item_fn<exec_file_list_all>);
    return true;
}

namespace {

// The rows of whole files: create, delete, test, copy, move, list.
const ElementRow FILE_OPERATION_ROWS[] = {
    operand<exec_file_create>(EL_file_create, ValueType::TEXT),
    operand<exec_file_create_command>(EL_file_create, ValueType::TEXT),
    operand<exec_dir_create>(EL_dir_create, ValueType::TEXT),
    operand<exec_dir_create_command>(EL_dir_create, ValueType::TEXT),
    operand<exec_file_delete>(EL_file_delete, ValueType::TEXT),
    operand<exec_file_delete_command>(EL_file_delete, ValueType::TEXT),
    operand<exec_file_exists>(EL_file_exists, ValueType::TEXT),
    nullary<exec_file_copy>(EL_file_copy),
    nullary<exec_file_copy_command>(EL_file_copy),
    nullary<exec_file_move>(EL_file_move),
    nullary<exec_file_move_command>(EL_file_move),
    custom(EL_file_list, ValueType::TEXT, compile_file_list),
};

} // namespace

// The value and command forms of an operation share one element id in the rows above, so a new
// operation with both forms needs two rows.
const ElementTable FILE_OPERATION_ELEMENTS = element_table(FILE_OPERATION_ROWS);

} // namespace kuvix

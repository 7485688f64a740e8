// The current directory and the current drive: volume label and serial, drive type, size and free space.
#include "devices/files/file_channels.h"
#include "devices/files/file_elements.h"
#include "devices/files/file_exec.h"
#include "devices/files/file_operations.h"
#include "exec/exec.h"
#include "foundation/text_helpers.h"

namespace kuvix {

namespace {

// Total and free bytes of the current drive: the 64-bit query where the system has it, else the
// cluster arithmetic in 32 bits; 0 when the query fails.
void disk_space(uint64_t& total, uint64_t& free) {
    // Both totals start at 0, so the early return of the cluster branch reports 0 for each.
    total = free = 0;
    if (platform::has_disk_space_ex()) {
        // Cleared again on failure, so nothing a failed query may have stored gets out.
        if (!platform::disk_space_ex(total, free)) total = free = 0;
        return;
    }
    uint32_t sectors, bytes, free_clusters, total_clusters;
    if (!platform::disk_space(sectors, bytes, free_clusters, total_clusters)) return;
    // Bytes per cluster: 8 sectors of 512 bytes make 4096, and 100000 such clusters give a size of
    // 409600000.
    uint32_t cluster = sectors * bytes;
    total = cluster * total_clusters;
    free = cluster * free_clusters;
}

} // namespace

TextString current_dir() {
    return text_current_directory();
}

// An empty name sets the error flag without reaching the platform call; a failing call sets the
// same flag.
void set_current_dir(const TextString& name) {
    if (name.empty() || !platform::set_current_directory(name.chars())) g_files.error = true;
}

// A failed query gives an empty text and leaves g_files.error alone, so a caller cannot tell it
// from a drive without a label.
TextString volume_label() {
    char label[261];
    uint32_t serial;
    if (!platform::volume_information(nullptr, label, sizeof label, serial)) return TextString();
    return text_from_chars(label);
}

// Unlike the directory name, an empty label is passed on to the platform call, and only that
// call's result decides the error flag.
void set_volume_label(const TextString& label) {
    if (!platform::set_volume_label(label.chars())) g_files.error = true;
}

// The label is fetched only because the query returns both. The serial is unsigned, so 0xFFFFFFFF
// comes back as 4294967295 rather than as a negative number; a failed query gives 0 without
// setting the error flag.
double volume_serial() {
    char label[261];
    uint32_t serial = 0;
    if (!platform::volume_information(nullptr, label, sizeof label, serial)) return 0;
    return serial;
}

double drive_type() {
    return platform::drive_type();
}

// A failed query shows as 0 and sets no error flag. A double holds byte counts exactly up to 2 to
// the power 53.
double disk_size() {
    uint64_t total, free;
    disk_space(total, free);
    return static_cast<double>(total);
}

// Runs the same query as disk_size and keeps the other half, so two calls in a row may see the
// drive at different moments.
double disk_free() {
    uint64_t total, free;
    disk_space(total, free);
    return static_cast<double>(free);
}

void exec_current_dir(const ExecItem*, TextString* out) {
    *out = current_dir();
}
// The operand is read into a local text first; set_current_dir then does the checking and the
// error reporting.
void exec_set_current_dir(const ExecItem* self) {
    Operands op(self);
    TextString name;
    op.text(&name);
    set_current_dir(name);
}
void exec_volume_label(const ExecItem*, TextString* out) {
    *out = volume_label();
}
void exec_set_volume_label(const ExecItem* self) {
    Operands op(self);
    TextString label;
    op.text(&label);
    set_volume_label(label);
}
double exec_volume_serial(const ExecItem*) {
    return volume_serial();
}
double exec_drive_type(const ExecItem*) {
    return drive_type();
}
double exec_disk_size(const ExecItem*) {
    return disk_size();
}
double exec_disk_free(const ExecItem*) {
    return disk_free();
}

namespace {

// The rows of the current directory and drive.
const ElementRow DIRECTORY_ROWS[] = {
    nullary<exec_current_dir>(EL_current_dir),
    operand<exec_set_current_dir>(EL_current_dir, ValueType::TEXT),
    nullary<exec_volume_label>(EL_volume_label),
    operand<exec_set_volume_label>(EL_volume_label, ValueType::TEXT),
    nullary<exec_volume_serial>(EL_volume_serial),
    nullary<exec_drive_type>(EL_drive_type),
    nullary<exec_disk_size>(EL_disk_size),
    nullary<exec_disk_free>(EL_disk_free),
};

} // namespace

const ElementTable DIRECTORY_ELEMENTS = element_table(DIRECTORY_ROWS);

} // namespace kuvix

// Attributes and times: tested and read on the read file, changed on the write file.
#include <cmath>

#include "devices/files/file_channels.h"
#include "devices/files/file_elements.h"
#include "devices/files/file_exec.h"
#include "devices/files/file_operations.h"
#include "exec/exec.h"
#include "foundation/integers.h"

namespace kuvix {

// Both channels are closed first, so bytes still pending in the write buffer reach their file
// before its attributes are read. An empty name takes the same path as a failed query: the error
// flag is set and the answer is false.
bool file_attribute(uint32_t bit) {
    files_close_channels();
    const TextString& name = g_read_channel.name;
    uint32_t a = name.empty() ? platform::FILE_NO_ATTRIBUTES : platform::file_attributes(name.chars());
    if (a == platform::FILE_NO_ATTRIBUTES) {
        g_files.error = true;
        return false;
    }
    return (a & bit) != 0;
}

// Reads the present attributes, changes the one bit and writes the whole set back, so the other
// switches keep their state. It works on the write channel's name, while file_attribute tests the
// read channel's.
void file_set_attribute(uint32_t bit, bool on) {
    files_close_channels();
    const TextString& name = g_write_channel.name;
    uint32_t a = name.empty() ? platform::FILE_NO_ATTRIBUTES : platform::file_attributes(name.chars());
    if (a == platform::FILE_NO_ATTRIBUTES) {
        g_files.error = true;
        return;
    }
    // With attributes 33 (32 + 1), switching bit 1 off gives 32, while switching it on leaves 33
    // and ends at the next line without a platform call.
    uint32_t changed = on ? (a | bit) : (a & ~bit);
    if (changed == a) return;
    // These two bits describe the file and are not passed back when setting. A directory with
    // attributes 48 (32 + 16) made read-only becomes 49 and is sent as 33.
    changed &= ~(platform::ATTRIBUTE_DIRECTORY | platform::ATTRIBUTE_COMPRESSED);
    if (!platform::file_set_attributes(name.chars(), changed)) g_files.error = true;
}

// One unit of the value is 10000000 steps of the stamp, so 1.5 becomes 15000000.
uint64_t time_value_to_stamp(double value) {
    double units = round_even(value * 10000000.0);
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // ends as 0 together with zero and negative values.
    if (!(units > 0)) return 0;
    // The constant is 2 to the power 64. Converting a double of that size or more to uint64_t is
    // undefined, so the result is held at the largest stamp.
    if (units >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(units);
}

// Closing the channels first gets pending writes into the file before its times are read. The
// platform's stamps are in UTC and the result is in local time; a missing name, a failed query or
// a failed conversion sets the error flag and gives 0.
double file_time(platform::FileTime which) {
    files_close_channels();
    const TextString& name = g_read_channel.name;
    platform::FileTimes times;
    uint64_t local;
    if (name.empty() || !platform::file_times(name.chars(), times)) {
        g_files.error = true;
        return 0;
    }
    uint64_t utc = which == platform::FileTime::CREATED    ? times.created
                   : which == platform::FileTime::ACCESSED ? times.accessed
                                                           : times.written;
    if (!platform::time_utc_to_local(utc, local)) {
        g_files.error = true;
        return 0;
    }
    return time_stamp_to_value(local);
}

// The reverse of file_time, on the write file: value to local stamp, then to UTC, then to the open
// file. The conversion comes before the opening, so a value that cannot be converted leaves the
// file untouched.
void file_set_time(platform::FileTime which, double value) {
    uint64_t utc;
    if (!platform::time_local_to_utc(time_value_to_stamp(value), utc)) {
        g_files.error = true;
        return;
    }
    // A failed opening has already set the error flag. The channel stays open afterwards, until a
    // close or the idle countdown.
    if (!files_open_write()) return;
    // Pending bytes go first, or their write would stamp the file again.
    files_flush();
    if (!platform::file_set_time(g_write_channel.file, which, utc)) g_files.error = true;
}

namespace {

// The attribute bit is fixed at compile time, which gives each element a plain function without a
// bit operand.
template <uint32_t BIT> uint8_t test_attribute() {
    return file_attribute(BIT);
}
// The truth operand decides between setting and clearing the bit.
template <uint32_t BIT> void set_attribute(const ExecItem* self) {
    Operands op(self);
    file_set_attribute(BIT, op.truth());
}

} // namespace

uint8_t exec_attr_readonly(const ExecItem*) {
    return test_attribute<1>();
}
uint8_t exec_attr_hidden(const ExecItem*) {
    return test_attribute<2>();
}
uint8_t exec_attr_system(const ExecItem*) {
    return test_attribute<4>();
}
// Directory, temporary, compressed and offline can only be tested; the table has no setting row
// for them.
uint8_t exec_attr_directory(const ExecItem*) {
    return test_attribute<16>();
}
uint8_t exec_attr_archive(const ExecItem*) {
    return test_attribute<32>();
}
uint8_t exec_attr_temporary(const ExecItem*) {
    return test_attribute<256>();
}
uint8_t exec_attr_compressed(const ExecItem*) {
    return test_attribute<2048>();
}
uint8_t exec_attr_offline(const ExecItem*) {
    return test_attribute<4096>();
}
void exec_set_attr_readonly(const ExecItem* self) {
    set_attribute<1>(self);
}
void exec_set_attr_hidden(const ExecItem* self) {
    set_attribute<2>(self);
}
void exec_set_attr_system(const ExecItem* self) {
    set_attribute<4>(self);
}
void exec_set_attr_archive(const ExecItem* self) {
    set_attribute<32>(self);
}

double exec_file_time_created(const ExecItem*) {
    return file_time(platform::FileTime::CREATED);
}
double exec_file_time_accessed(const ExecItem*) {
    return file_time(platform::FileTime::ACCESSED);
}
double exec_file_time_written(const ExecItem*) {
    return file_time(platform::FileTime::WRITTEN);
}
// The operand is a local time in the same scale that exec_file_time_created returns, so a time
// read from one file can be given to another.
void exec_set_file_time_created(const ExecItem* self) {
    Operands op(self);
    file_set_time(platform::FileTime::CREATED, op.number());
}
void exec_set_file_time_accessed(const ExecItem* self) {
    Operands op(self);
    file_set_time(platform::FileTime::ACCESSED, op.number());
}
void exec_set_file_time_written(const ExecItem* self) {
    Operands op(self);
    file_set_time(platform::FileTime::WRITTEN, op.number());
}

namespace {

// The rows of attributes and times of a file.
const ElementRow FILE_ATTRIBUTE_ROWS[] = {
    nullary<exec_attr_readonly>(EL_attr_readonly),
    operand<exec_set_attr_readonly>(EL_attr_readonly, ValueType::TRUTH),
    nullary<exec_attr_hidden>(EL_attr_hidden),
    operand<exec_set_attr_hidden>(EL_attr_hidden, ValueType::TRUTH),
    nullary<exec_attr_system>(EL_attr_system),
    operand<exec_set_attr_system>(EL_attr_system, ValueType::TRUTH),
    nullary<exec_attr_directory>(EL_attr_directory),
    nullary<exec_attr_archive>(EL_attr_archive),
    operand<exec_set_attr_archive>(EL_attr_archive, ValueType::TRUTH),
    nullary<exec_attr_temporary>(EL_attr_temporary),
    nullary<exec_attr_compressed>(EL_attr_compressed),
    nullary<exec_attr_offline>(EL_attr_offline),
    nullary<exec_file_time_created>(EL_file_time_created),
    operand<exec_set_file_time_created>(EL_file_time_created, ValueType::NUMBER),
    nullary<exec_file_time_accessed>(EL_file_time_accessed),
    operand<exec_set_file_time_accessed>(EL_file_time_accessed, ValueType::NUMBER),
    nullary<exec_file_time_written>(EL_file_time_written),
    operand<exec_set_file_time_written>(EL_file_time_written, ValueType::NUMBER),
};

} // namespace

const ElementTable FILE_ATTRIBUTE_ELEMENTS = element_table(FILE_ATTRIBUTE_ROWS);

} // namespace kuvix

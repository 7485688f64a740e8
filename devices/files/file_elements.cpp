// Rows of the file elements. A value that is also a command (set with one operand) has two rows.
#include "devices/files/file_elements.h"

#include "devices/files/file_channels.h"
#include "devices/files/file_exec.h"

namespace kuvix {

namespace {

constexpr ValueType NUMBER = ValueType::NUMBER;
constexpr ValueType TRUTH = ValueType::TRUTH;
constexpr ValueType TEXT = ValueType::TEXT;

const ElementRow FILE_ROWS[] = {
    // Channels and positions.
    nullary(EL_read_file_name, exec_read_file_name),
    operand(EL_read_file_name, exec_set_read_file_name, TEXT),
    nullary(EL_write_file_name, exec_write_file_name),
    operand(EL_write_file_name, exec_set_write_file_name, TEXT),
    nullary(EL_read_position, exec_read_position),
    operand(EL_read_position, exec_set_read_position, NUMBER),
    nullary(EL_write_position, exec_write_position),
    operand(EL_write_position, exec_set_write_position, NUMBER),
    nullary(EL_file_size, exec_file_size),
    operand(EL_file_size, exec_set_file_size, NUMBER),
    nullary(EL_file_error, exec_file_error),
    operand(EL_file_error, exec_set_file_error, TRUTH),
    nullary(EL_unicode_text, exec_unicode_text),
    operand(EL_unicode_text, exec_set_unicode_text, TRUTH),
    nullary(EL_text_length_fixed, exec_text_length_fixed),
    operand(EL_text_length_fixed, exec_set_text_length_fixed, NUMBER),

    // Numbers and truth values.
    nullary(EL_file_int8, exec_read_int8),
    operand(EL_file_int8, exec_write_int8, NUMBER),
    nullary(EL_file_uint8, exec_read_uint8),
    operand(EL_file_uint8, exec_write_uint8, NUMBER),
    nullary(EL_file_int16, exec_read_int16),
    operand(EL_file_int16, exec_write_int16, NUMBER),
    nullary(EL_file_uint16, exec_read_uint16),
    operand(EL_file_uint16, exec_write_uint16, NUMBER),
    nullary(EL_file_int24, exec_read_int24),
    operand(EL_file_int24, exec_write_int24, NUMBER),
    nullary(EL_file_uint24, exec_read_uint24),
    operand(EL_file_uint24, exec_write_uint24, NUMBER),
    nullary(EL_file_int32, exec_read_int32),
    operand(EL_file_int32, exec_write_int32, NUMBER),
    nullary(EL_file_uint32, exec_read_uint32),
    operand(EL_file_uint32, exec_write_uint32, NUMBER),
    nullary(EL_file_float, exec_read_float),
    operand(EL_file_float, exec_write_float, NUMBER),
    nullary(EL_file_double, exec_read_double),
    operand(EL_file_double, exec_write_double, NUMBER),
    nullary(EL_file_bool, exec_read_bool),
    operand(EL_file_bool, exec_write_bool, TRUTH),

    // Texts.
    nullary(EL_file_text_zero, exec_read_text_zero),
    operand(EL_file_text_zero, exec_write_text_zero, TEXT),
    nullary(EL_file_text_line, exec_read_text_line),
    operand(EL_file_text_line, exec_write_text_line, TEXT),
    nullary(EL_file_text_fixed, exec_read_text_fixed),
    operand(EL_file_text_fixed, exec_write_text_fixed, TEXT),

    // Whole files.
    operand(EL_file_create, exec_file_create, TEXT),
    operand(EL_file_create, exec_file_create_command, TEXT),
    operand(EL_dir_create, exec_dir_create, TEXT),
    operand(EL_dir_create, exec_dir_create_command, TEXT),
    operand(EL_file_delete, exec_file_delete, TEXT),
    operand(EL_file_delete, exec_file_delete_command, TEXT),
    operand(EL_file_exists, exec_file_exists, TEXT),
    nullary(EL_file_copy, exec_file_copy),
    nullary(EL_file_copy, exec_file_copy_command),
    nullary(EL_file_move, exec_file_move),
    nullary(EL_file_move, exec_file_move_command),
    custom(EL_file_list, TEXT, compile_file_list),

    // Directories and drives.
    nullary(EL_current_dir, exec_current_dir),
    operand(EL_current_dir, exec_set_current_dir, TEXT),
    nullary(EL_volume_label, exec_volume_label),
    operand(EL_volume_label, exec_set_volume_label, TEXT),
    nullary(EL_volume_serial, exec_volume_serial),
    nullary(EL_drive_type, exec_drive_type),
    nullary(EL_disk_size, exec_disk_size),
    nullary(EL_disk_free, exec_disk_free),
    nullary(EL_file_alias, exec_file_alias),
    operand(EL_file_alias, exec_set_file_alias, TEXT),

    // Attributes and times.
    nullary(EL_attr_readonly, exec_attr_readonly),
    operand(EL_attr_readonly, exec_set_attr_readonly, TRUTH),
    nullary(EL_attr_hidden, exec_attr_hidden),
    operand(EL_attr_hidden, exec_set_attr_hidden, TRUTH),
    nullary(EL_attr_system, exec_attr_system),
    operand(EL_attr_system, exec_set_attr_system, TRUTH),
    nullary(EL_attr_directory, exec_attr_directory),
    nullary(EL_attr_archive, exec_attr_archive),
    operand(EL_attr_archive, exec_set_attr_archive, TRUTH),
    nullary(EL_attr_temporary, exec_attr_temporary),
    nullary(EL_attr_compressed, exec_attr_compressed),
    nullary(EL_attr_offline, exec_attr_offline),
    nullary(EL_file_time_created, exec_file_time_created),
    operand(EL_file_time_created, exec_set_file_time_created, NUMBER),
    nullary(EL_file_time_accessed, exec_file_time_accessed),
    operand(EL_file_time_accessed, exec_set_file_time_accessed, NUMBER),
    nullary(EL_file_time_written, exec_file_time_written),
    operand(EL_file_time_written, exec_set_file_time_written, NUMBER),
};

} // namespace

const ElementTable FILE_ELEMENTS = element_table(FILE_ROWS);

} // namespace kuvix

namespace kuvix {

namespace {
const ElementTable* const FILE_TABLES[] = {&FILE_ELEMENTS};
}

// Files close first at shutdown: what a program wrote is on disk before anything else can fail.
const Subsystem FILES_SUBSYSTEM = {
    .name = "files",
    .elements = FILE_TABLES,
    .tick_phase = TickPhase::DEVICE_TIMERS,
    .tick = files_tick,
    .shutdown = files_close_all,
};

} // namespace kuvix

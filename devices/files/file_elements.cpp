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
    nullary<exec_read_file_name>(EL_read_file_name),
    operand<exec_set_read_file_name>(EL_read_file_name, TEXT),
    nullary<exec_write_file_name>(EL_write_file_name),
    operand<exec_set_write_file_name>(EL_write_file_name, TEXT),
    nullary<exec_read_position>(EL_read_position),
    operand<exec_set_read_position>(EL_read_position, NUMBER),
    nullary<exec_write_position>(EL_write_position),
    operand<exec_set_write_position>(EL_write_position, NUMBER),
    nullary<exec_file_size>(EL_file_size),
    operand<exec_set_file_size>(EL_file_size, NUMBER),
    nullary<exec_file_error>(EL_file_error),
    operand<exec_set_file_error>(EL_file_error, TRUTH),
    nullary<exec_unicode_text>(EL_unicode_text),
    operand<exec_set_unicode_text>(EL_unicode_text, TRUTH),
    nullary<exec_text_length_fixed>(EL_text_length_fixed),
    operand<exec_set_text_length_fixed>(EL_text_length_fixed, NUMBER),

    // Numbers and truth values.
    nullary<exec_read_int8>(EL_file_int8),
    operand<exec_write_int8>(EL_file_int8, NUMBER),
    nullary<exec_read_uint8>(EL_file_uint8),
    operand<exec_write_uint8>(EL_file_uint8, NUMBER),
    nullary<exec_read_int16>(EL_file_int16),
    operand<exec_write_int16>(EL_file_int16, NUMBER),
    nullary<exec_read_uint16>(EL_file_uint16),
    operand<exec_write_uint16>(EL_file_uint16, NUMBER),
    nullary<exec_read_int24>(EL_file_int24),
    operand<exec_write_int24>(EL_file_int24, NUMBER),
    nullary<exec_read_uint24>(EL_file_uint24),
    operand<exec_write_uint24>(EL_file_uint24, NUMBER),
    nullary<exec_read_int32>(EL_file_int32),
    operand<exec_write_int32>(EL_file_int32, NUMBER),
    nullary<exec_read_uint32>(EL_file_uint32),
    operand<exec_write_uint32>(EL_file_uint32, NUMBER),
    nullary<exec_read_float>(EL_file_float),
    operand<exec_write_float>(EL_file_float, NUMBER),
    nullary<exec_read_double>(EL_file_double),
    operand<exec_write_double>(EL_file_double, NUMBER),
    nullary<exec_read_bool>(EL_file_bool),
    operand<exec_write_bool>(EL_file_bool, TRUTH),

    // Texts.
    nullary<exec_read_text_zero>(EL_file_text_zero),
    operand<exec_write_text_zero>(EL_file_text_zero, TEXT),
    nullary<exec_read_text_line>(EL_file_text_line),
    operand<exec_write_text_line>(EL_file_text_line, TEXT),
    nullary<exec_read_text_fixed>(EL_file_text_fixed),
    operand<exec_write_text_fixed>(EL_file_text_fixed, TEXT),

    // Whole files.
    operand<exec_file_create>(EL_file_create, TEXT),
    operand<exec_file_create_command>(EL_file_create, TEXT),
    operand<exec_dir_create>(EL_dir_create, TEXT),
    operand<exec_dir_create_command>(EL_dir_create, TEXT),
    operand<exec_file_delete>(EL_file_delete, TEXT),
    operand<exec_file_delete_command>(EL_file_delete, TEXT),
    operand<exec_file_exists>(EL_file_exists, TEXT),
    nullary<exec_file_copy>(EL_file_copy),
    nullary<exec_file_copy_command>(EL_file_copy),
    nullary<exec_file_move>(EL_file_move),
    nullary<exec_file_move_command>(EL_file_move),
    custom(EL_file_list, TEXT, compile_file_list),

    // Directories and drives.
    nullary<exec_current_dir>(EL_current_dir),
    operand<exec_set_current_dir>(EL_current_dir, TEXT),
    nullary<exec_volume_label>(EL_volume_label),
    operand<exec_set_volume_label>(EL_volume_label, TEXT),
    nullary<exec_volume_serial>(EL_volume_serial),
    nullary<exec_drive_type>(EL_drive_type),
    nullary<exec_disk_size>(EL_disk_size),
    nullary<exec_disk_free>(EL_disk_free),
    nullary<exec_file_alias>(EL_file_alias),
    operand<exec_set_file_alias>(EL_file_alias, TEXT),

    // Attributes and times.
    nullary<exec_attr_readonly>(EL_attr_readonly),
    operand<exec_set_attr_readonly>(EL_attr_readonly, TRUTH),
    nullary<exec_attr_hidden>(EL_attr_hidden),
    operand<exec_set_attr_hidden>(EL_attr_hidden, TRUTH),
    nullary<exec_attr_system>(EL_attr_system),
    operand<exec_set_attr_system>(EL_attr_system, TRUTH),
    nullary<exec_attr_directory>(EL_attr_directory),
    nullary<exec_attr_archive>(EL_attr_archive),
    operand<exec_set_attr_archive>(EL_attr_archive, TRUTH),
    nullary<exec_attr_temporary>(EL_attr_temporary),
    nullary<exec_attr_compressed>(EL_attr_compressed),
    nullary<exec_attr_offline>(EL_attr_offline),
    nullary<exec_file_time_created>(EL_file_time_created),
    operand<exec_set_file_time_created>(EL_file_time_created, NUMBER),
    nullary<exec_file_time_accessed>(EL_file_time_accessed),
    operand<exec_set_file_time_accessed>(EL_file_time_accessed, NUMBER),
    nullary<exec_file_time_written>(EL_file_time_written),
    operand<exec_set_file_time_written>(EL_file_time_written, NUMBER),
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

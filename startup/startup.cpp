// Start-up and shutdown: one straight sequence from the process entry to the exit code.
#include "startup/startup.h"

#include "compiler/compile.h"
#include "executor/main_window.h"
#include "executor/message_loop.h"
#include "executor/program_elements.h"
#include "executor/runtime_state.h"
#include "executor/subsystem.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "graphics/palette.h"
#include "image/block_codec.h"
#include "image/image_location.h"
#include "image/language.h"
#include "image/loader.h"
#include "image/program_image.h"
#include "library/tables.h"
#include "platform/gdi_palette.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "startup/subsystems.h"

#include <cmath>
#include <cstdlib>

namespace kuvix {

namespace {

constexpr int LOADER_RESOURCE_ID = 54;

void probe_system() {
    g_runtime.os = platform::os_version();
    uint32_t code_page = platform::ansi_code_page();
    g_runtime.system_charset = charset_for_code_page(code_page);
    choose_language(code_page);
    // Noted before the program has a window of its own, so that exit_process can give the
    // foreground back.
    g_runtime.previous_foreground = platform::foreground_window();
    g_runtime.screen = platform::screen_metrics();
    g_runtime.half_fullscreen_width = g_runtime.screen.fullscreen_width / 2;
    g_runtime.half_fullscreen_height = g_runtime.screen.fullscreen_height / 2;
}

// The colour lookup table, decoded once from the LOADER resource; lives for the whole run.
void decode_color_lookup_table() {
    const uint8_t* resource;
    uint32_t size;
    // The packed data starts after 6 bytes. The size check keeps the unsigned size - 6 from
    // wrapping: a size of 5 would become 4294967295.
    if (!platform::find_resource("LOADER", LOADER_RESOURCE_ID, resource, size) || size < 6)
        exit_process(EXIT_BAD_IMAGE);
    static uint8_t table[RGB_INDEX_TABLE_SIZE];
    block_decompress(table, RGB_INDEX_TABLE_SIZE, resource + 6, size - 6);
    g_palette.rgb_index = table;
}

void check_program_image() {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!locate_image(data, size)) exit_process(EXIT_BAD_IMAGE);
    ImageCheck check = check_image(data, size);
    // Two results are accepted, and which of them it was stays in g_image as its last field.
    if (check != ImageCheck::NORMAL && check != ImageCheck::ALTERNATE) exit_process(EXIT_BAD_IMAGE);
    g_image = {data, size, check == ImageCheck::ALTERNATE};
}

} // namespace

uint32_t random_seed_from_time(const LocalTime& t) {
    // Unsigned, so overflow wraps modulo 2^32. Day 1 at minute 1, second 2, millisecond 3 gives
    // mix 2567 + 274 + 3 = 2844 and the seed 1384672500 - 1331825386 = 52847114. Hour, month and
    // year play no part.
    uint32_t mix = 2567u * static_cast<uint32_t>(t.minute) + 137u * static_cast<uint32_t>(t.second) +
                   static_cast<uint32_t>(t.millisecond);
    return mix * 486875u - static_cast<uint32_t>(t.day) * 1331825386u;
}

void prepare_program() {
    probe_system();
    set_exit_handler(exit_process);
    if (!memory_init()) exit_process(EXIT_OUT_OF_MEMORY);
    // Reads the version that probe_system stored, so it must come after it; a negative word
    // selects the shorter period.
    g_runtime.timer_period_ms = g_runtime.os.version_word < 0 ? 30 : 60;
    g_runtime.random_seed = random_seed_from_time(platform::local_time());
    platform::set_fpu_extended();
    g_executable_path = text_from_chars(platform::module_path());

    // The colours must be built first, since the system palette is created from them.
    build_palette(g_palette);
    g_runtime.system_palette =
        platform::create_palette(reinterpret_cast<const uint8_t*>(g_palette.header.colors), PALETTE_USED);
    decode_color_lookup_table();
    start_number_library(g_runtime.random_seed); // the factorial table and the generator's seed

    g_command_line = text_from_chars(platform::command_line());
    check_program_image();
    if (load_program_image() != LoadResult::OK) exit_process(EXIT_BAD_IMAGE);
    // The elements are registered from the installed subsystems and compiling comes last, so this
    // order has to stay.
    install_subsystems(runtime_subsystems());
    register_subsystem_elements();
    compile_program();
}

void run_startup() {
    prepare_program();
    if (!create_main_window()) exit_process(EXIT_NO_WINDOW);
    // For language id 9 the user's current keyboard layout is left alone.
    if (g_language.language_id != 9)
        activate_keyboard_layout(g_language.language_id, platform::activate_keyboard_layout);
    run_program();
    exit_process(g_runtime.return_code);
}

void exit_process(uint32_t code) {
    // Subsystems go first, while the pools and the memory they may still use exist; memory itself
    // goes after the pools.
    shutdown_run_time();
    platform::delete_palette(g_runtime.system_palette);
    g_runtime.system_palette = nullptr;
    platform::free_optional_libraries();
    pools_clear();
    memory_shutdown();
    // Only when the program is still the active one, so that a user who has switched elsewhere is
    // not pulled away.
    if (g_runtime.application_active) platform::set_foreground_window(g_runtime.previous_foreground);
    // The qualifier matters: the plain name would call this function again.
    platform::exit_process(code);
}

} // namespace kuvix

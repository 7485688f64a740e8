// Start-up and shutdown: one straight sequence from the process entry to the exit code.
#include "executor/image_location.h"
#include "executor/runtime.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "graphics/palette.h"
#include "image/block_codec.h"
#include "image/language.h"
#include "image/program_image.h"
#include "platform/gdi_palette.h"
#include "platform/resources.h"

#include <cmath>
#include <cstdlib>

namespace kuvix {

// Static storage starts zeroed, so an exit before the palette exists passes a null handle to its
// deletion and leaves the foreground window alone.
RuntimeState g_runtime;

namespace {

constexpr int LOADER_RESOURCE_ID = 54;

void probe_system() {
    g_runtime.os = platform_os_version();
    uint32_t code_page = platform_ansi_code_page();
    g_runtime.system_charset = charset_for_code_page(code_page);
    choose_language(code_page);
    const OsVersion& os = g_runtime.os;
    // Looked up at run time because the first Windows 95 lacks this function, and a static import
    // would stop the program from loading there.
    if (os.nt_based || (os.version_word < 0 && os.build > 1000))
        g_runtime.disk_free_space_ex = platform_load_optional("KERNEL32.DLL", "GetDiskFreeSpaceExA");
    // Taken before the program has a window of its own, so it records what was in front
    // beforehand.
    g_runtime.previous_foreground = platform_foreground_window();
    g_runtime.screen = platform_screen_metrics();
    g_runtime.half_fullscreen_width = g_runtime.screen.fullscreen_width / 2;
    g_runtime.half_fullscreen_height = g_runtime.screen.fullscreen_height / 2;
}

// The colour lookup table, decoded once from the LOADER resource; lives for the whole run.
void decode_color_lookup_table() {
    const uint8_t* resource;
    uint32_t size;
    // The size test also protects the subtraction below: with size 5, the unsigned size - 6 would
    // wrap to 4294967295. The size is read only when the resource was found.
    if (!platform_find_resource("LOADER", LOADER_RESOURCE_ID, resource, size) || size < 6)
        exit_process(EXIT_BAD_IMAGE);
    // Static because g_palette keeps a pointer to it after this function returns.
    static uint8_t table[RGB_INDEX_TABLE_SIZE];
    block_decompress(table, RGB_INDEX_TABLE_SIZE, resource + 6, size - 6);
    g_palette.rgb_index = table;
}

void check_program_image() {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!locate_image(data, size)) exit_process(EXIT_BAD_IMAGE);
    ImageCheck check = check_image(data, size);
    // Both accepted results go on; which of the two it was is kept in g_image's last field.
    if (check != ImageCheck::NORMAL && check != ImageCheck::ALTERNATE) exit_process(EXIT_BAD_IMAGE);
    g_image = {data, size, check == ImageCheck::ALTERNATE};
}

} // namespace

// The unsigned casts make overflow wrap modulo 2^32 instead of being undefined. Day 1, minute 1,
// second 2, millisecond 3 gives mix 2567 + 274 + 3 = 2844, and 2844 * 486875 - 1331825386 =
// 52847114.
uint32_t random_seed_from_time(const LocalTime& t) {
    uint32_t mix = 2567u * static_cast<uint32_t>(t.minute) + 137u * static_cast<uint32_t>(t.second) +
                   static_cast<uint32_t>(t.millisecond);
    return mix * 486875u - static_cast<uint32_t>(t.day) * 1331825386u;
}

// Halves go up: 2.5 becomes 3, while -0.5 becomes 0.
uint32_t return_code_from_number(double value) {
    double v = std::trunc(value + 0.5);
    if (!(v > 0)) return 0; // negative values and not-a-number
    // The limit comes before the cast, since converting a double beyond the uint32_t range is
    // undefined. Infinity ends here too.
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(v);
}

void run_startup() {
    probe_system();
    // From here on fatal_exit runs the full shutdown, so this comes before the steps that may need
    // it.
    set_exit_handler(exit_process);
    if (!memory_init()) exit_process(EXIT_OUT_OF_MEMORY);
    g_runtime.timer_period_ms = g_runtime.os.version_word < 0 ? 30 : 60;
    g_runtime.random_seed = random_seed_from_time(platform_local_time());
    platform_set_fpu_extended();
    g_runtime.executable_path = platform_module_path();

    build_palette(g_palette);
    // Must follow build_palette, whose colours it reads.
    g_runtime.system_palette =
        platform_create_palette(reinterpret_cast<const uint8_t*>(g_palette.header.colors), PALETTE_USED);
    decode_color_lookup_table();

    g_runtime.command_line = platform_command_line();
    check_program_image();

    exit_process(g_runtime.return_code);
}

void exit_process(uint32_t code) {
    // Shutdown of the running program's devices comes first, in its fixed order (added as they land).
    platform_delete_palette(g_runtime.system_palette);
    // Cleared so that a second pass through this function does not delete the same palette twice.
    g_runtime.system_palette = nullptr;
    platform_free_optional_libraries();
    // The pools give their storage back through the memory module, so they are emptied before it
    // shuts down.
    pools_clear();
    memory_shutdown();
    // Only done when the program had the focus; otherwise it would pull a window over the one the
    // user had switched to.
    if (g_runtime.application_active) platform_set_foreground_window(g_runtime.previous_foreground);
    platform_exit_process(code);
}

} // namespace kuvix

// A main window of 640 x 480 client pixels on the host's stand-in window system, with the window table
// started over it; the controls' fonts are released again afterwards.
#pragma once
#include <gtest/gtest.h>

#include "devices/controls/control_elements.h"
#include "devices/controls/controls.h"
#include "executor/main_window.h"
#include "executor/runtime_state.h"
#include "foundation/memory.h"
#include "graphics/fonts.h"
#include "platform/host_controls.h"
#include "platform/host_window.h"

namespace kuvix {

class ControlsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(memory_init());
        static const Subsystem* const ROWS[] = {&CONTROLS_SUBSYSTEM};
        install_subsystems(ROWS);
    }
    void SetUp() override {
        host_reset_windows();
        host_reset_controls();
        g_runtime.screen = {1024, 740, 1024, 768, 32};
        g_main_window = MainWindowState{};
        platform::register_window_class(WINDOW_CLASS_NAME, window_procedure);
        g_main_window.handle =
            platform::create_window(0, WINDOW_CLASS_NAME, "", 0, {100, 50, 740, 530}, nullptr);
        controls_start();
    }
    void TearDown() override {
        controls_shutdown();
        fonts_shutdown();
        host_reset_controls();
        host_reset_windows();
    }
    static WindowEntry& entry(int32_t n) { return g_windows.entries[n]; }
    static WindowHandle handle(int32_t n) { return g_windows.entries[n].handle; }
    // A control of this kind, made current and shown.
    static int32_t shown(int32_t kind, const char* titles = "") {
        int32_t n = create_control(kind, 0, text_from_chars(titles));
        set_entry_state(State::VISIBLE, true);
        return n;
    }
};

} // namespace kuvix

// The input model fed with the messages the window system sends, on the host's stand-in windows,
// pointer, keyboard and joysticks.
#include "devices/input/input_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "devices/controls/program_windows.h"
#include "executor/display_modes.h"
#include "executor/main_window.h"
#include "executor/message_loop.h"
#include "graphics/playfield_view.h"
#include "platform/host_input.h"
#include "platform/host_window.h"

namespace kuvix {
namespace {

constexpr uint32_t SCAN_LEFT_SHIFT = 0x2A, SCAN_CTRL = 0x1D, SCAN_ALT = 0x38;

// A key message as the window system makes it: the scan code in bits 16 .. 23, the extended flag in
// bit 24, the previous state and the transition in bits 30 and 31 for releases.
WindowMessage key_message(uint32_t message, int32_t key, uint32_t scan = 0, bool extended = false) {
    bool up = message == MSG_KEYUP || message == MSG_SYSKEYUP;
    intptr_t lparam = 1 | intptr_t(scan) << 16 | intptr_t(extended) << 24 | (up ? intptr_t(3) << 30 : 0);
    return {g_main_window.handle, message, static_cast<uintptr_t>(key), lparam};
}
bool press(int32_t key, uint32_t scan = 0, bool extended = false) {
    return input_filter(key_message(MSG_KEYDOWN, key, scan, extended));
}
bool release(int32_t key, uint32_t scan = 0, bool extended = false) {
    return input_filter(key_message(MSG_KEYUP, key, scan, extended));
}
intptr_t point(int32_t x, int32_t y) {
    return intptr_t(uint16_t(x)) | intptr_t(uint16_t(y)) << 16;
}
void mouse(uint32_t message, int32_t x, int32_t y, uintptr_t buttons = 0, WindowHandle window = nullptr) {
    input_filter({window != nullptr ? window : g_main_window.handle, message, buttons, point(x, y)});
}
std::vector<int> drain_keys() {
    std::vector<int> codes;
    uint8_t c;
    while (g_input.keys.take(c)) codes.push_back(c);
    return codes;
}

// The main window's client area is 320 x 240 pixels at (100, 50) on the screen.
class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        host_reset_windows();
        input_reset();
        g_main_window = MainWindowState{};
        g_full_screen = FullScreenState{};
        g_playfield_view = PlayfieldView{};
        g_current_program_window = nullptr;
        paused = false;
        ASSERT_TRUE(platform::register_window_class(WINDOW_CLASS_NAME, window_procedure));
        g_main_window.handle =
            platform::create_window(0, WINDOW_CLASS_NAME, "", 0, {100, 50, 420, 290}, nullptr);
        g_playfield_view = {1.0, 0, 0, 320, 240};
    }
    void TearDown() override {
        full_screen_leave();
        g_main_window = MainWindowState{};
        g_current_program_window = nullptr;
        paused = false;
        host_reset_windows();
    }
};

TEST_F(Input, KeyCodesTellTheKeypadAndTheRightHandKeysApart) {
    struct Case {
        int32_t key;
        uint32_t scan;
        bool extended;
        int32_t code;
    } cases[] = {
        {KEY_SHIFT, SCAN_LEFT_SHIFT, false, KEY_SHIFT},
        {KEY_SHIFT, SCAN_RIGHT_SHIFT, false, KEY_RIGHT_SHIFT},
        {KEY_SHIFT, SCAN_RIGHT_SHIFT, true, KEY_RIGHT_SHIFT},
        {KEY_ENTER, 0x1C, false, KEY_ENTER},
        {KEY_ENTER, 0x1C, true, KEY_PAD_ENTER},
        {KEY_CTRL, SCAN_CTRL, true, KEY_RIGHT_CTRL},
        {KEY_ALT, SCAN_ALT, true, KEY_RIGHT_ALT},
        {KEY_ALT, SCAN_ALT, false, KEY_ALT},
        // Arrows and the editing block: extended on their own keys, not on the keypad with Num Lock off.
        {37, 0x4B, true, 37},
        {37, 0x4B, false, 100},
        {38, 0x48, false, 104},
        {39, 0x4D, false, 102},
        {40, 0x50, false, 98},
        {33, 0x49, false, 105},
        {34, 0x51, false, 99},
        {35, 0x4F, false, 97},
        {36, 0x47, false, 103},
        {45, 0x52, false, 96},
        {45, 0x52, true, 45},
        {46, 0x53, false, 110},
        {12, 0x4C, false, 101},
        {100, 0x4B, false, 100}, // the keypad 4 with Num Lock on
        {'A', 0x1E, false, 'A'},
        {KEY_F10, 0x44, false, KEY_F10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translate_key(c.key, c.scan, c.extended), c.code)
            << c.key << " scan " << c.scan << " ext " << c.extended;
}

TEST_F(Input, TheKeyBufferKeepsTheNewest19Presses) {
    EXPECT_TRUE(g_input.keys.empty());
    for (int i = 0; i < 25; ++i) press('A' + i);
    std::vector<int> codes = drain_keys();
    ASSERT_EQ(codes.size(), 19u);
    EXPECT_EQ(codes.front(), 'A' + 6) << "the 7th press is the oldest kept";
    EXPECT_EQ(codes.back(), 'A' + 24);
    // Auto-repeat presses are written too, but a key is held once.
    press('1');
    press('1');
    EXPECT_EQ(drain_keys(), (std::vector<int>{'1', '1'}));
    EXPECT_EQ(g_input.held_count, 26);
    // A message with a code no key has is not recorded: 0 would read as an empty buffer, 0x141 as 0x41.
    press(0);
    press(0x141);
    EXPECT_TRUE(g_input.keys.empty());
    EXPECT_EQ(g_input.held_count, 26);
}

TEST_F(Input, HeldKeysAndTheirCount) {
    EXPECT_TRUE(key_test(0)) << "nothing held at the start";
    press('A');
    press(37, 0x4B, true);
    EXPECT_TRUE(key_test('A'));
    EXPECT_TRUE(key_test(37));
    EXPECT_FALSE(key_test(0));
    EXPECT_FALSE(key_test(256));
    EXPECT_FALSE(key_test(-1));
    release('A');
    release('A'); // a release of a key not held changes nothing
    EXPECT_EQ(g_input.held_count, 1);
    release(37, 0x4B, true);
    EXPECT_TRUE(key_test(0));
    // Gaining the focus forgets what was held while another window had it.
    press('B');
    input_window_message({g_main_window.handle, MSG_SETFOCUS, 0, 0}, nullptr);
    EXPECT_FALSE(key_test('B'));
    EXPECT_TRUE(key_test(0));
}

// AltGr comes as a left Ctrl press and an extended Alt press; its release as both releases.
TEST_F(Input, AltGrGivesTheRightAltAloneAndLeavesNoKeyHeldAfter) {
    press(KEY_CTRL, SCAN_CTRL);
    EXPECT_FALSE(press(KEY_ALT, SCAN_ALT, true)) << "the right Alt reaches the window (for its characters)";
    EXPECT_EQ(drain_keys(), std::vector<int>{KEY_RIGHT_ALT});
    EXPECT_FALSE(key_test(KEY_CTRL));
    EXPECT_TRUE(key_test(KEY_RIGHT_ALT));
    release(KEY_CTRL, SCAN_CTRL);
    release(KEY_ALT, SCAN_ALT, true);
    EXPECT_TRUE(key_test(0)) << "no key held once AltGr is up";
    EXPECT_EQ(g_input.held_count, 0);

    // With the left Ctrl held by the user, it stays held under AltGr.
    press(KEY_CTRL, SCAN_CTRL);
    drain_keys();
    press(KEY_CTRL, SCAN_CTRL);
    press(KEY_ALT, SCAN_ALT, true);
    EXPECT_EQ(drain_keys(), std::vector<int>{KEY_RIGHT_ALT});
    EXPECT_TRUE(key_test(KEY_CTRL));
    EXPECT_EQ(g_input.held_count, 2);

    // A Ctrl already read by the program is not taken back.
    input_reset();
    press(KEY_CTRL, SCAN_CTRL);
    drain_keys();
    press(KEY_ALT, SCAN_ALT, true);
    EXPECT_EQ(drain_keys(), std::vector<int>{KEY_RIGHT_ALT});
    EXPECT_TRUE(key_test(KEY_CTRL));
}

TEST_F(Input, BothShiftKeysReleasedInAnyOrderLeaveNeitherHeld) {
    for (bool right_first : {false, true}) {
        input_reset();
        press(KEY_SHIFT, SCAN_LEFT_SHIFT);
        press(KEY_SHIFT, SCAN_RIGHT_SHIFT);
        EXPECT_TRUE(key_test(KEY_SHIFT) && key_test(KEY_RIGHT_SHIFT));
        // The first release: the other Shift is still down.
        g_host_input.down[KEY_SHIFT] = true;
        release(KEY_SHIFT, right_first ? SCAN_RIGHT_SHIFT : SCAN_LEFT_SHIFT);
        EXPECT_EQ(key_test(KEY_SHIFT), right_first);
        EXPECT_EQ(key_test(KEY_RIGHT_SHIFT), !right_first);
        // The second release is reported for the first key again, as the system may do.
        g_host_input.down[KEY_SHIFT] = false;
        release(KEY_SHIFT, right_first ? SCAN_RIGHT_SHIFT : SCAN_LEFT_SHIFT);
        EXPECT_FALSE(key_test(KEY_SHIFT)) << right_first;
        EXPECT_FALSE(key_test(KEY_RIGHT_SHIFT)) << right_first;
        EXPECT_TRUE(key_test(0));
    }
}

TEST_F(Input, PauseHoldsUntilAPressThatIsNotRecorded) {
    EXPECT_TRUE(press(KEY_PAUSE));
    EXPECT_TRUE(paused);
    EXPECT_TRUE(key_test(KEY_PAUSE));
    EXPECT_FALSE(key_test(0)) << "paused is not 'no key'";
    EXPECT_TRUE(press('X')) << "the press that ends the pause is taken";
    EXPECT_FALSE(paused);
    EXPECT_FALSE(key_test(KEY_PAUSE));
    EXPECT_FALSE(key_test('X'));
    EXPECT_TRUE(g_input.keys.empty());
    release('X');
    EXPECT_TRUE(key_test(0));
}

TEST_F(Input, AltAndF10AreTakenAndAltEnterSwitchesTheScreen) {
    EXPECT_TRUE(input_filter(key_message(MSG_SYSKEYDOWN, KEY_ALT, SCAN_ALT)));
    EXPECT_TRUE(input_filter(key_message(MSG_SYSKEYUP, KEY_ALT, SCAN_ALT)));
    EXPECT_TRUE(press(KEY_F10, 0x44));
    EXPECT_TRUE(release(KEY_F10, 0x44));
    EXPECT_FALSE(press('A'));
    EXPECT_EQ(drain_keys(), (std::vector<int>{KEY_ALT, KEY_F10, 'A'}));

    EXPECT_TRUE(input_filter(key_message(MSG_SYSKEYDOWN, KEY_ENTER, 0x1C)));
    EXPECT_TRUE(g_full_screen.active);
    EXPECT_TRUE(input_filter(key_message(MSG_SYSKEYDOWN, KEY_ENTER, 0x1C)));
    EXPECT_FALSE(g_full_screen.active);
    EXPECT_TRUE(g_input.keys.empty()) << "Alt+Enter is never recorded";
    EXPECT_FALSE(press(KEY_ENTER, 0x1C)) << "Enter alone is a key like the others";
    EXPECT_EQ(drain_keys(), std::vector<int>{KEY_ENTER});
}

TEST_F(Input, LockStatesFollowTheKeyboardUnlessTheProgramSetThem) {
    platform::set_key_toggle(KEY_CAPSLOCK, true);
    platform::set_key_toggle(KEY_NUMLOCK, true);
    input_window_message({g_main_window.handle, MSG_SETFOCUS, 0, 0}, nullptr);
    EXPECT_TRUE(g_main_window.lock_on[LOCK_CAPS]);
    EXPECT_TRUE(g_main_window.lock_on[LOCK_NUM]);
    EXPECT_FALSE(g_main_window.lock_on[LOCK_SCROLL]);

    platform::set_key_toggle(KEY_SCROLLLOCK, true); // the user pressed Scroll Lock
    press(KEY_SCROLLLOCK, 0x46);
    EXPECT_TRUE(g_main_window.lock_on[LOCK_SCROLL]);

    request_lock_key(LOCK_CAPS, false);
    press(KEY_CAPSLOCK, 0x3A); // before the pump applied the request: the program's state stands
    EXPECT_FALSE(g_main_window.lock_on[LOCK_CAPS]);
    int32_t presses = g_host_input.presses[KEY_CAPSLOCK];
    apply_lock_key_requests();
    EXPECT_EQ(g_host_input.presses[KEY_CAPSLOCK], presses + 1)
        << "the keyboard's toggle is changed by a press";
    EXPECT_FALSE(platform::key_toggled(KEY_CAPSLOCK));
    apply_lock_key_requests();
    EXPECT_EQ(g_host_input.presses[KEY_CAPSLOCK], presses + 1) << "nothing pending, nothing pressed";

    // The messages of the run-time's own press change the state, nothing else.
    drain_keys();
    int32_t held = g_input.held_count;
    g_host_input.own_input = true;
    platform::set_key_toggle(KEY_CAPSLOCK, true);
    EXPECT_TRUE(press(KEY_CAPSLOCK, 0x3A));
    EXPECT_TRUE(release(KEY_CAPSLOCK, 0x3A));
    g_host_input.own_input = false;
    EXPECT_TRUE(g_main_window.lock_on[LOCK_CAPS]);
    EXPECT_TRUE(g_input.keys.empty());
    EXPECT_EQ(g_input.held_count, held);
}

TEST_F(Input, CharactersGoToTheirOwnRing) {
    for (char c : {'h', 'i', '\xE9'})
        EXPECT_FALSE(input_filter({g_main_window.handle, MSG_CHAR, uint8_t(c), 1}));
    input_filter({g_main_window.handle, MSG_SYSCHAR, 'x', 1});
    std::string got;
    char c;
    while (g_input.chars.take(c)) got += c;
    EXPECT_EQ(got, "hi\xE9x");
    EXPECT_TRUE(g_input.keys.empty());
}

TEST_F(Input, ClicksAndHeldButtonsComeFromTheMessages) {
    mouse(MSG_LBUTTONDOWN, 5, 5, MOUSE_BUTTON_LEFT);
    EXPECT_TRUE(g_input.left.held);
    EXPECT_TRUE(g_input.left.clicked);
    EXPECT_FALSE(g_input.left.double_clicked);
    mouse(MSG_MOUSEMOVE, 6, 5, MOUSE_BUTTON_LEFT | MOUSE_BUTTON_RIGHT);
    EXPECT_TRUE(g_input.right.held) << "held flags follow every message's button state";
    EXPECT_FALSE(g_input.right.clicked);
    mouse(MSG_LBUTTONUP, 6, 5, MOUSE_BUTTON_RIGHT);
    EXPECT_FALSE(g_input.left.held);
    EXPECT_TRUE(g_input.left.clicked) << "a click stays until it is read";
    mouse(MSG_RBUTTONDBLCLK, 6, 5, MOUSE_BUTTON_RIGHT);
    EXPECT_TRUE(g_input.right.clicked && g_input.right.double_clicked);

    // Over the frame only the position and the releases count.
    input_filter({g_main_window.handle, MSG_NCLBUTTONDOWN, 2, point(150, 40)});
    EXPECT_FALSE(g_input.left.held);
    EXPECT_EQ(g_input.pixel_x, 50);
    EXPECT_EQ(g_input.pixel_y, -10);
    input_filter({g_main_window.handle, MSG_NCRBUTTONUP, 2, point(150, 40)});
    EXPECT_FALSE(g_input.right.held);

    mouse(MSG_MOUSEMOVE, 6, 5, MOUSE_BUTTON_LEFT | MOUSE_BUTTON_RIGHT);
    input_window_message({g_main_window.handle, MSG_ACTIVATEAPP, 0, 0}, nullptr);
    EXPECT_FALSE(g_input.left.held || g_input.right.held) << "deactivation lets go of both buttons";
}

TEST_F(Input, PositionsAreIconUnitsUpwardsFromThePlayfieldsBottomRow) {
    struct Case {
        PlayfieldView view;
        int32_t px, py;
        double x, y;
    } cases[] = {
        {{1.0, 0, 0, 320, 240}, 0, 239, 0, 0},
        {{1.0, 0, 0, 320, 240}, 48, 207, 1.5, 1},
        {{1.0, 0, 0, 320, 240}, -32, 240, -1, -1.0 / 32}, // outside: not clamped
        {{2.0, 10, 20, 640, 480}, 74, 499 - 64, 1, 1},    // zoomed and placed by the display
        {{0.5, 0, 0, 160, 120}, 16, 119, 1, 0},
    };
    for (const Case& c : cases) {
        g_playfield_view = c.view;
        mouse(MSG_MOUSEMOVE, c.px, c.py);
        EXPECT_DOUBLE_EQ(g_input.mouse_x, c.x) << c.px << "," << c.py << " zoom " << c.view.zoom;
        EXPECT_DOUBLE_EQ(g_input.mouse_y, c.y) << c.px << "," << c.py << " zoom " << c.view.zoom;
    }
    // A message of a child window is measured in the main window.
    g_playfield_view = {1.0, 0, 0, 320, 240};
    WindowHandle child = platform::create_window(0, WINDOW_CLASS_NAME, "", STYLE_CHILD, {164, 82, 200, 100},
                                                 g_main_window.handle);
    mouse(MSG_MOUSEMOVE, 0, 0, 0, child);
    EXPECT_DOUBLE_EQ(g_input.mouse_x, 2);
    EXPECT_DOUBLE_EQ(g_input.mouse_y, (239 - 32) / 32.0);
    // While a program window is current, positions are in its client area.
    WindowHandle own = platform::create_window(0, WINDOW_CLASS_NAME, "", 0, {0, 0, 100, 64}, nullptr);
    g_current_program_window = own;
    mouse(MSG_MOUSEMOVE, 32, 31, 0, own);
    EXPECT_DOUBLE_EQ(g_input.mouse_x, 1);
    EXPECT_DOUBLE_EQ(g_input.mouse_y, 1);
}

TEST_F(Input, WithoutMouseMessagesThePositionIsReadWhenTheQueueIsEmpty) {
    g_host_input.cursor_x = 100 + 64, g_host_input.cursor_y = 50 + 239;
    input_queue_empty();
    EXPECT_DOUBLE_EQ(g_input.mouse_x, 2);
    EXPECT_DOUBLE_EQ(g_input.mouse_y, 0);
    g_host_input.cursor_x = 400;
    input_queue_empty();
    EXPECT_DOUBLE_EQ(g_input.mouse_x, 2) << "read once a tick";
    input_tick();
    mouse(MSG_MOUSEMOVE, 32, 239);
    input_queue_empty();
    EXPECT_DOUBLE_EQ(g_input.mouse_x, 1) << "a message came this tick: it stands";
    input_tick();
    input_queue_empty();
    EXPECT_DOUBLE_EQ(g_input.mouse_x, 300 / 32.0);
}

TEST_F(Input, SettingTheMousePositionMovesTheSystemCursor) {
    g_playfield_view = {2.0, 10, 20, 640, 480};
    g_host_input.cursor_x = 100 + 10, g_host_input.cursor_y = 50 + 20 + 479;
    input_queue_empty();
    ASSERT_DOUBLE_EQ(g_input.mouse_x, 0);
    ASSERT_DOUBLE_EQ(g_input.mouse_y, 0);
    mouse_move_to(1.5, false);
    EXPECT_EQ(g_host_input.cursor_x, 100 + 10 + 96);
    EXPECT_EQ(g_host_input.cursor_y, 50 + 20 + 479) << "the other axis stays";
    EXPECT_DOUBLE_EQ(g_input.mouse_x, 1.5);
    mouse_move_to(2, true);
    EXPECT_EQ(g_host_input.cursor_y, 50 + 20 + 479 - 128);
    EXPECT_DOUBLE_EQ(g_input.mouse_y, 2);
    int32_t moves = g_host_input.moves;
    mouse_move_to(2, true);
    EXPECT_EQ(g_host_input.moves, moves) << "the same value moves nothing";
    // A position far off the screen cannot overflow the conversions.
    mouse_move_to(1e300, false);
    mouse_move_to(-1e300, true);
    EXPECT_EQ(g_host_input.moves, moves + 2);
}

// A joystick of 0 .. 65535 on each axis.
JoystickReading stick(int64_t x, int64_t y, int64_t z, uint32_t buttons = 0) {
    return {{0, 0, 0}, {65535, 65535, 65535}, {x, y, z}, buttons};
}

TEST_F(Input, JoystickAxesMapTheirRangeOntoMinusOneToOne) {
    struct Case {
        JoystickReading reading;
        double x, y, z;
    } cases[] = {
        {stick(0, 0, 65535), -1, 1, 1},
        {stick(32768, 32768, 32768), 0, 0, 0},
        {stick(49152, 16384, 0), 0.5, 0.5, -1},
        {stick(70000, -5, 32768), 1, 1, 0},                // clamped into the range
        {{{0, 0, 0}, {1, 255, 0}, {1, 0, 0}, 0}, 0, 1, 0}, // ranges of 2 units or less read 0
    };
    for (const Case& c : cases) {
        JoystickState j;
        joystick_apply(j, c.reading);
        EXPECT_DOUBLE_EQ(j.axis[0], c.x) << c.reading.position[0];
        EXPECT_DOUBLE_EQ(j.axis[1], c.y) << c.reading.position[1];
        EXPECT_DOUBLE_EQ(j.axis[2], c.z) << c.reading.position[2];
    }
    JoystickState j;
    joystick_apply(j, stick(10000, 0, 0, 0x3A));
    EXPECT_EQ(j.buttons, 0xAu) << "buttons 1 .. 4 are bits 0 .. 3";
    EXPECT_DOUBLE_EQ(j.axis[0], -0.695);
}

TEST_F(Input, AStickRestingWithinItsDeadBandReportsNoChange) {
    JoystickState j;
    joystick_apply(j, stick(40000, 32768, 32768));
    double x = j.axis[0];
    joystick_apply(j, stick(40000 + 128, 32768 - 128, 32768)); // 65536 / 512 = 128 units
    EXPECT_DOUBLE_EQ(j.axis[0], x);
    EXPECT_DOUBLE_EQ(j.axis[1], 0);
    joystick_apply(j, stick(40000 + 129, 32768, 32768));
    EXPECT_GT(j.axis[0], x);
    // Drifting in small steps moves the value once it has gone beyond the band from where it last moved.
    double moved = j.axis[0];
    for (int step = 1; step <= 128; ++step) joystick_apply(j, stick(40129 - step, 32768, 32768));
    EXPECT_DOUBLE_EQ(j.axis[0], moved);
    joystick_apply(j, stick(40000, 32768, 32768));
    EXPECT_DOUBLE_EQ(j.axis[0], x);
}

TEST_F(Input, AJoystickIsAskedOnceATickAndAfterAFailureOnlyAfter90Ticks) {
    g_host_input.joystick_present[1] = true;
    g_host_input.joystick[1] = stick(0, 65535, 32768, 1);
    EXPECT_DOUBLE_EQ(joystick_state(1).axis[0], -1) << "the first reading counts, even at raw position 0";
    EXPECT_DOUBLE_EQ(joystick_state(1).axis[1], -1);
    EXPECT_EQ(joystick_state(1).buttons, 1u);
    EXPECT_EQ(g_host_input.joystick_queries[1], 1) << "once a tick";
    input_tick();
    g_host_input.joystick[1] = stick(65535, 0, 32768, 0);
    EXPECT_DOUBLE_EQ(joystick_state(1).axis[0], 1);
    EXPECT_DOUBLE_EQ(joystick_state(1).axis[1], 1);
    EXPECT_EQ(joystick_state(1).buttons, 0u);

    // Joystick 0 is missing: zeros, and the device rests for 90 ticks.
    EXPECT_DOUBLE_EQ(joystick_state(0).axis[0], 0);
    EXPECT_EQ(g_host_input.joystick_queries[0], 1);
    g_host_input.joystick_present[0] = true;
    g_host_input.joystick[0] = stick(65535, 65535, 65535, 0xF);
    for (int t = 0; t < JOYSTICK_RETRY_TICKS - 1; ++t) {
        input_tick();
        EXPECT_DOUBLE_EQ(joystick_state(0).axis[0], 0);
    }
    EXPECT_EQ(g_host_input.joystick_queries[0], 1);
    input_tick();
    EXPECT_DOUBLE_EQ(joystick_state(0).axis[0], 1);
    EXPECT_EQ(joystick_state(0).buttons, 0xFu);
    EXPECT_EQ(g_host_input.joystick_queries[0], 2);

    // Unplugged: the state falls back to zeros at once.
    g_host_input.joystick_present[0] = false;
    input_tick();
    EXPECT_DOUBLE_EQ(joystick_state(0).axis[0], 0);
    EXPECT_EQ(joystick_state(0).buttons, 0u);
}

} // namespace
} // namespace kuvix

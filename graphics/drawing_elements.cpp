// The drawing elements: points, lines, boxes, fills, circles, discs, spheres and triangles on the back
// buffer, text output through the font cache, the desktop taken into the back buffer and a picture
// printed.
#include <algorithm>
#include <cmath>
#include <vector>

#include "exec/exec.h"
#include "executor/main_window.h"
#include "executor/message_loop.h"
#include "foundation/language_state.h"
#include "graphics/drawing.h"
#include "graphics/element_helpers.h"
#include "graphics/fonts.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"
#include "graphics/playfield.h"
#include "graphics/playfield_view.h"
#include "graphics/tables.h"
#include "platform/drawing.h"
#include "platform/text_system.h"

namespace kuvix {

namespace {

// Pixels within which textout centres each line; 0: no centring.
int64_t g_textout_centre_width = 0;

// Slots: colour, pen width, x, y.
void exec_draw_point(const ExecItem* self) {
    // Each read through op takes the next slot, so the order of these statements must match
    // POINT_SLOTS: swapping two of them would hand a width to the colour conversion.
    Operands op(self);
    uint8_t color = color_value_to_index(op.number());
    int32_t w = pen_width_of(op.number());
    // The initialisers of one declaration run left to right, so x takes its slot before y does.
    int64_t x = units_to_pixels(op.number()), y = units_to_pixels(op.number());
    plot_pen(playfield_canvas(), x, y, w, color);
}

// Slots: colour, pen width, then the corners of a line or a box.
template <void (*DRAW)(const Canvas&, int64_t, int64_t, int64_t, int64_t, int32_t, uint8_t)>
void exec_two_corners(const ExecItem* self) {
    Operands op(self);
    uint8_t color = color_value_to_index(op.number());
    int32_t w = pen_width_of(op.number());
    int64_t v[4];
    // The corners are read into an array before DRAW is called because C++ leaves the order of
    // argument evaluation open; op.number() written four times in the call could mix up the
    // coordinates.
    for (int64_t& k : v) k = units_to_pixels(op.number());
    DRAW(playfield_canvas(), v[0], v[1], v[2], v[3], w, color);
}

void exec_box_fill(const ExecItem* self) {
    // No pen width is read here, so BOX_FILL_SLOTS goes straight from the colour to the corners.
    Operands op(self);
    uint8_t color = color_value_to_index(op.number());
    int64_t v[4];
    for (int64_t& k : v) k = units_to_pixels(op.number());
    box_fill(playfield_canvas(), v[0], v[1], v[2], v[3], color);
}

void exec_draw_fill(const ExecItem* self) {
    Operands op(self);
    uint8_t color = color_value_to_index(op.number());
    int64_t x = units_to_pixels(op.number()), y = units_to_pixels(op.number());
    flood_fill(playfield_canvas(), x, y, color);
}

void exec_draw_circle(const ExecItem* self) {
    Operands op(self);
    uint8_t color = color_value_to_index(op.number());
    int32_t w = pen_width_of(op.number());
    int64_t x = units_to_pixels(op.number()), y = units_to_pixels(op.number());
    // The radius is passed in playfield units, unlike the centre, since draw_circle expects it so.
    // It is the one slot still unread, so reading it inside the call raises no question of order.
    draw_circle(playfield_canvas(), x, y, op.number(), w, color);
}

// Slots: colour, x, y, radius; a disc is the pen of the diameter, a sphere the same pixels shaded.
template <bool SHADED> void exec_round(const ExecItem* self) {
    Operands op(self);
    uint8_t color = color_value_to_index(op.number());
    int64_t x = units_to_pixels(op.number()), y = units_to_pixels(op.number());
    // 64 is twice the 32 pixels of a unit, which turns a radius into a diameter: radius 0.5 gives
    // 32 pixels. PEN_WIDTH_LIMIT caps the result at 20000, reached at radius 312.5.
    int32_t w = pen_width_of(64 * op.number());
    if (SHADED)
        draw_sphere(playfield_canvas(), x, y, w, color);
    else
        plot_pen(playfield_canvas(), x, y, w, color);
}

void exec_draw_triangle(const ExecItem* self) {
    Operands op(self);
    uint8_t color = color_value_to_index(op.number());
    int64_t xs[3], ys[3];
    // The comma operator finishes the x read before the y read, so the slots are consumed as x1,
    // y1, x2, y2, x3, y3.
    for (int i = 0; i < 3; ++i) xs[i] = units_to_pixels(op.number()), ys[i] = units_to_pixels(op.number());
    draw_triangle(playfield_canvas(), xs, ys, color);
}

// Fonts taller than this are made this tall.
constexpr int32_t FONT_HEIGHT_LIMIT = 65536;

// Slots: text, colour, x, y, angle, height, width factor, bold, italic, underline, strike-out, serif,
// fixed pitch.
void exec_textout(const ExecItem* self) {
    // The reads follow TEXTOUT_SLOTS from the text to the fixed-pitch switch; a new slot must be
    // added at the same place in both.
    Operands op(self);
    TextString text;
    op.text(&text);
    uint8_t color = color_value_to_index(op.number());
    TextPlacement place;
    place.x = units_to_pixels(op.number()), place.y = units_to_pixels(op.number());
    FontChoice& choice = place.font;
    choice.angle = op.number();
    // The sign of the height is dropped and the fraction cut off: 2.99 gives 95.68 and so 95
    // pixels. The test is written as !(h >= 1) so that NaN, like the slot's default 0, ends up at
    // 16, while infinity ends up at FONT_HEIGHT_LIMIT.
    double h = std::fabs(32 * op.number());
    choice.height = !(h >= 1) ? 16 : (h < FONT_HEIGHT_LIMIT ? static_cast<int32_t>(h) : FONT_HEIGHT_LIMIT);
    choice.width_factor = std::fabs(op.number());
    choice.bold = op.truth(), choice.italic = op.truth(), choice.underline = op.truth();
    choice.strikeout = op.truth(), choice.serif = op.truth(), choice.fixed = op.truth();
    // key_for turns the angle into an integer, so infinity and NaN are replaced by 0, which is
    // unrotated text.
    if (!std::isfinite(choice.angle)) choice.angle = 0;
    place.centre_width = g_textout_centre_width;
    place.code_page = language_state.code_page;
    draw_text(playfield_canvas(), text, place, color);
}

void exec_textout_centre_width(const ExecItem* self) {
    Operands op(self);
    // The width is kept for the textouts that follow until this element runs again; text already
    // drawn does not move.
    g_textout_centre_width = units_to_pixels(op.number());
}

// The screen under the playfield, read while the window is out of the way.
void exec_background_desktop(const ExecItem*) {
    Canvas canvas = playfield_canvas();
    WindowHandle window = g_main_window.handle;
    // A window that was hidden beforehand is neither hidden nor shown at the end, so its state
    // survives the capture.
    bool shown = window != nullptr && platform::window_visible(window);
    if (shown) {
        platform::show_window(window, ShowMode::HIDE);
        // The wait gives the screen time to show what was behind the window; a capture straight
        // after hiding could still contain the window itself.
        wait_ticks(9);
    }
    int32_t left = 0, top = 0;
    // Without a window or its origin the capture is measured from the corner of the screen; both
    // values are reset because a failed call may have changed one.
    if (window == nullptr || !platform::client_origin(window, left, top)) left = top = 0;
    double z = g_playfield_view.zoom;
    // The capture has canvas size whatever the zoom, so it is taken from the middle of the zoomed
    // area. With a canvas 640 wide and zoom 2 the left edge moves by (2 - 1) x 640 / 2 = 320
    // pixels; at zoom 1 it does not move.
    left += g_playfield_view.left + to_int32((z - 1) * canvas.width / 2);
    top += g_playfield_view.top + to_int32((z - 1) * canvas.height / 2);
    // Read in bands of rows, so that a playfield of any size needs little memory for it.
    const int32_t band = std::max(1, std::min(canvas.height, (1 << 22) / canvas.width));
    // The buffer holds at most 4194304 pixels unless a single row is wider. A canvas of 640 x 480
    // could have bands of 6553 rows, so all 480 are read in one pass.
    std::vector<uint32_t> rgb(static_cast<size_t>(band) * canvas.width);
    for (int32_t first = 0; first < canvas.height; first += band) {
        int32_t rows = std::min(band, canvas.height - first);
        // A failed capture leaves the loop but not the function: the window must still be shown
        // again, and the bands already converted must still be flagged dirty.
        if (!platform::capture_screen(left, top + first, canvas.width, rows, rgb.data())) break;
        for (int32_t r = 0; r < rows; ++r) {
            const uint32_t* from = rgb.data() + int64_t(r) * canvas.width;
            // The capture has its top row first and the canvas its bottom row first, so the rows
            // are mirrored: with height 480, row 0 of the first band goes to canvas row 479.
            uint8_t* to = canvas.pixels + int64_t(canvas.height - 1 - first - r) * canvas.width;
            for (int32_t i = 0; i < canvas.width; ++i)
                to[i] = rgb_to_index(uint8_t(from[i] >> 16), uint8_t(from[i] >> 8), uint8_t(from[i]));
        }
    }
    mark_dirty_rect(0, 0, canvas.width - 1, canvas.height - 1);
    if (shown) platform::show_window(window, ShowMode::SHOW);
}

// The picture on one page, as large as fits; false when nothing was printed.
uint8_t exec_background_print(const ExecItem* self) {
    Operands op(self);
    PictureHandle picture;
    op.picture(&picture);
    // An empty picture returns before print_begin, so no print job is opened for it.
    if (picture->width <= 0 || picture->height <= 0 || picture_size(*picture) == 0) return 0;
    // The array starts as zeros and at most 255 characters are asked for, which keeps the last
    // element as terminator. Without a window the title is empty.
    char16_t title[256] = {};
    if (g_main_window.handle != nullptr) platform::get_window_text(g_main_window.handle, title, 255);
    int32_t page_width = 0, page_height = 0;
    platform::PrintJob* job = platform::print_begin(title, page_width, page_height);
    if (job == nullptr) return 0;
    PrintPlacement place = print_placement(picture->width, picture->height, page_width, page_height);
    // The colour table is passed as the address of the first entry's blue byte, so this call
    // depends on the 256 palette entries lying one after another with blue in front.
    bool ok = platform::print_picture(job, picture_pixels(picture), picture->width, picture->height,
                                      &g_palette.header.colors[0].blue, 256, place.x, place.y, place.width,
                                      place.height);
    // Once print_begin has returned a job, print_end is called whether or not the picture went
    // through; it is told the outcome, and its own result decides the value of the element.
    return platform::print_end(job, ok) ? 1 : 0;
}

constexpr ValueType N = ValueType::NUMBER, B = ValueType::TRUTH, T = ValueType::TEXT;
// WHITE is 0xFFFFFF. WHOLE is 64000000 pixels after conversion, so a box fill without corners runs
// from (0, 0) far to the right and up, and box_fill clips it to the canvas.
constexpr double WHITE = 16777215, WHOLE = 2000000;

// In these tables an entry gives the slot's element, its type and its default. The order of the
// entries is the order in which the exec function reads them.
constexpr SlotSpec POINT_SLOTS[] = {
    {EL_graph_color, N, WHITE}, {EL_pen_width, N, 1}, {EL_draw_point_x, N, 0}, {EL_draw_point_y, N, 0}};
// LINE_SLOTS and BOX_SLOTS must keep the same layout, because exec_two_corners reads both.
constexpr SlotSpec LINE_SLOTS[] = {{EL_graph_color, N, WHITE}, {EL_pen_width, N, 1},
                                   {EL_draw_line_x1, N, 0},    {EL_draw_line_y1, N, 0},
                                   {EL_draw_line_x2, N, 1},    {EL_draw_line_y2, N, 1}};
constexpr SlotSpec BOX_SLOTS[] = {{EL_graph_color, N, WHITE}, {EL_pen_width, N, 1},   {EL_draw_box_x1, N, 0},
                                  {EL_draw_box_y1, N, 0},     {EL_draw_box_x2, N, 1}, {EL_draw_box_y2, N, 1}};
constexpr SlotSpec BOX_FILL_SLOTS[] = {{EL_graph_color, N, WHITE},
                                       {EL_box_fill_x1, N, 0},
                                       {EL_box_fill_y1, N, 0},
                                       {EL_box_fill_x2, N, WHOLE},
                                       {EL_box_fill_y2, N, WHOLE}};
constexpr SlotSpec FILL_SLOTS[] = {
    {EL_graph_color, N, WHITE}, {EL_draw_fill_x, N, 0}, {EL_draw_fill_y, N, 0}};
// The defaults put a circle of radius 32 pixels around (32, 32), so it touches the left and bottom
// edges of the canvas.
constexpr SlotSpec CIRCLE_SLOTS[] = {{EL_graph_color, N, WHITE},
                                     {EL_pen_width, N, 1},
                                     {EL_draw_circle_x, N, 1},
                                     {EL_draw_circle_y, N, 1},
                                     {EL_draw_circle_radius, N, 1}};
// DISC_SLOTS and SPHERE_SLOTS are both read by exec_round and have to change together.
constexpr SlotSpec DISC_SLOTS[] = {
    {EL_graph_color, N, WHITE}, {EL_draw_disc_x, N, 1}, {EL_draw_disc_y, N, 1}, {EL_draw_disc_radius, N, 1}};
constexpr SlotSpec SPHERE_SLOTS[] = {{EL_graph_color, N, WHITE},
                                     {EL_draw_sphere_x, N, 1},
                                     {EL_draw_sphere_y, N, 1},
                                     {EL_draw_sphere_radius, N, 1}};
// The default corners are (0, 0), (1, 0) and (0, 1), a right-angled triangle with legs of 32
// pixels.
constexpr SlotSpec TRIANGLE_SLOTS[] = {{EL_graph_color, N, WHITE},  {EL_draw_triangle_x1, N, 0},
                                       {EL_draw_triangle_y1, N, 0}, {EL_draw_triangle_x2, N, 1},
                                       {EL_draw_triangle_y2, N, 0}, {EL_draw_triangle_x3, N, 0},
                                       {EL_draw_triangle_y3, N, 1}};
// The height default 0 becomes 16 pixels in exec_textout. The last six entries are truth values in
// the order of the op.truth() calls, with EL_textout_courier feeding the fixed switch.
constexpr SlotSpec TEXTOUT_SLOTS[] = {
    {EL_textout_text, T, 0},      {EL_graph_color, N, WHITE},   {EL_textout_x, N, 0},
    {EL_textout_y, N, 0},         {EL_textout_angle, N, 0},     {EL_textout_h, N, 0},
    {EL_textout_w, N, 0},         {EL_textout_bold, B, 0},      {EL_textout_italic, B, 0},
    {EL_textout_underline, B, 0}, {EL_textout_strikeout, B, 0}, {EL_textout_serif, B, 0},
    {EL_textout_courier, B, 0},
};

// A row ties an element to its exec function and slot table. Nothing in the row compares the table
// with the reads in the function, so that match has to be kept by hand.
const ElementRow DRAWING_ROWS[] = {
    slots<exec_draw_point>(EL_draw_point, POINT_SLOTS),
    slots<exec_two_corners<draw_line>>(EL_draw_line, LINE_SLOTS),
    slots<exec_two_corners<draw_box>>(EL_draw_box, BOX_SLOTS),
    slots<exec_box_fill>(EL_box_fill, BOX_FILL_SLOTS),
    slots<exec_draw_fill>(EL_draw_fill, FILL_SLOTS),
    slots<exec_draw_circle>(EL_draw_circle, CIRCLE_SLOTS),
    slots<exec_round<false>>(EL_draw_disc, DISC_SLOTS),
    slots<exec_round<true>>(EL_draw_sphere, SPHERE_SLOTS),
    slots<exec_draw_triangle>(EL_draw_triangle, TRIANGLE_SLOTS),
    slots<exec_textout>(EL_textout, TEXTOUT_SLOTS),
    operand<exec_textout_centre_width>(EL_textout_centre_w, N),
    nullary<exec_background_desktop>(EL_background_desktop),
    operand<exec_background_print>(EL_background_print, ValueType::PICTURE),
};

} // namespace

const ElementTable DRAWING_ELEMENTS = element_table(DRAWING_ROWS);

} // namespace kuvix

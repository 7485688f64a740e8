// The picture elements: picture functions and sizes, the transfers with the back buffer, and pictures
// read from and written to the file channels.
#include "exec/exec.h"
#include "graphics/bmp.h"
#include "graphics/element_helpers.h"
#include "graphics/palette.h"
#include "graphics/picture_files.h"
#include "graphics/picture_transforms.h"
#include "graphics/pictures.h"
#include "graphics/playfield.h"
#include "graphics/resource_channels.h"
#include "graphics/tables.h"

namespace kuvix {

namespace {

// Slots: x, y, w, h of the block.
void exec_background_get(PictureHandle* out) {
    int64_t x = units_to_pixels(run_number()), y = units_to_pixels(run_number());
    int64_t w = units_to_pixels(run_number()), h = units_to_pixels(run_number());
    *out = canvas_get(playfield_canvas(), x, y, w, h);
}

void exec_read_picture(PictureHandle* out) {
    *out = read_resource<PictureHandle>(picture_read);
}

void exec_write_picture() {
    PictureHandle picture;
    run_picture(&picture);
    ByteSink sink;
    if (channel_sink_open(sink)) picture_write(sink, picture);
}

void exec_mirror_x(PictureHandle* out) {
    PictureHandle p;
    run_picture(&p);
    *out = picture_mirror_x(p);
}

void exec_mirror_y(PictureHandle* out) {
    PictureHandle p;
    run_picture(&p);
    *out = picture_mirror_y(p);
}

// Slots: picture, width, height, smooth, dither.
void exec_resize(PictureHandle* out) {
    PictureHandle p;
    run_picture(&p);
    int64_t w = units_to_pixels(run_number()), h = units_to_pixels(run_number());
    bool smooth = run_truth(), dither = run_truth();
    *out = picture_resize(p, w, h, smooth, dither);
}

// Slots: picture, factor, dither.
void exec_brightness(PictureHandle* out) {
    PictureHandle p;
    run_picture(&p);
    double factor = run_number();
    bool dither = run_truth();
    *out = picture_brightness(p, factor, dither);
}

// Slots: picture, angle, smooth, dither.
void exec_rotate(PictureHandle* out) {
    PictureHandle p;
    run_picture(&p);
    double angle = run_number();
    bool smooth = run_truth(), dither = run_truth();
    *out = picture_rotate(p, angle, smooth, dither);
}

void exec_mask(PictureHandle* out) {
    PictureHandle p, mask;
    run_picture(&p);
    run_picture(&mask);
    *out = picture_mask(p, mask);
}

template <bool BOTH> void exec_replace_color(PictureHandle* out) {
    PictureHandle p;
    run_picture(&p);
    uint8_t a = color_value_to_index(run_number()), b = color_value_to_index(run_number());
    *out = picture_replace_color(p, a, b, BOTH);
}

void exec_from_map(PictureHandle* out) {
    MapHandle map;
    run_map(&map);
    *out = picture_from_map(map);
}

void exec_from_icon(PictureHandle* out) {
    IconHandle icon;
    run_icon(&icon);
    *out = picture_from_icon(icon);
}

// Slots: picture, x, y, then the block x, y, w, h.
void exec_background_put() {
    PictureHandle p;
    run_picture(&p);
    int64_t v[6];
    for (int64_t& k : v) k = units_to_pixels(run_number());
    PixelRect r = canvas_put(playfield_canvas(), p, v[0], v[1], v[2], v[3], v[4], v[5]);
    mark_dirty_rect(r.x1, r.y1, r.x2, r.y2);
}

// Slots: x, y; the back buffer pixel's colour value, transparent outside.
double exec_point_color() {
    int64_t x = units_to_pixels(run_number()), y = units_to_pixels(run_number());
    Canvas c = playfield_canvas();
    bool inside = x >= 0 && y >= 0 && x < c.width && y < c.height;
    return color_index_to_value(inside ? c.pixels[y * c.width + x] : COLOR_TRANSPARENT);
}

double exec_picture_width() {
    PictureHandle p;
    run_picture(&p);
    return p->width / 32.0;
}

double exec_picture_height() {
    PictureHandle p;
    run_picture(&p);
    return p->height / 32.0;
}

constexpr ValueType N = ValueType::NUMBER, B = ValueType::TRUTH, P = ValueType::PICTURE;
constexpr double WHITE = 16777215, WHOLE = 2000000;

constexpr SlotSpec GET_SLOTS[] = {{EL_background_block_x, N, 0},
                                  {EL_background_block_y, N, 0},
                                  {EL_background_block_w, N, WHOLE},
                                  {EL_background_block_h, N, WHOLE}};
constexpr SlotSpec PUT_SLOTS[] = {{EL_background_put_picture, P, 0}, {EL_background_put_x, N, 0},
                                  {EL_background_put_y, N, 0},       {EL_background_block_x, N, 0},
                                  {EL_background_block_y, N, 0},     {EL_background_block_w, N, WHOLE},
                                  {EL_background_block_h, N, WHOLE}};
constexpr SlotSpec POINT_SLOTS[] = {{EL_point_color_x, N, 0}, {EL_point_color_y, N, 0}};
constexpr SlotSpec RESIZE_SLOTS[] = {{EL_background_resize_picture, P, 0},
                                     {EL_background_resize_width, N, WHOLE},
                                     {EL_background_resize_height, N, WHOLE},
                                     {EL_background_smooth, B, 0},
                                     {EL_background_dither, B, 1}};
constexpr SlotSpec BRIGHTNESS_SLOTS[] = {{EL_background_brightness_picture, P, 0},
                                         {EL_background_brightness_factor, N, 1},
                                         {EL_background_dither, B, 0}};
constexpr SlotSpec ROTATE_SLOTS[] = {{EL_background_rotate_picture, P, 0},
                                     {EL_background_rotate_angle, N, 0},
                                     {EL_background_smooth, B, 0},
                                     {EL_background_dither, B, 1}};
constexpr SlotSpec MASK_SLOTS[] = {{EL_background_source, P, 0}, {EL_background_mask_mask, P, 0}};
constexpr SlotSpec EXCHANGE_SLOTS[] = {{EL_background_source, P, 0},
                                       {EL_background_exchange_color1, N, WHITE},
                                       {EL_background_exchange_color2, N, 0}};
constexpr SlotSpec REPLACE_SLOTS[] = {
    {EL_background_source, P, 0}, {EL_background_replace_color, N, WHITE}, {EL_background_replace_new, N, 0}};

const ElementRow PICTURE_ROWS[] = {
    slots(EL_background_get, exec_background_get, GET_SLOTS),
    nullary(EL_file_background, exec_read_picture),
    optional_operand<exec_write_picture, P>(EL_file_background),
    optional_operand<exec_mirror_x, P>(EL_background_mirror_x),
    optional_operand<exec_mirror_y, P>(EL_background_mirror_y),
    slots(EL_background_resize, exec_resize, RESIZE_SLOTS),
    slots(EL_background_brightness, exec_brightness, BRIGHTNESS_SLOTS),
    slots(EL_background_rotate, exec_rotate, ROTATE_SLOTS),
    slots(EL_background_mask, exec_mask, MASK_SLOTS),
    slots(EL_background_color_exchange, exec_replace_color<true>, EXCHANGE_SLOTS),
    slots(EL_background_color_replace, exec_replace_color<false>, REPLACE_SLOTS),
    optional_operand<exec_from_map, ValueType::MAP>(EL_background_from_map),
    optional_operand<exec_from_icon, ValueType::ICON>(EL_background_from_icon),
    slots(EL_background_put, exec_background_put, PUT_SLOTS),
    slots(EL_point_color, exec_point_color, POINT_SLOTS),
    optional_operand<exec_picture_width, P>(EL_picture_width),
    optional_operand<exec_picture_height, P>(EL_picture_height),
};

} // namespace

const ElementTable PICTURE_ELEMENTS = element_table(PICTURE_ROWS);

} // namespace kuvix

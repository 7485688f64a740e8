// The picture elements: picture functions and sizes, the transfers with the back buffer, and pictures
// read from and written to the file channels.
#include "exec/exec.h"
#include "graphics/bmp.h"
#include "graphics/element_helpers.h"
#include "graphics/palette.h"
#include "graphics/picture_files.h"
#include "graphics/picture_reading.h"
#include "graphics/picture_transforms.h"
#include "graphics/pictures.h"
#include "graphics/playfield.h"
#include "graphics/resource_channels.h"
#include "graphics/tables.h"

namespace kuvix {

// The one entry point for reading a picture from the channel: the element below and the other
// libraries both come through here, with picture_read deciding on the format.
PictureHandle picture_read_from_channel() {
    return read_resource<PictureHandle>(picture_read);
}

namespace {

// Slots: x, y, w, h of the block.
void exec_background_get(const ExecItem* self, PictureHandle* out) {
    Operands op(self);
    // The operands are consumed in slot order. Separate declarators are evaluated left to right,
    // which function arguments are not, so these reads must not be moved into the canvas_get call.
    int64_t x = units_to_pixels(op.number()), y = units_to_pixels(op.number());
    int64_t w = units_to_pixels(op.number()), h = units_to_pixels(op.number());
    *out = canvas_get(playfield_canvas(), x, y, w, h);
}

void exec_read_picture(const ExecItem*, PictureHandle* out) {
    *out = picture_read_from_channel();
}

// Slots: picture, width, height, smooth, dither.
void exec_resize(const ExecItem* self, PictureHandle* out) {
    Operands op(self);
    PictureHandle p;
    op.picture(&p);
    // A negative size mirrors the picture and an oversized one is derived from the other side, so
    // the values go on to picture_resize with sign and magnitude intact.
    int64_t w = units_to_pixels(op.number()), h = units_to_pixels(op.number());
    bool smooth = op.truth(), dither = op.truth();
    *out = picture_resize(p, w, h, smooth, dither);
}

// Slots: picture, factor, dither.
void exec_brightness(const ExecItem* self, PictureHandle* out) {
    Operands op(self);
    PictureHandle p;
    op.picture(&p);
    // The factor is a plain multiplier and not a length, so it skips the conversion to pixels; the
    // angle in exec_rotate does as well.
    double factor = op.number();
    bool dither = op.truth();
    *out = picture_brightness(p, factor, dither);
}

// Slots: picture, angle, smooth, dither.
void exec_rotate(const ExecItem* self, PictureHandle* out) {
    Operands op(self);
    PictureHandle p;
    op.picture(&p);
    double angle = op.number();
    bool smooth = op.truth(), dither = op.truth();
    *out = picture_rotate(p, angle, smooth, dither);
}

// The first picture supplies the pixels and the size of the result, the second only decides which
// of them stay, so the order of the two reads matters.
void exec_mask(const ExecItem* self, PictureHandle* out) {
    Operands op(self);
    PictureHandle p, mask;
    op.picture(&p);
    op.picture(&mask);
    *out = picture_mask(p, mask);
}

// BOTH selects between swapping the two colours and turning the first into the second; the two
// table rows below instantiate one version each.
template <bool BOTH> void exec_replace_color(const ExecItem* self, PictureHandle* out) {
    Operands op(self);
    PictureHandle p;
    op.picture(&p);
    // Both colours become palette indices first, so matching is by nearest palette colour and not
    // by exact value. A value of 0x80000000 or more, or a negative one such as -1, selects the
    // transparent pixels.
    uint8_t a = color_value_to_index(op.number()), b = color_value_to_index(op.number());
    *out = picture_replace_color(p, a, b, BOTH);
}

// Slots: picture, x, y, then the block x, y, w, h.
void exec_background_put(const ExecItem* self) {
    Operands op(self);
    PictureHandle p;
    op.picture(&p);
    int64_t v[6];
    // Fills v in slot order: target x and y, then the block's x, y, width and height, just as
    // canvas_put takes them.
    for (int64_t& k : v) k = units_to_pixels(op.number());
    PixelRect r = canvas_put(playfield_canvas(), p, v[0], v[1], v[2], v[3], v[4], v[5]);
    // The rectangle has inclusive corners and is already clipped to the canvas. If nothing was
    // drawn it is 0, 0, -1, -1, which is passed on as it is.
    mark_dirty_rect(r.x1, r.y1, r.x2, r.y2);
}

// Slots: x, y; the back buffer pixel's colour value, transparent outside.
double exec_point_color(const ExecItem* self) {
    Operands op(self);
    int64_t x = units_to_pixels(op.number()), y = units_to_pixels(op.number());
    Canvas c = playfield_canvas();
    // Has to be decided before the pixel is addressed, since the coordinates are unrestricted
    // operands. Outside the canvas the result is the value of index 0, 0xFF000000.
    bool inside = x >= 0 && y >= 0 && x < c.width && y < c.height;
    return color_index_to_value(inside ? c.pixels[y * c.width + x] : COLOR_TRANSPARENT);
}

double exec_picture_width(const ExecItem* self) {
    Operands op(self);
    PictureHandle p;
    op.picture(&p);
    // Sizes are reported in units of 32 pixels, and the division is in floating point to keep
    // fractions: 48 pixels give 1.5.
    return p->width / 32.0;
}

double exec_picture_height(const ExecItem* self) {
    Operands op(self);
    PictureHandle p;
    op.picture(&p);
    return p->height / 32.0;
}

constexpr ValueType N = ValueType::NUMBER, B = ValueType::TRUTH, P = ValueType::PICTURE;
// WHITE is 0xFFFFFF, which color_value_to_index maps to index 212. WHOLE is a size too large to be
// meant literally: canvas_get then takes the canvas size, canvas_put cuts the block to the
// picture, and picture_resize works from the other side.
constexpr double WHITE = 16777215, WHOLE = 2000000;

// The order of the rows in each of these tables must match the order in which its handler takes
// operands, because the handlers read by position and not by name.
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
// A factor of 1 makes picture_brightness hand back the same picture. Unlike in the resize and
// rotate tables, the dither slot here holds 0.
constexpr SlotSpec BRIGHTNESS_SLOTS[] = {{EL_background_brightness_picture, P, 0},
                                         {EL_background_brightness_factor, N, 1},
                                         {EL_background_dither, B, 0}};
constexpr SlotSpec ROTATE_SLOTS[] = {{EL_background_rotate_picture, P, 0},
                                     {EL_background_rotate_angle, N, 0},
                                     {EL_background_smooth, B, 0},
                                     {EL_background_dither, B, 1}};
constexpr SlotSpec MASK_SLOTS[] = {{EL_background_source, P, 0}, {EL_background_mask_mask, P, 0}};
// Uses the same operand order as REPLACE_SLOTS, picture and then two colours, because one handler
// template serves both.
constexpr SlotSpec EXCHANGE_SLOTS[] = {{EL_background_source, P, 0},
                                       {EL_background_exchange_color1, N, WHITE},
                                       {EL_background_exchange_color2, N, 0}};
constexpr SlotSpec REPLACE_SLOTS[] = {
    {EL_background_source, P, 0}, {EL_background_replace_color, N, WHITE}, {EL_background_replace_new, N, 0}};

// EL_file_background appears twice, once as a reader without operands that yields a picture and
// once as a writer that takes one, so an id alone does not identify a row. In exec_made_of the
// operand's type comes first, then the result's type and the function that converts between them.
const ElementRow PICTURE_ROWS[] = {
    slots<exec_background_get>(EL_background_get, GET_SLOTS),
    nullary<exec_read_picture>(EL_file_background),
    optional_operand<exec_write_resource<PictureHandle, picture_write>, P>(EL_file_background),
    optional_operand<exec_made_of<PictureHandle, PictureHandle, picture_mirror_x>, P>(EL_background_mirror_x),
    optional_operand<exec_made_of<PictureHandle, PictureHandle, picture_mirror_y>, P>(EL_background_mirror_y),
    slots<exec_resize>(EL_background_resize, RESIZE_SLOTS),
    slots<exec_brightness>(EL_background_brightness, BRIGHTNESS_SLOTS),
    slots<exec_rotate>(EL_background_rotate, ROTATE_SLOTS),
    slots<exec_mask>(EL_background_mask, MASK_SLOTS),
    slots<exec_replace_color<true>>(EL_background_color_exchange, EXCHANGE_SLOTS),
    slots<exec_replace_color<false>>(EL_background_color_replace, REPLACE_SLOTS),
    optional_operand<exec_made_of<MapHandle, PictureHandle, picture_from_map>, ValueType::MAP>(
        EL_background_from_map),
    optional_operand<exec_made_of<IconHandle, PictureHandle, picture_from_icon>, ValueType::ICON>(
        EL_background_from_icon),
    slots<exec_background_put>(EL_background_put, PUT_SLOTS),
    slots<exec_point_color>(EL_point_color, POINT_SLOTS),
    optional_operand<exec_picture_width, P>(EL_picture_width),
    optional_operand<exec_picture_height, P>(EL_picture_height),
};

} // namespace

const ElementTable PICTURE_ELEMENTS = element_table(PICTURE_ROWS);

} // namespace kuvix

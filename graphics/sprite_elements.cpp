// The sprite elements: the properties of any sprite variable (the node refers to the variable), the main
// sprites' properties and walking commands, the sprite window, shifting every sprite, and sprite files.
#include <cmath>

#include "compiler/compile.h"
#include "exec/exec.h"
#include "exec/variables.h"
#include "foundation/integers.h"
#include "foundation/pools.h"
#include "graphics/display.h"
#include "graphics/element_helpers.h"
#include "graphics/map_cells.h"
#include "graphics/playfield.h"
#include "graphics/resource_channels.h"
#include "graphics/sprite_files.h"
#include "graphics/sprites.h"
#include "graphics/tables.h"

namespace kuvix {

namespace {

constexpr double PI = 3.141592653589793;

// The sprite a property node refers to, as a number item giving its pool index: a global sprite, a
// member of a global list at the list's index, a local one counted from the top of the pool.
enum class SpriteForm : int32_t { GLOBAL, GLOBAL_LIST, LOCAL, LOCAL_LIST };

// FORM is fixed at compile time, so one instance does just its own lookups. A local sprite is
// found by counting down from the pool's present size: with 10 sprites in the pool and param 3 the
// index is 7. The list forms then add the list's current index, read at run time, so the same item
// can name another member on its next run.
template <SpriteForm FORM> double exec_sprite_index(const ExecItem* self) {
    int32_t index = self->param;
    if constexpr (FORM == SpriteForm::GLOBAL_LIST) index += list_pool.get(self->param2).index;
    if constexpr (FORM == SpriteForm::LOCAL || FORM == SpriteForm::LOCAL_LIST)
        index = sprite_pool.count() - self->param;
    if constexpr (FORM == SpriteForm::LOCAL_LIST)
        index += list_pool.get(list_pool.count() - self->param2).index;
    return index;
}

// Appends the item that yields the sprite's index, choosing the form from how the node's variable
// is stored. False means that the node does not refer to a sprite variable with a place in the
// pool; nothing has been appended then, and the caller gives up the element.
bool append_sprite_index(int32_t node) {
    const ProgramTreeNode& n = g_tree.program.nodes[node];
    if (n.ref_kind == REF_GLOBAL && g_tree.global.contains(n.ref_index)) {
        const NodeInfo& info = g_tree.global.info[n.ref_index];
        if (variable_type(g_tree.global.nodes[n.ref_index].element_id) != ValueType::SPRITE ||
            info.pool_index < 0)
            return false;
        // A negative list_index marks a plain variable. Otherwise pool_index is the base to which
        // the list's index is added at run time.
        if (info.list_index < 0)
            exec_append(item_fn<exec_sprite_index<SpriteForm::GLOBAL>>, info.pool_index);
        else
            exec_append(item_fn<exec_sprite_index<SpriteForm::GLOBAL_LIST>>, info.pool_index,
                        info.list_index);
        return true;
    }
    if (n.ref_kind == REF_LOCAL && g_tree.local.contains(n.ref_index)) {
        const NodeInfo& info = g_tree.local.info[n.ref_index];
        // Offsets count from 1, the top sprite of the pool. An offset of 0 would give the pool's
        // count, one past the last sprite.
        if (variable_type(g_tree.local.nodes[n.ref_index].element_id) != ValueType::SPRITE ||
            info.frame_offset < 1)
            return false;
        // The run-time index is counted from the pool's top, so sprites pending above the frame at
        // this point of the compilation push the variable further down. With frame_offset 2 and
        // one pending sprite the offset is 3. The list's own offset is corrected with
        // pending_list_depth in the same way.
        int32_t offset = info.frame_offset + pending_depth[static_cast<int>(ValueType::SPRITE)];
        if (info.list_frame_offset < 1)
            exec_append(item_fn<exec_sprite_index<SpriteForm::LOCAL>>, offset);
        else
            exec_append(item_fn<exec_sprite_index<SpriteForm::LOCAL_LIST>>, offset,
                        info.list_frame_offset + pending_list_depth);
        return true;
    }
    return false;
}

// A property read: the element's function, then the sprite's index.
template <auto FN> bool compile_property(int32_t node) {
    // The item is appended before its operand and closed after it, so the index item lies inside
    // it, where Operands finds it.
    int32_t item = exec_append(item_fn<FN>);
    if (!append_sprite_index(node)) return false;
    exec_close(item);
    return true;
}

// A property set: the element's function, the sprite's index, then the node's first child as T.
template <auto FN, ValueType T> bool compile_property_setter(int32_t node) {
    int32_t item = exec_append(item_fn<FN>);
    // The order matters twice: the setters take the index first and the value second, and node + 1
    // is the first child just when has_children holds, so that test must come before
    // compile_value.
    if (!append_sprite_index(node) || !g_tree.program.has_children(node) || !compile_value(T, node + 1))
        return false;
    exec_close(item);
    return true;
}

// The index travels as a number operand. A double holds a 32-bit integer exactly, so the cast back
// loses nothing.
int32_t sprite_operand(Operands& op) {
    return static_cast<int32_t>(op.number());
}

// Lets the property reads work without a check of their own: an index outside the pool reads the
// shared empty sprite. The setters instead pass the index on, and the sprite functions ignore one
// that is out of range.
const SpriteValue& sprite_or_empty(int32_t sprite) {
    const SpriteValue* s = sprite_at(sprite);
    return s != nullptr ? *s : PoolElement<SpriteValue>::empty;
}

// The properties of any sprite.
double exec_x(const ExecItem* self) {
    Operands op(self);
    return sprite_or_empty(sprite_operand(op)).current_x;
}
// Like exec_x, reads the position reached so far, which during a move differs from the target.
double exec_y(const ExecItem* self) {
    Operands op(self);
    return sprite_or_empty(sprite_operand(op)).current_y;
}
double exec_direction(const ExecItem* self) {
    Operands op(self);
    return sprite_or_empty(sprite_operand(op)).angle;
}
// Tests the steps still to go and not the moving flag. After the last step steps_left is 0 while
// the flag stays set until a later tick ends the move, so this already reads false then, in
// agreement with sprite_wait_stopped.
uint8_t exec_moving(const ExecItem* self) {
    Operands op(self);
    return sprite_or_empty(sprite_operand(op)).steps_left > 0;
}
uint8_t exec_visible(const ExecItem* self) {
    Operands op(self);
    return sprite_or_empty(sprite_operand(op)).visible;
}
// Gives the phase the sprite is due to show next, including a pending request, and not the one it
// shows now.
double exec_phase(const ExecItem* self) {
    Operands op(self);
    return sprite_next_phase(sprite_or_empty(sprite_operand(op)));
}
double exec_status(const ExecItem* self) {
    Operands op(self);
    return sprite_or_empty(sprite_operand(op)).status;
}

// Pairs the new x with the target y, not the current y, so that setting x and y one after the
// other leads to one combined goal. From (0, 0), setting x to 3 and then y to 4 first aims at (3,
// 0) and then at (3, 4); with the current y in its place, a y still being walked to would be lost.
void exec_set_x(const ExecItem* self) {
    Operands op(self);
    int32_t sprite = sprite_operand(op);
    double x = op.number();
    sprite_set_position(sprite, x, sprite_or_empty(sprite).target_y);
}
void exec_set_y(const ExecItem* self) {
    Operands op(self);
    int32_t sprite = sprite_operand(op);
    double y = op.number();
    sprite_set_position(sprite, sprite_or_empty(sprite).target_x, y);
}
// Acts at once even during a move, unlike exec_main_set_direction, which waits for the move to
// end.
void exec_set_direction(const ExecItem* self) {
    Operands op(self);
    int32_t sprite = sprite_operand(op);
    sprite_set_direction(sprite, op.number());
}
void exec_set_visible(const ExecItem* self) {
    Operands op(self);
    int32_t sprite = sprite_operand(op);
    sprite_set_visible(sprite, op.truth());
}
// Leaves a request that is used when the sprite's phase next advances; a negative number withdraws
// it.
void exec_set_phase(const ExecItem* self) {
    Operands op(self);
    int32_t sprite = sprite_operand(op);
    sprite_request_phase(sprite, to_int32(op.number()));
}
void exec_set_status(const ExecItem* self) {
    Operands op(self);
    int32_t sprite = sprite_operand(op);
    sprite_set_status(sprite, op.number());
}

// The main sprites.
template <int32_t S> double exec_main_x(const ExecItem*) {
    return sprite_or_empty(S).current_x;
}
template <int32_t S> double exec_main_y(const ExecItem*) {
    return sprite_or_empty(S).current_y;
}
template <int32_t S> double exec_main_direction(const ExecItem*) {
    return sprite_or_empty(S).angle;
}
template <int32_t S> uint8_t exec_main_visible(const ExecItem*) {
    return sprite_or_empty(S).visible;
}
// Does not wait for a running move, so that x and y set in succession still combine into one
// target, as in exec_set_x.
template <int32_t S> void exec_main_set_x(const ExecItem* self) {
    double x = Operands(self).number();
    sprite_set_position(S, x, sprite_or_empty(S).target_y);
}
template <int32_t S> void exec_main_set_y(const ExecItem* self) {
    double y = Operands(self).number();
    sprite_set_position(S, sprite_or_empty(S).target_x, y);
}
// The operand is evaluated before the wait, so it sees the state at the time of the command. The
// wait comes before the change because a direction set during a move would show on the walking
// sprite. If the wait ends early because run_flags is set, the direction is still applied.
template <int32_t S> void exec_main_set_direction(const ExecItem* self) {
    double angle = Operands(self).number();
    sprite_wait_stopped(S);
    sprite_set_direction(S, angle);
}
template <int32_t S> void exec_main_set_visible(const ExecItem* self) {
    bool on = Operands(self).truth();
    sprite_wait_stopped(S);
    sprite_set_visible(S, on);
}
// The angle is read after the wait, since a new move sets it. Positive quarters turn left.
// sprite_set_direction rounds to the definition's directions: with 4 of them, a right turn from
// angle 0 gives index -1, which wraps to 3; with a single direction the sprite stays as it is.
template <int32_t S, int QUARTERS> void exec_main_turn(const ExecItem*) {
    sprite_wait_stopped(S);
    sprite_set_direction(S, sprite_or_empty(S).angle + QUARTERS * PI / 2);
}
// Walks one cell ahead and returns when the sprite has got there, so successive step commands run
// one after the other. Without a cell ahead the command does nothing.
template <int32_t S> void exec_main_step(const ExecItem*) {
    sprite_wait_stopped(S);
    // The wait also returns when run_flags is set, perhaps in mid-move. The place read below would
    // then not be where the sprite was going, so no new move is started.
    if (run_flags != 0) return;
    const SpriteValue& s = sprite_or_empty(S);
    const MapRecord* map = map_pool.get(0).get();
    // Built after the wait, so the cell ahead is reckoned from where the finished move left the
    // sprite.
    SpritePlace place{s.current_x, s.current_y, s.direction, s.definition->directions};
    int32_t cx, cy;
    if (!cell_ahead_of_sprite(place, map->width, map->height, cx, cy)) return;
    sprite_set_position(S, cx, cy);
    sprite_wait_stopped(S);
}

// Shifts the whole pool along one axis; the 0 leaves the other coordinate as it was.
void exec_shift_x(const ExecItem* self) {
    sprites_shift(Operands(self).number(), 0);
}
void exec_shift_y(const ExecItem* self) {
    sprites_shift(0, Operands(self).number());
}

// The sprite window's edges.
template <int32_t SpriteWindow::*EDGE> double exec_window_edge(const ExecItem*) {
    // Edges are kept in pixels and read in cells of 32 pixels: 48 reads as 1.5.
    return g_sprite_window.*EDGE / 32.0;
}
template <int32_t SpriteWindow::*EDGE> void exec_set_window_edge(const ExecItem* self) {
    // The conversion stays in 64 bits until both limits are applied, so the later cast to 32 bits
    // cannot lose anything.
    int64_t px = units_to_pixels(Operands(self).number());
    if (px > SPRITE_WINDOW_LIMIT) px = SPRITE_WINDOW_LIMIT;
    if (px < -SPRITE_WINDOW_LIMIT) px = -SPRITE_WINDOW_LIMIT;
    // An edge that comes out at the same pixel costs no redraw, while a real change redraws
    // everything. The comparison is made after limiting, so repeated values beyond the limit count
    // as unchanged too.
    if (g_sprite_window.*EDGE == px) return;
    g_sprite_window.*EDGE = static_cast<int32_t>(px);
    mark_all_dirty();
}

bool read_sprite(ByteSource& source, SpriteDefinitionHandle* out) {
    return sprite_read(source, out);
}
// On failure the value keeps a default definition handle, as read_resource returns its result
// untouched. Storing the value into a sprite variable takes over just the definition, so the
// default position and status here do not matter.
void exec_read_sprite(const ExecItem*, SpriteValue* out) {
    SpriteValue value;
    value.definition = read_resource<SpriteDefinitionHandle>(read_sprite);
    *out = std::move(value);
}
// The file holds the definition alone: position, direction, visibility and status are not written.
void write_sprite(const ByteSink& sink, const SpriteValue& value) {
    sprite_write(sink, value.definition);
}

constexpr ValueType N = ValueType::NUMBER, B = ValueType::TRUTH;
using SW = SpriteWindow;

// A property that can be read and set has two rows under one id, told apart by the result type: a
// value type reads, COMMAND sets. EL_sprite_moving has just the reading row. The main sprites'
// functions are instantiated for pool indices 0 and 1, so their rows need no index operand. A new
// property needs its function and a row here, or the compiler will not find it.
const ElementRow SPRITE_ROWS[] = {
    custom(EL_sprite_x, N, compile_property<exec_x>),
    custom(EL_sprite_y, N, compile_property<exec_y>),
    custom(EL_sprite_direction, N, compile_property<exec_direction>),
    custom(EL_sprite_moving, B, compile_property<exec_moving>),
    custom(EL_sprite_visible, B, compile_property<exec_visible>),
    custom(EL_sprite_phase, N, compile_property<exec_phase>),
    custom(EL_sprite_status, N, compile_property<exec_status>),
    custom(EL_sprite_x, ValueType::COMMAND, compile_property_setter<exec_set_x, N>),
    custom(EL_sprite_y, ValueType::COMMAND, compile_property_setter<exec_set_y, N>),
    custom(EL_sprite_direction, ValueType::COMMAND, compile_property_setter<exec_set_direction, N>),
    custom(EL_sprite_visible, ValueType::COMMAND, compile_property_setter<exec_set_visible, B>),
    custom(EL_sprite_phase, ValueType::COMMAND, compile_property_setter<exec_set_phase, N>),
    custom(EL_sprite_status, ValueType::COMMAND, compile_property_setter<exec_set_status, N>),

    nullary<exec_main_x<0>>(EL_sprite0_x),
    nullary<exec_main_x<1>>(EL_sprite1_x),
    nullary<exec_main_y<0>>(EL_sprite0_y),
    nullary<exec_main_y<1>>(EL_sprite1_y),
    nullary<exec_main_direction<0>>(EL_sprite0_direction),
    nullary<exec_main_direction<1>>(EL_sprite1_direction),
    nullary<exec_main_visible<0>>(EL_sprite0_visible),
    nullary<exec_main_visible<1>>(EL_sprite1_visible),
    operand<exec_main_set_x<0>>(EL_sprite0_x, N),
    operand<exec_main_set_x<1>>(EL_sprite1_x, N),
    operand<exec_main_set_y<0>>(EL_sprite0_y, N),
    operand<exec_main_set_y<1>>(EL_sprite1_y, N),
    operand<exec_main_set_direction<0>>(EL_sprite0_direction, N),
    operand<exec_main_set_direction<1>>(EL_sprite1_direction, N),
    operand<exec_main_set_visible<0>>(EL_sprite0_visible, B),
    operand<exec_main_set_visible<1>>(EL_sprite1_visible, B),
    nullary<exec_main_step<0>>(EL_sprite0_step),
    nullary<exec_main_step<1>>(EL_sprite1_step),
    nullary<exec_main_turn<0, 1>>(EL_sprite0_turn_left),
    nullary<exec_main_turn<1, 1>>(EL_sprite1_turn_left),
    nullary<exec_main_turn<0, -1>>(EL_sprite0_turn_right),
    nullary<exec_main_turn<1, -1>>(EL_sprite1_turn_right),
    nullary<exec_main_turn<0, 2>>(EL_sprite0_turn_back),
    nullary<exec_main_turn<1, 2>>(EL_sprite1_turn_back),

    operand<exec_shift_x>(EL_sprites_shift_x, N),
    operand<exec_shift_y>(EL_sprites_shift_y, N),
    nullary<exec_window_edge<&SW::x1>>(EL_sprite_window_x1),
    nullary<exec_window_edge<&SW::y1>>(EL_sprite_window_y1),
    nullary<exec_window_edge<&SW::x2>>(EL_sprite_window_x2),
    nullary<exec_window_edge<&SW::y2>>(EL_sprite_window_y2),
    operand<exec_set_window_edge<&SW::x1>>(EL_sprite_window_x1, N),
    operand<exec_set_window_edge<&SW::y1>>(EL_sprite_window_y1, N),
    operand<exec_set_window_edge<&SW::x2>>(EL_sprite_window_x2, N),
    operand<exec_set_window_edge<&SW::y2>>(EL_sprite_window_y2, N),

    nullary<exec_read_sprite>(EL_file_sprite),
    optional_operand<exec_write_resource<SpriteValue, write_sprite>, ValueType::SPRITE>(EL_file_sprite),
};

} // namespace

const ElementTable SPRITE_ELEMENTS = element_table(SPRITE_ROWS);

} // namespace kuvix

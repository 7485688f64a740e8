#include "tools/common/element_shapes.h"

#include "startup/subsystems.h"

#include <array>
#include <memory>

namespace kuvix::tools {

namespace {

// The rows whose compile functions are written by hand, described by what those functions read. A new
// CUSTOM row needs its line here (undescribed_custom_rows names the missing ones).
struct CustomShape {
    int32_t id;
    ValueType result;
    ShapeForm form;
    ValueType operand;
};
constexpr CustomShape CUSTOM_SHAPES[] = {
    {EL_wait, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER},  // seconds, else a tick
    {EL_random, ValueType::NUMBER, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER}, // the range, else 0 .. 1
    {EL_file_list, ValueType::TEXT, ShapeForm::OPTIONAL_OPERAND, ValueType::TEXT},  // the mask, else all
    {EL_color, ValueType::NUMBER, ShapeForm::NONE, ValueType::COMMAND},             // the node's own icon
    {EL_branch, ValueType::COMMAND, ShapeForm::BRANCH, ValueType::COMMAND},         // its own children
    {EL_list_index, ValueType::NUMBER, ShapeForm::LIST_READER, ValueType::COMMAND}, // a list's index
    {EL_list_auto, ValueType::NUMBER, ShapeForm::LIST_READER, ValueType::COMMAND},  // a list's step
    {EL_list_index, ValueType::COMMAND, ShapeForm::LIST_SETTER, ValueType::NUMBER}, // sets the index
    {EL_list_auto, ValueType::COMMAND, ShapeForm::LIST_SETTER, ValueType::NUMBER},  // sets the step
    // Sound: the properties read the empty sound without an operand; sound_stop without one stops
    // everything, sound_pause toggles, sound_playing asks whether the device is open.
    {EL_sound_bits, ValueType::NUMBER, ShapeForm::OPTIONAL_OPERAND, ValueType::SOUND},
    {EL_sound_rate, ValueType::NUMBER, ShapeForm::OPTIONAL_OPERAND, ValueType::SOUND},
    {EL_sound_is_stereo, ValueType::TRUTH, ShapeForm::OPTIONAL_OPERAND, ValueType::SOUND},
    {EL_sound_length, ValueType::NUMBER, ShapeForm::OPTIONAL_OPERAND, ValueType::SOUND},
    {EL_sound_stop, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::SOUND},
    {EL_sound_pause, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::TRUTH},
    {EL_sound_playing, ValueType::TRUTH, ShapeForm::OPTIONAL_OPERAND, ValueType::SOUND},
    // Music and CD audio: without an operand the pauses and the door toggle, cd_play starts track 1.
    {EL_music_pause, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::TRUTH},
    {EL_cd_play, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER},
    {EL_cd_pause, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::TRUTH},
    {EL_cd_door, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::TRUTH},
    // Graphics: a missing picture, icon or map operand is the empty one, or the playfield map.
    {EL_file_background, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::PICTURE},
    {EL_file_icon, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::ICON},
    {EL_background_mirror_x, ValueType::PICTURE, ShapeForm::OPTIONAL_OPERAND, ValueType::PICTURE},
    {EL_background_mirror_y, ValueType::PICTURE, ShapeForm::OPTIONAL_OPERAND, ValueType::PICTURE},
    {EL_background_from_map, ValueType::PICTURE, ShapeForm::OPTIONAL_OPERAND, ValueType::MAP},
    {EL_background_from_icon, ValueType::PICTURE, ShapeForm::OPTIONAL_OPERAND, ValueType::ICON},
    {EL_picture_width, ValueType::NUMBER, ShapeForm::OPTIONAL_OPERAND, ValueType::PICTURE},
    {EL_picture_height, ValueType::NUMBER, ShapeForm::OPTIONAL_OPERAND, ValueType::PICTURE},
    {EL_map_width, ValueType::NUMBER, ShapeForm::OPTIONAL_OPERAND, ValueType::MAP},
    {EL_map_height, ValueType::NUMBER, ShapeForm::OPTIONAL_OPERAND, ValueType::MAP},
    // Joysticks: without an operand, joystick 0.
    {EL_joystick_x, ValueType::NUMBER, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER},
    {EL_joystick_y, ValueType::NUMBER, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER},
    {EL_joystick_z, ValueType::NUMBER, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER},
    {EL_joystick_button1, ValueType::TRUTH, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER},
    {EL_joystick_button2, ValueType::TRUTH, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER},
    {EL_joystick_button3, ValueType::TRUTH, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER},
    {EL_joystick_button4, ValueType::TRUTH, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER},
    // Sprites: a property node refers to the sprite variable; set, it takes the new value.
    {EL_sprite_x, ValueType::NUMBER, ShapeForm::SPRITE_READER, ValueType::COMMAND},
    {EL_sprite_y, ValueType::NUMBER, ShapeForm::SPRITE_READER, ValueType::COMMAND},
    {EL_sprite_direction, ValueType::NUMBER, ShapeForm::SPRITE_READER, ValueType::COMMAND},
    {EL_sprite_moving, ValueType::TRUTH, ShapeForm::SPRITE_READER, ValueType::COMMAND},
    {EL_sprite_visible, ValueType::TRUTH, ShapeForm::SPRITE_READER, ValueType::COMMAND},
    {EL_sprite_phase, ValueType::NUMBER, ShapeForm::SPRITE_READER, ValueType::COMMAND},
    {EL_sprite_status, ValueType::NUMBER, ShapeForm::SPRITE_READER, ValueType::COMMAND},
    {EL_sprite_x, ValueType::COMMAND, ShapeForm::SPRITE_SETTER, ValueType::NUMBER},
    {EL_sprite_y, ValueType::COMMAND, ShapeForm::SPRITE_SETTER, ValueType::NUMBER},
    {EL_sprite_direction, ValueType::COMMAND, ShapeForm::SPRITE_SETTER, ValueType::NUMBER},
    {EL_sprite_visible, ValueType::COMMAND, ShapeForm::SPRITE_SETTER, ValueType::TRUTH},
    {EL_sprite_phase, ValueType::COMMAND, ShapeForm::SPRITE_SETTER, ValueType::NUMBER},
    {EL_sprite_status, ValueType::COMMAND, ShapeForm::SPRITE_SETTER, ValueType::NUMBER},
    {EL_file_sprite, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::SPRITE},
    // Network: net_send without a target sends to every player.
    {EL_net_receive, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER},
    // Window controls: full_screen without an operand toggles the mode.
    {EL_full_screen, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::TRUTH},
    // 3D: d3d_elapsed multiplies its operand by the frame time; d3d_normals takes the angle 0.5 alone.
    {EL_d3d_elapsed, ValueType::NUMBER, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER},
    {EL_d3d_normals, ValueType::COMMAND, ShapeForm::OPTIONAL_OPERAND, ValueType::NUMBER},
};

struct Shapes {
    // [id][type]; form UNKNOWN with `known` false where the run-time has no row.
    std::array<std::array<ElementShape, VALUE_TYPE_COUNT>, MAX_ELEMENT_ID + 1> shape;
    std::array<std::array<bool, VALUE_TYPE_COUNT>, MAX_ELEMENT_ID + 1> known{};
    std::array<bool, MAX_ELEMENT_ID + 1> command_slot{};
    std::vector<std::pair<int32_t, ValueType>> undescribed;
};

bool in_range(int32_t id) {
    return id >= 0 && id <= MAX_ELEMENT_ID;
}

const CustomShape* custom_shape(int32_t id, ValueType type) {
    for (const CustomShape& c : CUSTOM_SHAPES)
        if (c.id == id && c.result == type) return &c;
    return nullptr;
}

// The registry as the run-time fills it before it compiles, read once.
const Shapes& shapes() {
    static const std::unique_ptr<Shapes> table = [] {
        install_subsystems(runtime_subsystems());
        register_subsystem_elements();
        auto t = std::make_unique<Shapes>();
        for (int32_t id = 0; id <= MAX_ELEMENT_ID; ++id) {
            for (int k = 0; k < VALUE_TYPE_COUNT; ++k) {
                ValueType type = static_cast<ValueType>(k);
                const ElementRow* row = find_element(type, id);
                if (row == nullptr) continue;
                t->known[size_t(id)][size_t(k)] = true;
                ElementShape& s = t->shape[size_t(id)][size_t(k)];
                switch (row->form) {
                case CompileForm::NULLARY:
                case CompileForm::CONSTANT: s.form = ShapeForm::NONE; break;
                case CompileForm::OPERAND: s = {ShapeForm::OPERAND, row->operand, {}}; break;
                case CompileForm::LIST: s = {ShapeForm::LIST, row->operand, {}}; break;
                case CompileForm::SLOTS:
                    s = {ShapeForm::SLOTS, ValueType::COMMAND, {row->slots, size_t(row->slot_count)}};
                    for (const SlotSpec& slot_spec : s.slots)
                        if (slot_spec.type == ValueType::COMMAND && in_range(slot_spec.element))
                            t->command_slot[size_t(slot_spec.element)] = true;
                    break;
                case CompileForm::CUSTOM:
                    if (const CustomShape* c = custom_shape(id, type)) {
                        s = {c->form, c->operand, {}};
                        if (c->form == ShapeForm::BRANCH) t->command_slot[EL_branch_default] = true;
                    } else
                        t->undescribed.emplace_back(id, type);
                    break;
                }
            }
        }
        return t;
    }();
    return *table;
}

} // namespace

const ElementShape* element_shape(int32_t id, ValueType type) {
    if (!in_range(id)) return nullptr;
    const Shapes& s = shapes();
    int k = static_cast<int>(type);
    return s.known[size_t(id)][size_t(k)] ? &s.shape[size_t(id)][size_t(k)] : nullptr;
}

bool element_compiled(int32_t id) {
    if (!in_range(id)) return false;
    for (bool k : shapes().known[size_t(id)])
        if (k) return true;
    return false;
}

int32_t positional_slot(int32_t id) {
    int32_t slot = -1;
    for (int k = 0; k < VALUE_TYPE_COUNT; ++k) {
        const ElementShape* s = element_shape(id, static_cast<ValueType>(k));
        if (s == nullptr || s->form == ShapeForm::NONE || s->form == ShapeForm::LIST_READER ||
            s->form == ShapeForm::SPRITE_READER)
            continue;
        int32_t first = -1;
        if (s->form == ShapeForm::SLOTS && !s->slots.empty() && s->slots[0].type != ValueType::COMMAND)
            first = s->slots[0].element;
        else if (s->form == ShapeForm::BRANCH)
            first = EL_branch_value;
        if (first < 0 || (slot >= 0 && slot != first)) return -1; // operands read otherwise, or unclear
        slot = first;
    }
    return slot;
}

bool command_slot(int32_t slot) {
    return in_range(slot) && shapes().command_slot[size_t(slot)];
}

std::vector<int32_t> slot_owners(int32_t slot) {
    std::vector<int32_t> owners;
    for (int32_t id = 0; id <= MAX_ELEMENT_ID; ++id) {
        bool has = false;
        for (int k = 0; k < VALUE_TYPE_COUNT && !has; ++k) {
            const ElementShape* s = element_shape(id, static_cast<ValueType>(k));
            if (s == nullptr) continue;
            for (const SlotSpec& slot_spec : s->slots) has = has || slot_spec.element == slot;
            has = has || (s->form == ShapeForm::BRANCH &&
                          (slot == EL_branch_value || slot == EL_branch_case || slot == EL_branch_default));
        }
        if (has) owners.push_back(id);
    }
    return owners;
}

std::vector<std::pair<int32_t, ValueType>> undescribed_custom_rows() {
    return shapes().undescribed;
}

} // namespace kuvix::tools

// The element vocabulary shared by the compiler's registration rows and the program tools.
#pragma once
#include <cstdint>
#include <string_view>

namespace kuvix {

enum ElementId : int32_t {
#define ELEMENT(id, ident, name, kind) EL_##ident = id,
#include "image/vocabulary.inc"
#undef ELEMENT
#undef ELEMENT_ALIAS
};

// What an element yields when it is read as a value (or its role when it is not a value).
enum class ElementKind : uint8_t {
    STRUCTURAL,
    COMMAND,
    NUMBER,
    TRUTH,
    TEXT,
    ICON,
    MAP,
    PICTURE,
    SPRITE,
    SOUND,
    MUSIC,
    SLOT,
    DIGIT,
};

// A named parameter slot of an element is addressed as this base + the slot child's element id.
constexpr int32_t SLOT_ID_BASE = 20000;

struct ElementInfo {
    int32_t id;
    const char* name;       // the element's name ("+", "0", "sound_play")
    const char* identifier; // the same as a C identifier (EL_<identifier>): "plus", "digit_0", "sound_play"
    ElementKind kind;
};

// Every element, sorted by id.
const ElementInfo* element_table(int* count);

// nullptr for an id outside the vocabulary.
const ElementInfo* element_info(int32_t id);

// The element's name, or nullptr for an id outside the vocabulary.
const char* element_name(int32_t id);

// The id of an element by its name, a second name or its identifier; -1 if none.
int32_t element_by_name(std::string_view name);

const char* element_kind_name(ElementKind kind);

} // namespace kuvix

/*
 * Builds the element table from vocabulary.inc at compile time and answers lookups by id and by
 * name. An id is found by binary search in the table itself, which is kept in id order. A name
 * goes through a second index, sorted by name, that also holds the identifiers and the aliases.
 * The first name lookup builds that index; id lookups need no set-up.
 */
#include "image/vocabulary.h"

#include <algorithm>
#include <cstring>

namespace kuvix {

namespace {

constexpr ElementInfo ELEMENTS[] = {
#define ELEMENT(id, ident, name, kind) {id, name, #ident, ElementKind::kind},
#include "image/vocabulary.inc"
#undef ELEMENT
#undef ELEMENT_ALIAS
};
constexpr int ELEMENT_COUNT = sizeof(ELEMENTS) / sizeof(ELEMENTS[0]);

struct NameEntry {
    const char* name;
    int32_t id;
};

constexpr int count_aliases() {
    int n = 0;
#define ELEMENT(id, ident, name, kind)
#define ELEMENT_ALIAS(name, id) ++n;
#include "image/vocabulary.inc"
#undef ELEMENT
#undef ELEMENT_ALIAS
    return n;
}

constexpr NameEntry ALIASES[] = {
#define ELEMENT(id, ident, name, kind)
#define ELEMENT_ALIAS(name, id) {name, id},
#include "image/vocabulary.inc"
#undef ELEMENT
#undef ELEMENT_ALIAS
};
static_assert(sizeof(ALIASES) / sizeof(ALIASES[0]) == count_aliases());

// Names, second names and identifiers, sorted for binary search; built on first use.
struct NameIndex {
    // Sized for the largest case, in which every element's identifier differs from its name and
    // takes an entry of its own.
    NameEntry entries[2 * ELEMENT_COUNT + sizeof(ALIASES) / sizeof(ALIASES[0])];
    int count = 0;

    NameIndex() {
        for (const ElementInfo& e : ELEMENTS) {
            entries[count++] = {e.name, e.id};
            // "+" and "plus" become two entries with one id, while "sound_play", the same in both
            // columns, is entered once.
            if (std::strcmp(e.name, e.identifier) != 0) entries[count++] = {e.identifier, e.id};
        }
        for (const NameEntry& a : ALIASES) entries[count++] = a;
        // strcmp and string_view both order characters as unsigned bytes, so this is the order
        // element_by_name searches by.
        std::sort(entries, entries + count,
                  [](const NameEntry& a, const NameEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    }
};

const NameIndex& name_index() {
    static const NameIndex index;
    return index;
}

// The comparison is strict, so a repeated id fails the build as well as a misplaced one;
// element_info's binary search relies on this order.
constexpr bool sorted_by_id() {
    for (int i = 1; i < ELEMENT_COUNT; ++i)
        if (ELEMENTS[i - 1].id >= ELEMENTS[i].id) return false;
    return true;
}
static_assert(sorted_by_id(), "vocabulary.inc must list each id once, in ascending order");

} // namespace

const ElementInfo* element_table(int* count) {
    if (count) *count = ELEMENT_COUNT;
    return ELEMENTS;
}

const ElementInfo* element_info(int32_t id) {
    const ElementInfo* end = ELEMENTS + ELEMENT_COUNT;
    // For an id in a gap the search stops at the next higher row, hence the equality test after
    // it.
    const ElementInfo* it =
        std::lower_bound(ELEMENTS, end, id, [](const ElementInfo& e, int32_t v) { return e.id < v; });
    return it != end && it->id == id ? it : nullptr;
}

const char* element_name(int32_t id) {
    const ElementInfo* e = element_info(id);
    return e ? e->name : nullptr;
}

int32_t element_by_name(std::string_view name) {
    const NameIndex& index = name_index();
    const NameEntry* end = index.entries + index.count;
    const NameEntry* it =
        std::lower_bound(index.entries, end, name,
                         [](const NameEntry& e, std::string_view v) { return std::string_view(e.name) < v; });
    return it != end && std::string_view(it->name) == name ? it->id : -1;
}

const char* element_kind_name(ElementKind kind) {
    // Indexed by the enum's value, so the names must keep the order of ElementKind.
    static const char* const NAMES[] = {"structural", "command", "number", "truth", "text", "icon", "map",
                                        "picture",    "sprite",  "sound",  "music", "slot", "digit"};
    return NAMES[static_cast<int>(kind)];
}

} // namespace kuvix

/*
 * Turns a FontChoice into a platform font and lets equal choices share it. font_acquire reduces
 * the choice to a FontKey and searches the cached slots; on a miss it creates a font and puts it
 * in a slot without users, or in g_loose when there is none. A cached font stays after its last
 * release so that the next equal choice finds it. The character set and the text font name are
 * shared state that affects later acquisitions, not fonts already handed out. Each font_acquire
 * needs one font_release, and fonts created here must not be used after fonts_shutdown.
 */
#include "graphics/fonts.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "foundation/integers.h"
#include "image/language.h"
#include "platform/fonts.h"
#include "platform/system.h"

namespace kuvix {

namespace {

constexpr int32_t FONT_SLOTS = 64;
constexpr int32_t FIRST_CACHED_SLOT = 4; // 0..3 hold the stock fonts
constexpr uint32_t DEFAULT_CHARSET = 1;

// The first three values index FACES, so both must keep the same order; TEXT_FONT has no face
// there and takes its name from text_font_name.
enum class Family : uint8_t { SANS, SERIF, FIXED, TEXT_FONT };

// Everything a font is made from; two choices with equal keys share one font.
struct FontKey {
    // The escapement is in tenths of a degree, kept within 0..3599.
    int32_t height, width, escapement, weight;
    Family family;
    bool italic, underline, strikeout;
    // The character set is part of the key, so fonts cached under another set no longer match
    // after set_font_charset.
    uint32_t charset;
    bool operator==(const FontKey&) const = default;
};

struct FontSlot {
    void* font = nullptr;
    int32_t users = 0;
    FontKey key{};
    TextString face; // for the program's text font only
};

// A font made while every cached slot had users: it lives only as long as they do.
struct LooseFont {
    void* font;
    int32_t users;
};

FontSlot g_slots[FONT_SLOTS];
int32_t g_next_slot = FIRST_CACHED_SLOT;
std::vector<LooseFont> g_loose;
TextString g_text_font;
bool g_text_font_set = false;
uint32_t g_charset = DEFAULT_CHARSET;

const char* const FACES[] = {"Arial", "Times New Roman", "Courier New"};

FontKey key_for(const FontChoice& c) {
    Family family = c.fixed && c.serif ? Family::TEXT_FONT
                    : c.fixed          ? Family::FIXED
                    : c.serif          ? Family::SERIF
                                       : Family::SANS;
    // The proportion is the character width per pixel of height. Plain sans at height 32 and
    // factor 1 gives 0.4 x 32 - 0.1 = 12.7 before conversion to an integer; a factor of 0 gives
    // width 0.
    double proportion = family == Family::TEXT_FONT ? 0.6
                        : family == Family::FIXED   ? (c.italic ? 0.58 * 0.9 : 0.58)
                        : family == Family::SERIF   ? 0.37
                                                    : 0.4;
    bool fixed_pitch = family == Family::TEXT_FONT || family == Family::FIXED;
    if (c.bold) proportion *= fixed_pitch ? 0.9 : 1.06;
    // Widening to 64 bits comes first because the absolute value of the smallest int32_t does not
    // fit in 32 bits; the clamp then brings it back into range.
    int64_t height = std::llabs(static_cast<int64_t>(c.height));
    if (height == 0) height = 16;
    if (height > INT32_MAX) height = INT32_MAX;
    int32_t width = to_int32(proportion * std::fabs(c.width_factor) * static_cast<double>(height) - 0.1);
    // Angles a full turn apart share one key. The remainder keeps the sign, so minus a quarter
    // turn gives -900, and adding 3600 makes it 2700.
    int32_t escapement = to_int32(c.angle / std::numbers::pi * 1800.0) % 3600;
    if (escapement < 0) escapement += 3600;
    return FontKey{static_cast<int32_t>(height),
                   width > 0 ? width : 0,
                   escapement,
                   c.bold ? 700 : 400,
                   family,
                   c.italic,
                   c.underline,
                   c.strikeout,
                   g_charset};
}

void install_stock_fonts() {
    // Slot 0 doubles as the mark that the stock fonts are installed; fonts_shutdown clears it, so
    // the next acquisition fetches them again.
    if (g_slots[0].font != nullptr) return;
    for (int32_t i = 0; i < FIRST_CACHED_SLOT; ++i) g_slots[i].font = platform::stock_font(i);
}

void* create_font(const FontKey& key) {
    platform::FontRequest request;
    request.face =
        key.family == Family::TEXT_FONT ? text_font_name().chars() : FACES[static_cast<int>(key.family)];
    request.height = key.height;
    request.width = key.width;
    request.escapement = key.escapement;
    request.weight = key.weight;
    request.italic = key.italic;
    request.underline = key.underline;
    request.strikeout = key.strikeout;
    request.pitch = key.family == Family::SANS    ? platform::FontPitch::VARIABLE_SANS
                    : key.family == Family::SERIF ? platform::FontPitch::VARIABLE_SERIF
                                                  : platform::FontPitch::FIXED;
    request.charset = key.charset;
    void* font = platform::create_font(request, false);
    if (font == nullptr) font = platform::create_font(request, true);
    return font;
}

FontSlot* cached(const FontKey& key) {
    for (int32_t i = FIRST_CACHED_SLOT; i < FONT_SLOTS; ++i) {
        FontSlot& s = g_slots[i];
        if (s.font == nullptr || !(s.key == key)) continue;
        // The key says only that the text font is used, not which one, so the stored name is
        // compared too. After a change of name the old font stays until its slot is reused.
        if (key.family == Family::TEXT_FONT && s.face != text_font_name()) continue;
        return &s;
    }
    return nullptr;
}

// The next slot without users, round robin from the last one taken; nullptr when all are in use.
FontSlot* free_slot() {
    // The loop makes 60 tries, one for each cached slot, and the position wraps from 63 to 4, so
    // the stock fonts are never replaced.
    for (int32_t tries = FIRST_CACHED_SLOT; tries < FONT_SLOTS; ++tries) {
        FontSlot& s = g_slots[g_next_slot];
        g_next_slot = g_next_slot + 1 < FONT_SLOTS ? g_next_slot + 1 : FIRST_CACHED_SLOT;
        if (s.users == 0) return &s;
    }
    return nullptr;
}

} // namespace

void* font_acquire(const FontChoice& choice) {
    install_stock_fonts();
    FontKey key = key_for(choice);
    if (FontSlot* hit = cached(key)) {
        ++hit->users;
        return hit->font;
    }
    void* font = create_font(key);
    // The stock font is handed out without counting a user; font_release finds it neither among
    // the cached slots nor in g_loose and leaves it alone.
    if (font == nullptr) return g_slots[0].font;
    FontSlot* slot = free_slot();
    if (slot == nullptr) {
        // Loose fonts are not searched by cached, so an equal choice made later may create another
        // font.
        g_loose.push_back(LooseFont{font, 1});
        return font;
    }
    // The replacement already exists when the old font goes, so a failed creation costs the cache
    // nothing.
    platform::delete_font(slot->font);
    slot->font = font;
    slot->users = 1;
    slot->key = key;
    slot->face = key.family == Family::TEXT_FONT ? text_font_name() : TextString();
    return font;
}

void font_release(void* font) {
    if (font == nullptr) return;
    for (int32_t i = FIRST_CACHED_SLOT; i < FONT_SLOTS; ++i) {
        if (g_slots[i].font != font) continue;
        // At zero users the font is kept; it only becomes a candidate for free_slot.
        if (g_slots[i].users > 0) --g_slots[i].users;
        return;
    }
    for (size_t i = 0; i < g_loose.size(); ++i) {
        if (g_loose[i].font != font) continue;
        if (--g_loose[i].users <= 0) {
            platform::delete_font(font);
            g_loose.erase(g_loose.begin() + static_cast<ptrdiff_t>(i));
        }
        return;
    }
}

void set_text_font_name(const TextString& name) {
    g_text_font = name;
    g_text_font_set = true;
}

TextString text_font_name() {
    // The default name is set at the first question, so a name set earlier is not overwritten.
    if (!g_text_font_set) set_text_font_name(text_from_chars("Impact"));
    return g_text_font;
}

void set_font_charset(uint32_t charset) {
    // Mapping the system's own set to the default gives both the same key, so they share cached
    // fonts.
    g_charset = charset == charset_for_code_page(platform::ansi_code_page()) ? DEFAULT_CHARSET : charset;
}

void fonts_shutdown() {
    // Deletion starts at slot 4 because the stock fonts were not created here. User counts are
    // ignored.
    for (int32_t i = FIRST_CACHED_SLOT; i < FONT_SLOTS; ++i) platform::delete_font(g_slots[i].font);
    for (const LooseFont& f : g_loose) platform::delete_font(f.font);
    for (FontSlot& s : g_slots) s = FontSlot();
    g_loose.clear();
    g_next_slot = FIRST_CACHED_SLOT;
    text_release(g_text_font);
    g_text_font_set = false;
    g_charset = DEFAULT_CHARSET;
}

} // namespace kuvix

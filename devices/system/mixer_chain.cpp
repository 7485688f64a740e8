/*
 * Walks the audio mixer as a chain held in g_mixer: device, destination, line, control, item.
 * Selecting at one level refills the levels below it and picks their first entries, so open_device
 * runs down through select_destination, select_line and select_control. The public selectors call
 * mixer_start first, search the lists by name or type and enter the chain at their level. Values
 * are read and written through read_settings, which fetches a control's settings and the position
 * of the current one.
 */
#include "devices/system/mixer_chain.h"

#include <cmath>

#include "foundation/integers.h"

namespace kuvix {

MixerState g_mixer;

namespace {

constexpr int32_t CONTROL_LIMIT = 64;

bool same_name(const TextString& a, const char* b) {
    // The names match only if b ends exactly at a's length: "Line" against "Line In" fails at 4,
    // where b has a space. Case is ignored for ASCII letters only.
    for (int32_t i = 0;; ++i) {
        char x = a.at(i), y = b[i];
        if (i == a.length()) return y == 0;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
}

void add_line(TextString& list, const char* name) {
    list.append(name);
    list.append("\r\n");
}

void select_control(int32_t index) {
    MixerState& m = g_mixer;
    m.items.clear();
    m.items_text = TextString();
    m.item = 0;
    // A line without controls arrives here with index 0 and gets -1, which stands for no control.
    m.control = index >= 0 && index < static_cast<int32_t>(m.controls.size()) ? index : -1;
    if (m.control < 0) return;
    const platform::MixerControl& c = m.controls[size_t(m.control)];
    if (c.items <= 1) return;
    // One flat block, seen through names as an array of fixed-size names. Each name's last
    // character is set to 0 below, so that a full-length one still ends.
    std::vector<char> buffer(size_t(c.items) * platform::MIXER_NAME_CHARS, 0);
    auto* names = reinterpret_cast<char(*)[platform::MIXER_NAME_CHARS]>(buffer.data());
    if (!platform::mixer_item_names(m.mixer, c, m.line.channels, names)) return;
    for (uint32_t i = 0; i < c.items; ++i) {
        names[i][platform::MIXER_NAME_CHARS - 1] = 0;
        m.items.push_back(text_from_chars(names[i]));
        add_line(m.items_text, names[i]);
    }
}

void select_line(const platform::MixerLine& line) {
    MixerState& m = g_mixer;
    m.line = line;
    m.has_line = true;
    m.controls.assign(CONTROL_LIMIT, platform::MixerControl{});
    int32_t n = platform::mixer_controls(m.mixer, line.id, m.controls.data(), CONTROL_LIMIT);
    m.controls.resize(size_t(n > 0 ? n : 0));
    m.controls_text = TextString();
    // mixer_select_control must make the same choice between short and long name, or names taken
    // from this text would not match.
    for (const platform::MixerControl& c : m.controls)
        add_line(m.controls_text, c.short_name[0] ? c.short_name : c.name);
    select_control(0);
}

void select_destination(int32_t index) {
    MixerState& m = g_mixer;
    // A device without destinations comes here with index 0 and keeps the empty lists close_device
    // left.
    if (index < 0 || index >= static_cast<int32_t>(m.destinations.size())) return;
    m.destination = index;
    const MixerDestination& d = m.destinations[size_t(index)];
    m.sources_text = TextString();
    for (const platform::MixerLine& s : d.sources) add_line(m.sources_text, s.name);
    select_line(d.line);
}

void close_device() {
    MixerState& m = g_mixer;
    if (m.mixer != nullptr) platform::mixer_close(m.mixer);
    m.mixer = nullptr;
    m.device = -1;
    m.destinations.clear();
    m.destinations_text = m.sources_text = m.controls_text = m.items_text = TextString();
    m.destination = m.control = -1;
    m.has_line = false;
    m.controls.clear();
    m.items.clear();
}

void open_device(int32_t device) {
    MixerState& m = g_mixer;
    // Closing first means that a failed open leaves no current device rather than the previous
    // one.
    close_device();
    uint32_t count = 0;
    m.mixer = platform::mixer_open(device, count);
    if (m.mixer == nullptr) return;
    m.device = device;
    for (uint32_t d = 0; d < count; ++d) {
        MixerDestination dest{};
        // An unreadable destination is skipped, so positions in destinations can differ from the
        // device's own numbers: if 0 fails, destination 1 stands at position 0.
        if (!platform::mixer_destination(m.mixer, d, dest.line)) continue;
        for (uint32_t s = 0; s < dest.line.sources; ++s) {
            platform::MixerLine source{};
            if (platform::mixer_source(m.mixer, d, s, source)) dest.sources.push_back(source);
        }
        add_line(m.destinations_text, dest.line.name);
        m.destinations.push_back(dest);
    }
    select_destination(0);
}

// The pointer goes into controls and holds only until another line or device is selected.
const platform::MixerControl* current_control() {
    const MixerState& m = g_mixer;
    return m.control >= 0 ? &m.controls[size_t(m.control)] : nullptr;
}

// Settings read for every channel of the control (or one standing for all) and item.
struct Settings {
    std::vector<int32_t> values;
    uint32_t channels, items, index;
};

bool read_settings(const platform::MixerControl& c, Settings& s) {
    s.items = (c.flags & platform::MIXER_CONTROL_MULTIPLE) && c.items > 0 ? c.items : 1;
    uint32_t all = static_cast<uint32_t>(mixer_channels());
    // With the channel out of range, one setting per item stands for all channels together.
    bool one = g_mixer.channel < 0 || static_cast<uint32_t>(g_mixer.channel) >= all;
    s.channels = one ? 1 : all;
    uint32_t item = static_cast<uint32_t>(g_mixer.item) < s.items ? static_cast<uint32_t>(g_mixer.item) : 0;
    // Items of one channel stand together: channel 1 and item 2 of a control with 2 channels and 3
    // items give 1 * 3 + 2 = 5, the last of 6 values.
    s.index = (one ? 0 : static_cast<uint32_t>(g_mixer.channel)) * s.items + item;
    s.values.assign(size_t(s.channels) * s.items, 0);
    return platform::mixer_get(g_mixer.mixer, c, s.channels, s.values.data());
}

// The setting as the control's kind reads it: bounds at or above 0 are unsigned.
int64_t widened(int32_t value, const MixerBounds& b) {
    // With a minimum of 0 a stored -1 is 4294967295; with a negative minimum it stays -1.
    return b.minimum >= 0 ? int64_t{static_cast<uint32_t>(value)} : int64_t{value};
}

} // namespace

MixerBounds mixer_bounds(const platform::MixerControl& control) {
    MixerBounds b;
    b.minimum = control.minimum;
    // Keeps the range from being 0, since mixer_value_of divides by it.
    b.maximum = control.maximum == control.minimum ? control.minimum + 1 : control.maximum;
    b.steps = control.steps < 1 ? 1 : control.steps;
    b.on_off = (control.type & platform::MIXER_CONTROL_UNITS_MASK) == platform::MIXER_CONTROL_UNITS_BOOLEAN;
    return b;
}

double mixer_value_of(int64_t setting, const MixerBounds& b) {
    if (b.on_off) return setting != 0 ? 1 : 0;
    double range = static_cast<double>(b.maximum - b.minimum);
    // With bounds 0 to 100 and 4 steps, step is 25: a setting of 60 is 2.4 steps, rounded to 2,
    // and 2 * 25 / 100 gives 0.5.
    double step = range / b.steps;
    return std::round(static_cast<double>(setting - b.minimum) / step) * step / range;
}

int64_t mixer_setting_of(double value, const MixerBounds& b) {
    // Written as a negation so that NaN becomes 0 as well.
    if (!(value > 0)) value = 0;
    if (value > 1) value = 1;
    double range = static_cast<double>(b.maximum - b.minimum);
    double step = range / b.steps;
    // Bounds 0 to 100 and 4 steps turn 0.6 into 2 steps, so 50. The outer rounding matters when a
    // step is no whole number: 0 to 10 in 4 steps gives 2.5 for 0.25, stored as 3.
    return b.minimum + static_cast<int64_t>(std::llround(std::round(value * b.steps) * step));
}

void mixer_start() {
    MixerState& m = g_mixer;
    if (m.listed) return;
    // Set even when there is no device, so the listing runs once until mixer_shutdown resets the
    // state.
    m.listed = true;
    m.device_count = platform::mixer_count();
    for (int32_t d = 0; d < m.device_count; ++d) {
        char name[platform::MIXER_NAME_CHARS] = {};
        platform::mixer_name(d, name);
        // Each device adds a line, so that line d names device d, as mixer_select_device needs.
        add_line(m.devices_text, name);
    }
    if (m.device_count > 0) open_device(0);
}

void mixer_select_device(const TextString& name) {
    mixer_start();
    for (int32_t d = 0; d < g_mixer.device_count; ++d)
        if (same_name(name, g_mixer.devices_text.line(d).chars())) return open_device(d);
}

void mixer_select_destination(const TextString& name) {
    mixer_start();
    for (size_t d = 0; d < g_mixer.destinations.size(); ++d)
        if (same_name(name, g_mixer.destinations[d].line.name))
            return select_destination(static_cast<int32_t>(d));
}

void mixer_select_source(const TextString& name) {
    mixer_start();
    MixerState& m = g_mixer;
    if (m.destination < 0) return;
    const MixerDestination& d = m.destinations[size_t(m.destination)];
    for (const platform::MixerLine& s : d.sources)
        if (same_name(name, s.name)) return select_line(s);
    select_line(d.line);
}

void mixer_select_line_type(uint32_t type) {
    mixer_start();
    MixerState& m = g_mixer;
    for (size_t d = 0; d < m.destinations.size(); ++d) {
        const MixerDestination& dest = m.destinations[d];
        if (dest.line.component_type == type) return select_destination(static_cast<int32_t>(d));
        for (const platform::MixerLine& s : dest.sources) {
            if (s.component_type != type) continue;
            // The destination goes first: it makes its own line current, which select_line then
            // replaces by the source.
            select_destination(static_cast<int32_t>(d));
            return select_line(s);
        }
    }
}

void mixer_select_control(const TextString& name) {
    mixer_start();
    for (size_t c = 0; c < g_mixer.controls.size(); ++c) {
        const platform::MixerControl& control = g_mixer.controls[c];
        if (same_name(name, control.short_name[0] ? control.short_name : control.name))
            return select_control(static_cast<int32_t>(c));
    }
}

void mixer_select_control_type(uint32_t type) {
    mixer_start();
    for (size_t c = 0; c < g_mixer.controls.size(); ++c)
        if (g_mixer.controls[c].type == type) return select_control(static_cast<int32_t>(c));
}

void mixer_select_item(const TextString& name) {
    mixer_start();
    for (size_t i = 0; i < g_mixer.items.size(); ++i)
        if (same_name(name, g_mixer.items[i].chars())) {
            g_mixer.item = static_cast<int32_t>(i);
            return;
        }
}

int32_t mixer_channels() {
    const platform::MixerControl* c = current_control();
    if (c == nullptr) return 0;
    if (c->flags & platform::MIXER_CONTROL_UNIFORM) return 1;
    return g_mixer.line.channels < 1 ? 1 : static_cast<int32_t>(g_mixer.line.channels);
}

double mixer_value() {
    mixer_start();
    const platform::MixerControl* c = current_control();
    Settings s;
    if (c == nullptr || !read_settings(*c, s)) return 0;
    MixerBounds b = mixer_bounds(*c);
    return mixer_value_of(widened(s.values[s.index], b), b);
}

void mixer_set_value(double value) {
    mixer_start();
    const platform::MixerControl* c = current_control();
    Settings s;
    if (c == nullptr || !read_settings(*c, s)) return;
    // Only this setting changes; the others go back as read_settings found them, since the whole
    // block is written. A setting above 2147483647 keeps its bits in the cast, and widened turns
    // it back.
    s.values[s.index] = static_cast<int32_t>(mixer_setting_of(value, mixer_bounds(*c)));
    platform::mixer_set(g_mixer.mixer, *c, s.channels, s.values.data());
}

void mixer_shutdown() {
    close_device();
    g_mixer = MixerState();
}

} // namespace kuvix

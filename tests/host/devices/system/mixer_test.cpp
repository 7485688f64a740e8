// The mixer chain over the host's scripted devices: the value arithmetic, the lists and selections,
// channels and items.
#include <cmath>

#include "devices/system/mixer_chain.h"
#include "platform/host_mixer.h"
#include "system_fixture.h"

namespace kuvix::test {
namespace {

using platform::HostMixerControl;
using platform::HostMixerDevice;
using platform::HostMixerLine;

// Line types. The tests use them to find a line whatever its name, and to check which line is
// current.
constexpr uint32_t SPEAKERS = 4, WAVE = 0x1008, CD = 0x1005, WAVE_IN = 7, MICROPHONE = 0x1003;
// Control types. They decide how a value is treated: a volume is quantised over its range, a mute
// is on or off, and a mux holds one value for each item.
constexpr uint32_t VOLUME = 0x50030001, MUTE = 0x20010002, MUX = 0x70010001;

// Sets the names only and keeps the host's defaults for the rest, which the volume tests rely on:
// 0.5 is stored there as 32768. For other kinds of control the caller overwrites the type, range
// and flags.
HostMixerControl volume(const std::string& short_name, const std::string& name = "") {
    HostMixerControl c;
    c.short_name = short_name;
    c.name = name;
    return c;
}

// Two scripted cards. Card A has the destination Master with the sources Wave and CD Audio, and
// the destination Recording with the source Microphone. Card B has the one destination Out without
// sources. The expected lists and indexes follow the order in which these are built.
class MixerTest : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        // The chain's state is shared between tests, so it is dropped before the devices are
        // replaced; the next mixer call then lists the new ones.
        mixer_shutdown();
        auto& devices = platform::host_mixers();
        devices.clear();
        HostMixerDevice a;
        a.name = "Card A";
        HostMixerControl mute = volume("Mute");
        mute.type = MUTE;
        // An empty range without steps, which mixer_bounds has to widen before the mute can be 0
        // or 1.
        mute.minimum = mute.maximum = 0;
        mute.steps = 0;
        // Uniform means one value for all channels, so this control counts one channel although
        // its line has two.
        mute.flags = platform::MIXER_CONTROL_UNIFORM;
        HostMixerLine master{"Master", SPEAKERS, 2, {volume("Vol"), mute}};
        HostMixerLine wave{"Wave", WAVE, 2, {volume("", "Wave Volume")}};
        HostMixerLine cd{"CD Audio", CD, 2, {volume("CD")}};
        HostMixerControl mux = volume("Source");
        mux.type = MUX;
        mux.minimum = 0;
        mux.maximum = 1;
        mux.steps = 1;
        mux.flags = platform::MIXER_CONTROL_UNIFORM;
        // One value is stored for each item: choosing "Line" gives {0, 1}.
        mux.items = {"Mic", "Line"};
        HostMixerLine record{"Recording", WAVE_IN, 2, {mux}};
        HostMixerLine mic{"Microphone", MICROPHONE, 1, {volume("Mic")}};
        a.destinations = {{master, {wave, cd}}, {record, {mic}}};
        HostMixerDevice b;
        b.name = "Card B";
        b.destinations = {{HostMixerLine{"Out", SPEAKERS, 2, {volume("Level")}}, {}}};
        devices = {a, b};
    }
    void TearDown() override {
        // Shut down while the devices still exist, as one of them may be open.
        mixer_shutdown();
        platform::host_mixers().clear();
        SystemTest::TearDown();
    }
    // Gives the values that the host holds for a control of Card A, past the chain's own reading.
    // A negative source means the destination's own line. The reference holds only until the
    // device list is changed.
    std::vector<int32_t>& stored(size_t destination, int source, size_t control) {
        auto& d = platform::host_mixers()[0].destinations[destination];
        return (source < 0 ? d.line : d.sources[size_t(source)]).controls[control].values;
    }
};

TEST_F(MixerTest, ValuesAreQuantisedToTheControlsSteps) {
    // The setting is the whole number meant for the device, read_back the value from 0 to 1 that
    // it stands for. With 0 to 100 in 10 steps, 0.34 is 3.4 steps, rounded to 3: setting 30, read
    // back as 0.3. With 65535 steps, 0.5 is 32767.5, rounded up to 32768.
    struct Case {
        int64_t minimum, maximum;
        uint32_t steps, type;
        double value;
        int64_t setting;
        double read_back;
    } cases[] = {
        {0, 65535, 65535, VOLUME, 0.5, 32768, 32768.0 / 65535},
        {0, 100, 10, VOLUME, 0.34, 30, 0.3},
        {0, 100, 0, VOLUME, 0.34, 0, 0},       // no steps: one step over the range
        {5, 5, 0, VOLUME, 0.7, 6, 1},          // a maximum equal to the minimum is raised by 1
        {-100, 100, 200, VOLUME, 0.5, 0, 0.5}, // signed bounds
        {0, 65535, 65535, VOLUME, -1, 0, 0},   // clamped to 0 .. 1
        {0, 65535, 65535, VOLUME, 7, 65535, 1},
        {0, 65535, 65535, VOLUME, std::nan(""), 0, 0},
        {0, 0, 0, MUTE, 0.6, 1, 1},
        {0, 0, 0, MUTE, 0.2, 0, 0},
    };
    for (const Case& c : cases) {
        platform::MixerControl control{};
        control.minimum = c.minimum;
        control.maximum = c.maximum;
        control.steps = c.steps;
        control.type = c.type;
        MixerBounds b = mixer_bounds(control);
        // Converting a NaN to an integer is undefined in C++, so it must be caught before that;
        // its row expects the minimum.
        int64_t setting = mixer_setting_of(c.value, b);
        EXPECT_EQ(setting, c.setting) << c.value;
        EXPECT_NEAR(mixer_value_of(setting, b), c.read_back, 1e-12) << c.value;
    }
    platform::MixerControl mute{};
    mute.type = MUTE;
    EXPECT_EQ(mixer_value_of(5, mixer_bounds(mute)), 1); // any setting but 0 is on
}

TEST_F(MixerTest, TheFirstUseListsDevicesAndOpensTheFirst) {
    mixer_start();
    EXPECT_EQ(str(g_mixer.devices_text), "Card A\r\nCard B\r\n");
    EXPECT_EQ(str(g_mixer.destinations_text), "Master\r\nRecording\r\n");
    EXPECT_EQ(str(g_mixer.sources_text), "Wave\r\nCD Audio\r\n");
    EXPECT_EQ(str(g_mixer.controls_text), "Vol\r\nMute\r\n"); // the destination is the current line
    EXPECT_EQ(g_mixer.line.component_type, SPEAKERS);
    EXPECT_TRUE(platform::host_mixers()[0].open);

    // Names match without regard to case. Choosing another card closes the open one and rebuilds
    // the lists from the new card.
    mixer_select_device(txt("card b"));
    EXPECT_FALSE(platform::host_mixers()[0].open);
    EXPECT_TRUE(platform::host_mixers()[1].open);
    EXPECT_EQ(str(g_mixer.destinations_text), "Out\r\n");
    EXPECT_EQ(str(g_mixer.sources_text), "");
    mixer_select_device(txt("Card C")); // unknown: stays
    EXPECT_TRUE(platform::host_mixers()[1].open);
}

TEST_F(MixerTest, SelectingLinesByNameAndType) {
    // No mixer_start comes first: a selection starts the chain by itself, with Master as the
    // destination.
    mixer_select_source(txt("cd audio"));
    EXPECT_EQ(std::string(g_mixer.line.name), "CD Audio");
    EXPECT_EQ(str(g_mixer.controls_text), "CD\r\n");
    mixer_select_source(txt("Nope")); // not found: the destination itself
    EXPECT_EQ(std::string(g_mixer.line.name), "Master");
    // The search by type reaches beyond the current destination. The microphone belongs to
    // Recording, so the destination moves to 1 and the source list is rebuilt for it.
    mixer_select_line_type(MICROPHONE);
    EXPECT_EQ(g_mixer.destination, 1);
    EXPECT_EQ(std::string(g_mixer.line.name), "Microphone");
    EXPECT_EQ(str(g_mixer.sources_text), "Microphone\r\n");
    // Recording is still current from the search above, and Wave is a source of Master, so the
    // destination has to be chosen first.
    mixer_select_destination(txt("Master"));
    mixer_select_source(txt("Wave"));
    EXPECT_EQ(str(g_mixer.controls_text), "Wave Volume\r\n"); // no short name: the long one
    // Choosing a destination again makes its own line current instead of Wave, which brings back
    // Vol as control 0 and Mute as control 1.
    mixer_select_destination(txt("Master"));
    mixer_select_control_type(MUTE);
    EXPECT_EQ(g_mixer.control, 1);
    mixer_select_control(txt("vol"));
    EXPECT_EQ(g_mixer.control, 0);
}

TEST_F(MixerTest, ChannelsAndItemsAddressTheValues) {
    mixer_start();
    EXPECT_EQ(mixer_channels(), 2);
    mixer_set_value(0.5); // no channel chosen: all of them
    EXPECT_EQ(stored(0, -1, 0), (std::vector<int32_t>{32768, 32768}));
    // Channels count from 0. Only the second value changes, and reading follows the same choice.
    g_mixer.channel = 1;
    mixer_set_value(1);
    EXPECT_EQ(stored(0, -1, 0), (std::vector<int32_t>{32768, 65535}));
    EXPECT_EQ(mixer_value(), 1);
    g_mixer.channel = 0;
    // 0.5 was stored as 32768, which reads back as slightly more than a half, so one step of
    // difference is allowed.
    EXPECT_NEAR(mixer_value(), 0.5, 1.0 / 65535);
    g_mixer.channel = 2; // out of range: all channels again
    mixer_set_value(0);
    EXPECT_EQ(stored(0, -1, 0), (std::vector<int32_t>{0, 0}));

    mixer_select_control(txt("Mute"));
    EXPECT_EQ(mixer_channels(), 1); // uniform
    mixer_set_value(1);
    EXPECT_EQ(stored(0, -1, 1), (std::vector<int32_t>{1}));
    EXPECT_EQ(mixer_value(), 1);

    mixer_select_destination(txt("Recording"));
    EXPECT_EQ(str(g_mixer.items_text), "Mic\r\nLine\r\n");
    // For a control with items the value goes to the chosen item: "Line" is the second, so Mic
    // keeps its 0.
    mixer_select_item(txt("line"));
    mixer_set_value(1);
    EXPECT_EQ(stored(1, -1, 0), (std::vector<int32_t>{0, 1}));
}

TEST_F(MixerTest, WithoutADeviceNothingHappens) {
    // SetUp has shut the chain down, so the first call below looks for devices and finds none.
    // Writes and selections must then pass quietly, and reads give 0.
    platform::host_mixers().clear();
    mixer_set_value(1);
    mixer_select_source(txt("Wave"));
    EXPECT_EQ(mixer_value(), 0);
    EXPECT_EQ(mixer_channels(), 0);
    EXPECT_EQ(str(g_mixer.devices_text), "");
}

} // namespace
} // namespace kuvix::test

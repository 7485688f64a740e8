// The display-mode grammar and list, the code pages' character sets, and the font list.
#include "devices/system/settings.h"
#include "foundation/language_state.h"
#include "system_fixture.h"

namespace kuvix::test {
namespace {

using SettingsTest = SystemTest;

TEST_F(SettingsTest, DisplayModeGrammar) {
    struct Case {
        std::string text;
        DisplayMode mode;
    } cases[] = {
        {"1024*768/32", {1024, 768, 32}},
        {"20x15\\16", {640, 480, 16}}, // icon units below 160 and 100
        {"1024X768", {1024, 768, 0}},
        {"-800*600", {800, 600, 0}},
        {"800", {800, 0, 0}},
        {"", {0, 0, 0}},
        {"159*99", {5088, 3168, 0}},
        {"160*100/8", {160, 100, 8}},
        {"99999*400*2/12", {10000, 400, 16}},
        {"800*600/20", {800, 600, 24}},
        {"800*600/26", {800, 600, 24}},
        {"800*600/28", {800, 600, 32}},
        {"800*600/40", {800, 600, 32}},
        {"800*600/", {800, 600, 0}},
        {"640.4*480/15.9", {640, 480, 16}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_display_mode(txt(c.text)), c.mode) << c.text;
}

TEST_F(SettingsTest, DisplayModeListMarksTheCurrentMode) {
    DisplayModeList list;
    DisplayMode modes[] = {{1024, 768, 32}, {640, 480, 16}, {1024, 768, 16}};
    display_modes_collect(list, modes, 3);
    EXPECT_EQ(str(display_modes_text(list, {1024, 768, 32})),
              "640*480/16\r\n1024*768/16\r\n1024*768/32<\r\n");
    EXPECT_EQ(str(display_modes_text(list, {800, 600, 32})), "640*480/16\r\n1024*768/16\r\n1024*768/32\r\n");
}

TEST_F(SettingsTest, CodePagesSelectTheirCharacterSets) {
    struct Case {
        double code_page;
        uint32_t stored, charset;
    } cases[] = {
        {1250, 1250, 238}, {1251, 1251, 204}, {1252, 1252, 0}, {1253, 1253, 161}, {1254, 1254, 162},
        {1256, 1256, 178}, {1257, 1257, 186}, {1255, 1255, 1}, {437, 437, 1},     {-5, 0, 1},
    };
    for (const Case& c : cases) {
        set_code_page(c.code_page);
        EXPECT_EQ(language_state.code_page, c.stored) << c.code_page;
        EXPECT_EQ(language_state.character_set, c.charset) << c.code_page;
    }
}

TEST_F(SettingsTest, TheFontListNamesEachFamilyOnce) {
    settings_shutdown();
    EXPECT_EQ(str(font_list()), "Arial\r\nCourier New\r\n");
    EXPECT_EQ(str(font_list()), "Arial\r\nCourier New\r\n");
    settings_shutdown();
}

} // namespace
} // namespace kuvix::test

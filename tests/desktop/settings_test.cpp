// The settings file and the window's remembered place, as text: what the first run writes reads
// back as the defaults, the player's lines replace them, and every wrong line is named and harmless.
#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include "desktop/settings.h"

namespace gs::desktop {
namespace {

// A setting that is not in the list is reported as a failure. Otherwise the empty list returned
// for it would satisfy a check that an action has lost its keys, even if the name were merely
// misspelt.
std::vector<int> keys_of(const DesktopSettings& s, const std::string& setting) {
    for (const KeyBinding& k : s.keys)
        if (k.setting == setting) return k.scancodes;
    ADD_FAILURE() << "no " << setting;
    return {};
}

TEST(DesktopSettingsFile, TheDefaultsWrittenOutReadBackAsTheDefaultsWithNoProblem) {
    std::vector<std::string> problems;
    DesktopSettings s = parse_settings(format_settings({}), "settings.conf", &problems);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_TRUE(s.vsync);
    EXPECT_TRUE(s.pause_on_focus_loss);
    const DesktopSettings defaults;
    // The loop indexes both lists by the same i, so a difference in size has to end the test here.
    ASSERT_EQ(s.keys.size(), defaults.keys.size());
    for (size_t i = 0; i < s.keys.size(); ++i)
        EXPECT_EQ(s.keys[i].scancodes, defaults.keys[i].scancodes) << s.keys[i].setting;
    // And the default map is the one the window has always had.
    const KeyMap map(s.keys);
    // Every scancode is compared, not just the bound ones, so a key that wrongly gained an action
    // shows up as well.
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        KeyAction a = map.action(code), b = key_action(code);
        EXPECT_EQ(a.kind, b.kind) << code;
        EXPECT_EQ(a.name, b.name) << code;
        EXPECT_EQ(a.dx, b.dx) << code;
        EXPECT_EQ(a.dy, b.dy) << code;
    }
}

// A line replaces the action's whole key list: stick.up becomes Keypad 8 alone, so W and Up do
// nothing afterwards. The text also covers indentation, a trailing comment, a key name with a
// space in it, a comma-separated list and an equals sign without spaces.
TEST(DesktopSettingsFile, ThePlayersKeysReplaceTheDefaultsAndTakeTheirKeyFromOtherActions) {
    std::vector<std::string> problems;
    // E heals by default; given to the attack here, it attacks, and heal keeps no key.
    DesktopSettings s =
        parse_settings("vsync = off\n  key.Space = E, Left Shift  # comment\nstick.up=Keypad 8\n", "f", &problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_FALSE(s.vsync);
    EXPECT_EQ(keys_of(s, "key.Space"), (std::vector<int>{SDL_SCANCODE_E, SDL_SCANCODE_LSHIFT}));
    EXPECT_TRUE(keys_of(s, "key.E").empty());
    EXPECT_EQ(keys_of(s, "stick.up"), (std::vector<int>{SDL_SCANCODE_KP_8}));
    const KeyMap map(s.keys);
    EXPECT_EQ(map.action(SDL_SCANCODE_E).name, "Space");
    EXPECT_EQ(map.action(SDL_SCANCODE_SPACE).kind, KeyAction::Kind::None);
    EXPECT_EQ(map.action(SDL_SCANCODE_W).kind, KeyAction::Kind::None);
    EXPECT_EQ(map.action(SDL_SCANCODE_UP).kind, KeyAction::Kind::None);
    EXPECT_EQ(map.action(SDL_SCANCODE_KP_8).dy, 1);
    EXPECT_EQ(map.action(SDL_SCANCODE_S).dy, -1) << "actions not given keep their defaults";
}

// A default binding gives way to the player's line, but between two lines of the file the earlier
// one wins. W leaves stick.up for key.Space without complaint, and the later key.1 = W is refused.
TEST(DesktopSettingsFile, EachWrongLineIsNamedByFileAndLineAndKeepsItsDefault) {
    struct Case {
        const char* line;
        const char* problem;
    };
    const Case cases[] = {
        {"vsync = sometimes", "settings.conf:2: vsync is on or off, not 'sometimes'"},
        {"fps = 30", "settings.conf:2: unknown setting 'fps'"},
        {"just words", "settings.conf:2: expected NAME = VALUE, got 'just words'"},
        {"key.1 = Spaec", "settings.conf:2: 'Spaec' is no key SDL knows (key.1 keeps its keys)"},
        {"key.1 = W", "settings.conf:2: 'W' is already given to key.Space above; it stays there"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        DesktopSettings s = parse_settings(std::string("key.Space = W\n") + c.line + "\n", "settings.conf", &problems);
        ASSERT_EQ(problems.size(), 1u) << c.line;
        EXPECT_EQ(problems[0], c.problem);
        EXPECT_TRUE(s.vsync) << c.line;
        EXPECT_EQ(keys_of(s, "key.Space"), std::vector<int>{SDL_SCANCODE_W}) << c.line;
    }
}

// A negative position is valid and must survive the round trip, so x = -20 cannot be used to mean
// that nothing was stored.
TEST(WindowPlacementFile, AWholePlacementReadsBackAndACutOrEditedOneIsNotUsed) {
    const WindowPlacement p{-20, 35, 1600, 900, true};
    auto back = parse_placement(format_placement(p));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x, -20);
    EXPECT_EQ(back->y, 35);
    EXPECT_EQ(back->width, 1600);
    EXPECT_EQ(back->height, 900);
    EXPECT_TRUE(back->fullscreen);
    // Refusal is all or nothing: one bad field discards the whole placement. Half of the text
    // lacks its last fields, 3 by 4 is complete but tiny, 800px has letters after the number, and
    // maybe is neither on nor off.
    const std::string whole = format_placement(p);
    for (const std::string& bad :
         {whole.substr(0, whole.size() / 2),
          std::string("x = 1\ny = 2\nwidth = 3\nheight = 4\n"
                      "fullscreen = off\n"),
          std::string("x = 1\ny = 2\nwidth = 800px\nheight = 600\nfullscreen = off\n"),
          std::string("x = 1\ny = 2\nwidth = 800\nheight = 600\nfullscreen = maybe\n"), std::string("")})
        EXPECT_FALSE(parse_placement(bad)) << bad;
}

}  // namespace
}  // namespace gs::desktop

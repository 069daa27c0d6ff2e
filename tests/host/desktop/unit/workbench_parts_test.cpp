// The window's workbench pieces that need no display: the script player's pass-by-pass
// keys, the help overlay made from the key map, the button hints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/desktop/help_overlay.h"
#include "host/desktop/host_text.h"
#include "host/desktop/keymap.h"
#include "host/common/workbench/script_player.h"

namespace {

TEST(ScriptPlayer, AKeyAPassThenIdlePassesThenTheUsersTurn) {
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(parse_key_script("M 2 0 CLOCK=5 >> + 1", steps, error)) << error;
    ScriptPlayer player(steps);
    // One entry a pass: M gives its key, 2 gives two idle passes, 0 and CLOCK=5 take no pass, >>
    // and + give a key each, and 1 gives one idle pass. That makes six; the last two entries are
    // past the end, where the player keeps returning KEY_NONE.
    const KeyCode expected[] = {KEY_M,    KEY_NONE, KEY_NONE, KEY_RIGHT,
                                KEY_PLUS, KEY_NONE, KEY_NONE, KEY_NONE};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(player.next_pass(), expected[i]) << "pass " << i;
    }
    EXPECT_TRUE(player.done());
    // A player without steps is done from the start and can still be asked for a pass.
    ScriptPlayer empty;
    EXPECT_TRUE(empty.done());
    EXPECT_EQ(empty.next_pass(), KEY_NONE);
}

TEST(HelpOverlay, ListsEveryKeyOfTheMapAndFitsTheWindow) {
    const std::vector<std::string> lines = help_overlay_lines();
    std::string all;
    for (const std::string& line : lines) {
        // The 16 pixels here and the 8 in the height check below are room kept free besides the
        // text itself.
        EXPECT_LE(static_cast<int>(line.size()) * HOST_CHAR_WIDTH + 16, WINDOW_WIDTH) << line;
        all += line + "\n";
    }
    EXPECT_LE(static_cast<int>(lines.size()) * HOST_CHAR_HEIGHT + 8, WINDOW_HEIGHT);
    for (const KeyBinding& b : key_bindings) {
        std::string label = b.label;
        // The overlay shortens keypad names, so "Keypad +" is looked up as "KP+"; 7 is the length
        // of "Keypad " with its space.
        if (label.starts_with("Keypad ")) label = "KP" + label.substr(7);
        EXPECT_NE(all.find(label), std::string::npos) << b.label;
    }
    for (const HostKey& k : host_keys) {
        EXPECT_NE(all.find(k.label), std::string::npos) << k.label;
        EXPECT_NE(all.find(k.summary), std::string::npos) << k.summary;
    }
    // Each button's line names its caption first and says what it does.
    for (const char* start : {"P  ", "M  ", "+  ", "-  ", "<< ", ">> "}) {
        // The line break in front ties the caption to the start of a line. The overlay's very
        // first line has none before it and so cannot match.
        EXPECT_NE(all.find(std::string("\n") + start), std::string::npos) << start;
    }
    WindowPixels pixels;
    render_help_overlay(pixels);
    int lit = 0;
    // Takes the top left pixel as the background and counts the pixels that differ from it.
    for (const std::uint32_t p : pixels) lit += p != pixels[0];
    EXPECT_GT(lit, 2000);  // text, not an empty panel
}

TEST(HelpOverlay, ButtonHintsFitTheCentreCell) {
    const struct {
        KeyCode key;
        std::vector<std::string> labels;
    } cases[] = {
        {KEY_P, {"Space", "P"}},    {KEY_M, {"M"}},       {KEY_PLUS, {"Up", "+"}},
        {KEY_MINUS, {"Down", "-"}}, {KEY_LEFT, {"Left"}}, {KEY_RIGHT, {"Right"}},
    };
    // Compares whole lists, so the order of the labels counts too: Space comes before P.
    for (const auto& c : cases) EXPECT_EQ(button_hint_labels(c.key), c.labels);
}

}  // namespace

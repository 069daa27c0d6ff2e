#include "display/layers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "display/lcd.h"
#include "support/test_host.h"

namespace {

constexpr std::array<std::uint16_t, 5> kElements = {LAYER_TRIGGER, LAYER_TRACE, LAYER_GRID,
                                                    LAYER_REF, LAYER_CURSOR};
// Marks a take-away that writes nothing: the element is not in the composite.
constexpr std::uint32_t NONE = 0x10000;

struct TakeAway {
    std::uint16_t composite;  // firmware colour
    std::uint16_t lcd;
    std::array<std::uint32_t, 5> result;  // by element, in the order of kElements
};

// Every composite with what taking each element away writes (firmware colours).
constexpr TakeAway kTakeAway[] = {
    {0x073E, 0xF720, {0x0000, NONE, NONE, NONE, NONE}},        // TRIGGER
    {0x0F8E, 0x7781, {NONE, 0x0000, NONE, NONE, NONE}},        // TRACE
    {0x0FBE, 0xF7A1, {0x0F8E, 0x073E, NONE, NONE, NONE}},      // TRIGGER + TRACE
    {0x738E, 0x738E, {NONE, NONE, 0x0000, NONE, NONE}},        // GRID
    {0x77BE, 0xF7AE, {0x738E, NONE, 0x073E, NONE, NONE}},      // TRIGGER + GRID
    {0x7F8E, 0x778F, {NONE, 0x738E, 0x0F8E, NONE, NONE}},      // TRACE + GRID
    {0x7FBE, 0xF7AF, {0x7F8E, 0x77BE, 0x0FBE, NONE, NONE}},    // TRIGGER + TRACE + GRID
    {0xC05E, 0xF058, {NONE, NONE, NONE, 0x0000, NONE}},        // REF
    {0xC77E, 0xF778, {0xC05E, NONE, NONE, 0x073E, NONE}},      // TRIGGER + REF
    {0xCFDE, 0xF7D9, {NONE, 0xC05E, NONE, 0x0F8E, NONE}},      // TRACE + REF
    {0xCFFE, 0xF7F9, {0xCFDE, 0xC77E, NONE, 0x0FBE, NONE}},    // TRIGGER + TRACE + REF
    {0xE79F, 0xFF9C, {NONE, NONE, NONE, NONE, 0x0000}},        // CURSOR
    {0xE7BF, 0xFFBC, {0xE79F, NONE, NONE, NONE, 0x073E}},      // TRIGGER + CURSOR
    {0xE7DF, 0xFFDC, {NONE, NONE, NONE, 0xE79F, 0xC05E}},      // REF + CURSOR
    {0xE7FF, 0xFFFC, {0xE7DF, NONE, NONE, 0xE7BF, 0xC77E}},    // TRIGGER + REF + CURSOR
    {0xEF9F, 0xFF9D, {NONE, 0xE79F, NONE, NONE, 0x0F8E}},      // TRACE + CURSOR
    {0xEFBF, 0xFFBD, {0xEF9F, 0xE7BF, NONE, NONE, 0x0FBE}},    // TRIGGER + TRACE + CURSOR
    {0xEFDF, 0xFFDD, {NONE, 0xE7DF, NONE, 0xEF9F, 0xCFDE}},    // TRACE + REF + CURSOR
    {0xEFFF, 0xFFFD, {0xEFDF, 0xE7FF, NONE, 0xEFBF, 0xCFFE}},  // TRIGGER + TRACE + REF + CURSOR
    {0xF3DE, 0xF3DE, {NONE, NONE, 0xC05E, 0x738E, NONE}},      // GRID + REF
    {0xF79F, 0xFF9E, {NONE, NONE, 0xE79F, NONE, 0x738E}},      // GRID + CURSOR
    {0xF7BF, 0xFFBE, {0xF79F, NONE, 0xE7BF, NONE, 0x77BE}},    // TRIGGER + GRID + CURSOR
    {0xF7DF, 0xFFDE, {NONE, NONE, 0xE7DF, 0xF79F, 0xF3DE}},    // GRID + REF + CURSOR
    {0xF7FE, 0xF7FE, {0xF3DE, NONE, 0xC77E, 0x77BE, NONE}},    // TRIGGER + GRID + REF
    {0xF7FF, 0xFFFE, {0xF7DF, NONE, 0xE7FF, 0xF7BF, 0xF7FE}},  // TRIGGER + GRID + REF + CURSOR
    {0xFF9F, 0xFF9F, {NONE, 0xF79F, 0xEF9F, NONE, 0x7F8E}},    // TRACE + GRID + CURSOR
    {0xFFBF, 0xFFBF, {0xFF9F, 0xF7BF, 0xEFBF, NONE, 0x7FBE}},  // TRIGGER + TRACE + GRID + CURSOR
    {0xFFDE, 0xF7DF, {NONE, 0xF3DE, 0xCFDE, 0x7F8E, NONE}},    // TRACE + GRID + REF
    {0xFFDF, 0xFFDF, {NONE, 0xF7DF, 0xEFDF, 0xFF9F, 0xFFDE}},  // TRACE + GRID + REF + CURSOR
    {0xFFFE, 0xF7FF, {0xFFDE, 0xF7FE, 0xCFFE, 0x7FBE, NONE}},  // TRIGGER + TRACE + GRID + REF
    {0xFFFF,
     0xFFFF,
     {0xFFDF, 0xF7FF, 0xEFFF, 0xFFBF, 0xFFFE}},  // TRIGGER + TRACE + GRID + REF + CURSOR
};

constexpr std::uint16_t X = 40, Y = 60;

class LayersTest : public ::testing::Test {
   protected:
    void SetUp() override { reset_all(); }

    static std::uint16_t& px(int x, int y) { return lcd_frame.px[y * LCD_WIDTH + x]; }

    // Runs one take-away at (X, Y) and checks what it wrote, mirrored and did to the cursor.
    static void expect_take_away(std::uint16_t lcd_before, std::uint16_t colour,
                                 std::uint32_t result) {
        px(X, Y) = lcd_before;
        lcd_cursor = {X, Y};
        clear_host_log();
        lcd_erase_layer(colour);
        if (result == NONE) {
            EXPECT_EQ(px(X, Y), lcd_before);
            EXPECT_EQ(test_host.pixel_calls, 0u);
            EXPECT_EQ(lcd_cursor.y, Y) << "the cursor moved without a write";
        } else {
            const std::uint16_t lcd_after = colour_to_lcd(static_cast<std::uint16_t>(result));
            EXPECT_EQ(px(X, Y), lcd_after);
            ASSERT_EQ(test_host.pixel_calls, 1u);
            EXPECT_EQ(test_host.log[0].colour, lcd_to_host(lcd_after));
            EXPECT_EQ(lcd_cursor.y, Y + 1);
        }
        EXPECT_EQ(lcd_cursor.x, X);
    }
};

TEST_F(LayersTest, TakeAwayTableOfEveryComposite) {
    for (const TakeAway& row : kTakeAway) {
        ASSERT_EQ(colour_to_lcd(row.composite), row.lcd) << std::hex << row.composite;
        for (std::size_t e = 0; e < kElements.size(); ++e) {
            SCOPED_TRACE(::testing::Message() << std::hex << "composite 0x" << row.composite
                                              << ", element 0x" << kElements[e]);
            expect_take_away(row.lcd, kElements[e], row.result[e]);
        }
    }
}

TEST_F(LayersTest, ComposeByOrAndTakeAwayInAnyOrder) {
    struct Step {
        bool draw;
        std::uint16_t colour;
        std::uint16_t lcd_after;
    };
    constexpr Step kSteps[] = {
        {true, LAYER_TRIGGER, 0xF720}, {true, LAYER_TRACE, 0xF7A1},
        {false, LAYER_TRACE, 0xF720},  // the trigger line under the trace is intact
        {true, LAYER_REF, 0xF778},     {true, LAYER_REF, 0xF778},  // drawn twice, held once
        {true, LAYER_CURSOR, 0xFFFC},  {false, LAYER_TRIGGER, 0xFFDC},
        {false, LAYER_REF, 0xFF9C},    {false, LAYER_CURSOR, 0x0000},
    };
    for (const Step& s : kSteps) {
        lcd_cursor = {X, Y};
        if (s.draw) {
            lcd_write_or(s.colour);
        } else {
            lcd_erase_layer(s.colour);
        }
        ASSERT_EQ(px(X, Y), s.lcd_after)
            << std::hex << (s.draw ? "draw 0x" : "take 0x") << s.colour;
    }
}

TEST_F(LayersTest, ValuesThatAreNotCompositesAreNeverChanged) {
    // Black, plain text colours (green, red, yellow, blue) and an arbitrary value.
    constexpr std::uint16_t kPlain[] = {0x0000, 0x07E0, 0xF800, 0xFFE0, 0x001F, 0x1234};
    for (std::uint16_t lcd : kPlain) {
        for (std::uint16_t e : kElements) {
            SCOPED_TRACE(::testing::Message() << std::hex << "pixel 0x" << lcd << ", 0x" << e);
            expect_take_away(lcd, e, NONE);
        }
    }
}

TEST_F(LayersTest, ColoursThatAreNotElementsTakeNothingAway) {
    // A composite, black, white and a text colour as the argument.
    constexpr std::uint16_t kNotElements[] = {0x0FBE, 0x0000, 0xFFFF, 0x07E0};
    for (std::uint16_t colour : kNotElements) {
        for (const TakeAway& row : kTakeAway) {
            SCOPED_TRACE(::testing::Message()
                         << std::hex << "colour 0x" << colour << ", composite 0x" << row.composite);
            expect_take_away(row.lcd, colour, NONE);
        }
    }
}

TEST_F(LayersTest, OffTheScreenNothingHappensAndTheCursorStays) {
    constexpr LcdCursor kOff[] = {{320, 5}, {5, 240}, {0xFFFF, 0xFFFF}};
    for (const LcdCursor& at : kOff) {
        for (std::uint16_t e : kElements) {
            lcd_cursor = at;
            lcd_erase_layer(e);
            EXPECT_EQ(lcd_cursor.x, at.x);
            EXPECT_EQ(lcd_cursor.y, at.y);
        }
    }
    EXPECT_EQ(test_host.pixel_calls, 0u);
}

// Without repositioning, a run of take-aways stalls at the first pixel lacking the element.
TEST_F(LayersTest, UnplacedRunStopsAtTheFirstPixelWithoutTheElement) {
    px(X, Y) = colour_to_lcd(LAYER_TRACE);
    px(X, Y + 1) = colour_to_lcd(LAYER_TRACE | LAYER_GRID);
    px(X, Y + 2) = colour_to_lcd(LAYER_GRID);
    px(X, Y + 3) = colour_to_lcd(LAYER_TRACE);
    lcd_cursor = {X, Y};
    for (int n = 0; n < 4; ++n) lcd_erase_layer(LAYER_TRACE);
    EXPECT_EQ(px(X, Y), 0);
    EXPECT_EQ(px(X, Y + 1), colour_to_lcd(LAYER_GRID));
    EXPECT_EQ(px(X, Y + 2), colour_to_lcd(LAYER_GRID));
    EXPECT_EQ(px(X, Y + 3), colour_to_lcd(LAYER_TRACE));
    EXPECT_EQ(lcd_cursor.y, Y + 2);
    EXPECT_EQ(test_host.pixel_calls, 2u);
}

}  // namespace

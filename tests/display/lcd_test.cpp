#include "display/lcd.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "display/layers.h"
#include "support/test_host.h"

namespace {

class LcdTest : public ::testing::Test {
   protected:
    void SetUp() override { reset_all(); }

    static std::uint16_t& px(int x, int y) { return lcd_frame.px[y * LCD_WIDTH + x]; }
};

struct CursorCase {
    std::uint16_t x, y;
    bool stored;
    std::uint16_t end_x, end_y;
};

// The cursor steps one row up; at row 239 (not only past it) it moves to row 0 of the next
// column, and it keeps stepping while off the screen.
constexpr CursorCase kCursorCases[] = {
    {319, 239, true, 320, 0},  {320, 0, false, 320, 1},  {10, 250, false, 11, 0},
    {10, 239, true, 11, 0},    {10, 238, true, 10, 239}, {0, 0, true, 0, 1},
    {400, 239, false, 401, 0},
};

TEST_F(LcdTest, WriteStoresOnScreenAndAlwaysAdvances) {
    for (const CursorCase& c : kCursorCases) {
        SCOPED_TRACE(::testing::Message() << "cursor (" << c.x << ", " << c.y << ")");
        reset_all();
        lcd_cursor = {c.x, c.y};
        lcd_write(0x001F);  // red: LCD value 0xF800
        EXPECT_EQ(lcd_cursor.x, c.end_x);
        EXPECT_EQ(lcd_cursor.y, c.end_y);
        ASSERT_EQ(test_host.pixel_calls, c.stored ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(px(c.x, c.y), 0xF800);
            EXPECT_EQ(test_host.log[0].colour, 0x0000FFu);
            EXPECT_EQ(test_host.log[0].row, c.y);
            EXPECT_EQ(test_host.log[0].column, c.x);
        }
    }
}

TEST_F(LcdTest, WriteOrCombinesWithThePixelAndMirrorsTheResult) {
    px(5, 7) = 0x738E;
    lcd_cursor = {5, 7};
    lcd_write_or(LAYER_TRIGGER);
    EXPECT_EQ(px(5, 7), 0xF7AE);
    ASSERT_EQ(test_host.pixel_calls, 1u);
    EXPECT_EQ(test_host.log[0].colour, lcd_to_host(0xF7AE));
    EXPECT_EQ(lcd_cursor.x, 5);
    EXPECT_EQ(lcd_cursor.y, 8);
}

// The host's copy holds the frame's values, so a store that would not change a pixel is
// left out in both; the cursor moves all the same.
TEST_F(LcdTest, AStoreThatChangesNothingReachesNoHostButStillAdvances) {
    fill_frame_and_host(0x1234);
    lcd_cursor = {100, 100};
    lcd_write_or(0);
    lcd_write(colour_to_lcd(0x1234));
    lcd_put(0x1234, 5, 5);
    EXPECT_EQ(px(100, 100), 0x1234);
    EXPECT_EQ(px(100, 101), 0x1234);
    EXPECT_EQ(test_host.pixel_calls, 0u);
    EXPECT_EQ(lcd_cursor.x, 100);
    EXPECT_EQ(lcd_cursor.y, 102);

    lcd_write_or(LAYER_TRACE);
    ASSERT_EQ(test_host.pixel_calls, 1u);
    EXPECT_EQ(test_host.log[0].colour, lcd_to_host(0x1234 | colour_to_lcd(LAYER_TRACE)));
}

TEST_F(LcdTest, WriteOrOffTheScreenSkipsThePixelButAdvances) {
    lcd_cursor = {320, 5};
    lcd_write_or(LAYER_TRACE);
    lcd_cursor = {7, 240};
    lcd_write_or(LAYER_TRACE);
    EXPECT_EQ(test_host.pixel_calls, 0u);
    EXPECT_EQ(lcd_cursor.x, 8);
    EXPECT_EQ(lcd_cursor.y, 0);
    for (std::uint16_t v : lcd_frame.px) ASSERT_EQ(v, 0);
}

TEST_F(LcdTest, PutOffTheScreenDoesNothingAndNeverMovesTheCursor) {
    lcd_cursor = {12, 34};
    lcd_put(0xFFFF, 240, 0);
    lcd_put(0xFFFF, 0, 320);
    lcd_put(0xFFFF, 0xFFFF, 0xFFFF);
    EXPECT_EQ(test_host.pixel_calls, 0u);
    for (std::uint16_t v : lcd_frame.px) ASSERT_EQ(v, 0);

    lcd_put(0xABCD, 239, 319);
    EXPECT_EQ(px(319, 239), 0xABCD);
    EXPECT_EQ(test_host.pixel_calls, 1u);
    EXPECT_EQ(lcd_cursor.x, 12);
    EXPECT_EQ(lcd_cursor.y, 34);
}

struct ColourCase {
    std::uint16_t colour;  // firmware colour
    std::uint16_t lcd;
    std::uint8_t red, green, blue;
};

// The colours the system uses, in all three forms.
constexpr ColourCase kColours[] = {
    {0x0000, 0x0000, 0, 0, 0},     {0xFFFF, 0xFFFF, 255, 255, 255},
    {0x001F, 0xF800, 255, 0, 0},   {0x07E0, 0x07E0, 0, 255, 0},
    {0x07FF, 0xFFE0, 255, 255, 0}, {0xFFE0, 0x07FF, 0, 255, 255},
    {0x061F, 0xFE00, 255, 194, 0}, {0x073E, 0xF720, 247, 231, 0},
    {0x0F8E, 0x7781, 115, 243, 8}, {0x738E, 0x738E, 115, 115, 119},
    {0xC05E, 0xF058, 247, 8, 196}, {0xE79F, 0xFF9C, 255, 243, 230},
};

TEST(LcdColour, ConversionsOfTheSystemColours) {
    for (const ColourCase& c : kColours) {
        SCOPED_TRACE(::testing::Message() << std::hex << "colour 0x" << c.colour);
        EXPECT_EQ(colour_to_lcd(c.colour), c.lcd);
        EXPECT_EQ(lcd_to_host(c.lcd), c.red + c.green * 256u + c.blue * 65536u);
    }
    // The three channels widen differently: grey keeps red = green but not blue.
    EXPECT_EQ(lcd_to_host(0x738E), 0x777373u);
    EXPECT_EQ(lcd_to_host(0xF720), 0x00E7F7u);
    EXPECT_EQ(lcd_to_host(0x07FF), 0xFFFF00u);
}

TEST(LcdColour, ColourToLcdIsItsOwnInverse) {
    for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
        const auto colour = static_cast<std::uint16_t>(c);
        ASSERT_EQ(colour_to_lcd(colour_to_lcd(colour)), colour) << c;
    }
}

// Each host byte holds its LCD field in its top bits, whatever fills the low bits; the two
// byte tables give what the three rules give, for every value.
TEST(LcdColour, HostChannelsCarryTheLcdFields) {
    for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
        const std::uint32_t host = lcd_to_host(static_cast<std::uint16_t>(v));
        ASSERT_EQ(host, lcd_widen(static_cast<std::uint16_t>(v))) << v;
        ASSERT_EQ(host >> 24, 0u) << v;
        ASSERT_EQ((host & 0xFF) >> 3, v >> 11) << v;
        ASSERT_EQ(((host >> 8) & 0xFF) >> 2, (v >> 5) & 0x3F) << v;
        ASSERT_EQ(((host >> 16) & 0xFF) >> 3, v & 0x1F) << v;
    }
}

TEST_F(LcdTest, ClearBlacksFrameAndHostSendingOnlyLitPixelsAndEndsPastTheLastColumn) {
    fill_frame_and_host(0x5A5A);
    px(0, 0) = 0;  // already black: nothing to send
    test_host.image[0] = 0;
    lcd_cursor = {17, 99};

    lcd_clear();

    for (std::uint16_t v : lcd_frame.px) ASSERT_EQ(v, 0);
    for (std::uint32_t v : test_host.image) ASSERT_EQ(v, 0u);
    EXPECT_EQ(test_host.pixel_calls, 76'800u - 1);
    EXPECT_EQ(test_host.unchanged_stores, 0u);
    EXPECT_EQ(test_host.pixels_outside_operation, 0u);
    EXPECT_EQ(lcd_cursor.x, 320);
    EXPECT_EQ(lcd_cursor.y, 0);
}

TEST_F(LcdTest, VerticalRunCarriesOnAtTheFootOfTheNextColumn) {
    lcd_cursor = {50, 238};
    for (int n = 0; n < 4; ++n) lcd_write(0xFFFF);
    EXPECT_EQ(px(50, 238), 0xFFFF);
    EXPECT_EQ(px(50, 239), 0xFFFF);
    EXPECT_EQ(px(51, 0), 0xFFFF);
    EXPECT_EQ(px(51, 1), 0xFFFF);
    EXPECT_EQ(px(51, 2), 0);
    EXPECT_EQ(test_host.pixel_calls, 4u);
}

}  // namespace

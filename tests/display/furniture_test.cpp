#include "display/furniture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>

#include "display/lcd.h"
#include "support/test_host.h"

namespace {

constexpr std::uint16_t GREY = 0x738E;
constexpr std::uint16_t CYAN = 0x07FF;
constexpr std::uint16_t YELLOW = 0xF720;
constexpr std::uint16_t ORANGE = 0xFE00;

std::uint16_t px(int x, int y) {
    return lcd_frame.px[y * LCD_WIDTH + x];
}

// Writes one value to every pixel through the ordinary path, then forgets those host calls.
void fill_screen(std::uint16_t value) {
    for (int y = 0; y < LCD_HEIGHT; ++y) {
        for (int x = 0; x < LCD_WIDTH; ++x) {
            lcd_put(value, static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(x));
        }
    }
    clear_host_log();
}

// The finished graticule as a picture: 25-pixel divisions inside the frame (1, 19)..(301, 219),
// ticks every 5 pixels inside the frame edges and beside the centre lines.
bool on_graticule(int x, int y) {
    const bool in_frame = x >= 1 && x <= 301 && y >= 19 && y <= 219;
    if (!in_frame) return false;
    if ((x - 1) % 25 == 0 || (y - 19) % 25 == 0) return true;
    const bool tick_column = x > 1 && x < 301 && (x - 1) % 5 == 0;
    const bool tick_row = y > 19 && y < 219 && (y - 19) % 5 == 0;
    if (tick_column && (y == 20 || y == 218 || y == 118 || y == 120)) return true;
    if (tick_row && (x == 2 || x == 300 || x == 150 || x == 152)) return true;
    return false;
}

std::uint16_t expected_furniture(int x, int y) {
    if (y <= 17 || y >= 222) return CYAN;
    if ((y == 22 || y == 23) && x >= 1 && x <= 301) return YELLOW;
    return on_graticule(x, y) ? GREY : 0;
}

// Pixel (i, r) of the logo from its table, read as little-endian 32-bit words.
bool logo_lit(int i, int r) {
    const int word = 2 * i + r / 32;
    std::uint32_t w = 0;
    for (int k = 3; k >= 0; --k) w = (w << 8) | logo_bits[word * 4 + k];
    return (w >> (r % 32)) & 1;
}

class FurnitureTest : public ::testing::Test {
   protected:
    void SetUp() override { reset_all(); }
};

TEST_F(FurnitureTest, GridOnAClearedScreenIsTheGraticuleBandsAndTrackAndNothingElse) {
    draw_grid();
    std::set<std::uint16_t> values;
    for (int y = 0; y < LCD_HEIGHT; ++y) {
        for (int x = 0; x < LCD_WIDTH; ++x) {
            values.insert(px(x, y));
            ASSERT_EQ(px(x, y), expected_furniture(x, y)) << x << "," << y;
            ASSERT_EQ(test_host.image[y * LCD_WIDTH + x], lcd_to_host(px(x, y))) << x << "," << y;
        }
    }
    EXPECT_EQ(values, (std::set<std::uint16_t>{0, GREY, CYAN, YELLOW}));
    EXPECT_EQ(test_host.image[19 * LCD_WIDTH + 1], 0x777373u);
    EXPECT_EQ(test_host.image[0], 0xFFFF00u);
    EXPECT_EQ(test_host.image[22 * LCD_WIDTH + 1], 0x00E7F7u);
}

TEST_F(FurnitureTest, TrackReplacesTheGridOnAllThirteenVerticalLines) {
    draw_grid();
    int on_lines = 0;
    for (int x = 1; x <= 301; x += 25) {
        for (int y : {22, 23}) {
            EXPECT_EQ(px(x, y), YELLOW) << x << "," << y;
            ++on_lines;
        }
        EXPECT_EQ(px(x, 21), GREY) << x;
        EXPECT_EQ(px(x, 24), GREY) << x;
    }
    EXPECT_EQ(on_lines, 26);
}

// On a screen of another colour every step of the grid changes pixels, so the host sees the
// device's order: row lines from the bottom, column lines, ticks, the bands, the track last.
// A pixel written again with the value it already has (where lines cross, ticks on lines)
// is sent once only.
TEST_F(FurnitureTest, GridSendsItsStepsInOrderEachPixelOnceAndLeavesTheCursorAfterTheTrack) {
    fill_frame_and_host(0x1234);
    draw_grid();
    EXPECT_EQ(test_host.unchanged_stores, 0u);
    const auto first_call = [](std::uint16_t x, std::uint16_t y) {
        for (std::uint64_t n = 0; n < test_host.pixel_calls; ++n) {
            if (test_host.log[n].column == x && test_host.log[n].row == y) return n;
        }
        return test_host.pixel_calls;
    };
    struct Step {
        std::uint16_t x, y;
        std::uint16_t lcd;
    };
    // The first pixel of each step in drawing order, with the value it is given there.
    constexpr Step kSteps[] = {
        {1, 19, GREY},  {301, 19, GREY}, {1, 44, GREY},     {1, 20, GREY}, {26, 20, GREY},
        {6, 20, GREY},  {6, 218, GREY},  {2, 24, GREY},     {0, 0, CYAN},  {1, 0, CYAN},
        {0, 222, CYAN}, {2, 22, YELLOW}, {300, 23, YELLOW},
    };
    std::uint64_t before = 0;
    for (const Step& c : kSteps) {
        const std::uint64_t n = first_call(c.x, c.y);
        ASSERT_LT(n, test_host.pixel_calls) << c.x << "," << c.y;
        EXPECT_GE(n, before) << c.x << "," << c.y;
        EXPECT_EQ(test_host.log[n].colour, lcd_to_host(c.lcd)) << c.x << "," << c.y;
        before = n;
    }
    const HostPixel& last = test_host.log[test_host.pixel_calls - 1];
    EXPECT_EQ(last.column, 301);
    EXPECT_EQ(last.row, 23);
    EXPECT_EQ(lcd_cursor.x, 301);
    EXPECT_EQ(lcd_cursor.y, 24);
}

// Column 0, columns 302..319, rows 18, 220 and 221 and the empty squares of the graticule
// keep what they held.
TEST_F(FurnitureTest, GridLeavesThePixelsItDoesNotNameAlone) {
    constexpr std::uint16_t MARK = 0x1234;
    fill_screen(MARK);
    draw_grid();
    for (int y = 0; y < LCD_HEIGHT; ++y) {
        for (int x = 0; x < LCD_WIDTH; ++x) {
            const std::uint16_t want = expected_furniture(x, y);
            ASSERT_EQ(px(x, y), want == 0 ? MARK : want) << x << "," << y;
        }
    }
}

TEST_F(FurnitureTest, LogoReplacesItsWholeRectangleAndNothingElse) {
    fill_screen(0xFFFF);
    draw_logo();
    ASSERT_EQ(test_host.pixel_calls, 256u * 64u);
    for (int y = 0; y < LCD_HEIGHT; ++y) {
        for (int x = 0; x < LCD_WIDTH; ++x) {
            const int i = x - 30, r = y - 150;
            std::uint16_t want = 0xFFFF;
            if (i >= 0 && i < 256 && r >= 0 && r < 64) {
                want = logo_lit(i, r) ? (i < 64 ? ORANGE : CYAN) : 0;
            }
            ASSERT_EQ(px(x, y), want) << x << "," << y;
            ASSERT_EQ(test_host.image[y * LCD_WIDTH + x], lcd_to_host(want)) << x << "," << y;
        }
    }
    EXPECT_EQ(lcd_cursor.x, 285);
    EXPECT_EQ(lcd_cursor.y, 214);
}

TEST_F(FurnitureTest, LogoIsDrawnColumnByColumnFromTheBottom) {
    fill_screen(0x1234);  // none of the logo's values: every pixel it stores is sent
    draw_logo();
    ASSERT_EQ(test_host.pixel_calls, 256u * 64u);
    const struct {
        std::uint64_t index;
        std::uint16_t x, y;
    } kCalls[] = {{0, 30, 150},  {1, 30, 151},  {31, 30, 181},           {32, 30, 182},
                  {63, 30, 213}, {64, 31, 150}, {256 * 64 - 1, 285, 213}};
    for (const auto& c : kCalls) {
        EXPECT_EQ(test_host.log[c.index].column, c.x) << c.index;
        EXPECT_EQ(test_host.log[c.index].row, c.y) << c.index;
    }
}

// The emblem is a ring around a disc, both centred in the 64 x 64 emblem square, and the word
// mark stands clear of it with columns to spare on both sides.
TEST_F(FurnitureTest, LogoImageHasItsEmblemAndWordMarkApart) {
    int emblem = 0, mark = 0, first_mark = 256, last_mark = -1;
    for (int i = 0; i < 256; ++i) {
        for (int r = 0; r < 64; ++r) {
            if (!logo_lit(i, r)) continue;
            if (i < 64) {
                ++emblem;
                const int dx = 2 * i + 1 - 64, dy = 2 * r + 1 - 64;
                EXPECT_LE(dx * dx + dy * dy, 64 * 64) << i << "," << r;
                EXPECT_TRUE(logo_lit(63 - i, r) && logo_lit(i, 63 - r)) << i << "," << r;
            } else {
                ++mark;
                first_mark = std::min(first_mark, i);
                last_mark = std::max(last_mark, i);
            }
        }
    }
    EXPECT_GT(emblem, 0);
    EXPECT_GT(mark, 0);
    EXPECT_TRUE(logo_lit(32, 32));        // the disc
    EXPECT_FALSE(logo_lit(32, 32 + 20));  // the gap between disc and ring
    EXPECT_GT(first_mark, 64);
    EXPECT_LT(last_mark, 255);
}

}  // namespace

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

TEST_F(FurnitureTest, GridWritesEveryStepInOrderAndLeavesTheCursorAfterTheTrack) {
    draw_grid();
    // 9 rows of 301, 13 columns of 201, 59 x 4 and 39 x 4 ticks (those on lines written
    // again), 2 bands of 320 x 18, 301 x 2 track pixels.
    constexpr std::uint64_t rows = 9 * 301, columns = 13 * 201, ticks = 59 * 4 + 39 * 4;
    constexpr std::uint64_t bands = 2 * 320 * 18, track = 301 * 2;
    ASSERT_EQ(test_host.pixel_calls, rows + columns + ticks + bands + track);

    struct Call {
        std::uint64_t index;
        std::uint16_t x, y;
        std::uint16_t lcd;
    };
    const Call kCalls[] = {
        {0, 1, 19, GREY},
        {300, 301, 19, GREY},
        {301, 1, 44, GREY},
        {rows, 1, 19, GREY},
        {rows + 1, 1, 20, GREY},
        {rows + 201, 26, 19, GREY},
        {rows + columns, 6, 20, GREY},
        {rows + columns + 1, 6, 218, GREY},
        {rows + columns + 2, 6, 120, GREY},
        {rows + columns + 3, 6, 118, GREY},
        {rows + columns + 59 * 4, 2, 24, GREY},
        {rows + columns + 59 * 4 + 1, 300, 24, GREY},
        {rows + columns + 59 * 4 + 2, 152, 24, GREY},
        {rows + columns + 59 * 4 + 3, 150, 24, GREY},
        {rows + columns + ticks, 0, 0, CYAN},
        {rows + columns + ticks + 18, 1, 0, CYAN},
        {rows + columns + ticks + 320 * 18, 0, 222, CYAN},
        {rows + columns + ticks + bands, 1, 22, YELLOW},
        {rows + columns + ticks + bands + 1, 1, 23, YELLOW},
        {rows + columns + ticks + bands + track - 1, 301, 23, YELLOW},
    };
    for (const Call& c : kCalls) {
        const HostPixel& p = test_host.log[c.index];
        EXPECT_EQ(p.column, c.x) << c.index;
        EXPECT_EQ(p.row, c.y) << c.index;
        EXPECT_EQ(p.colour, lcd_to_host(c.lcd)) << c.index;
    }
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
    draw_logo();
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

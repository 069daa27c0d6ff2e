#include "display/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "display/font.h"
#include "display/layers.h"
#include "display/lcd.h"
#include "support/test_host.h"

namespace {

constexpr std::uint16_t YELLOW = 0x07FF;  // LCD value 0xFFE0
constexpr std::uint16_t YELLOW_LCD = 0xFFE0;
constexpr std::uint16_t GRID_LCD = 0x738E;
constexpr std::uint16_t SENTINEL = 0x1234;  // not a colour any mode can produce here

class TextTest : public ::testing::Test {
   protected:
    void SetUp() override { reset_all(); }

    static std::uint16_t& px(int x, int y) { return lcd_frame.px[y * LCD_WIDTH + x]; }
    static void fill(std::uint16_t value) { fill_frame_and_host(value); }
    static bool glyph_bit(char ch, int column, int row) {
        return (font_glyphs[ch - FONT_FIRST][column] >> (2 + row)) & 1;
    }
    // Columns that received host calls.
    static std::set<int> columns_sent() {
        std::set<int> columns;
        for (std::uint64_t n = 0; n < test_host.pixel_calls; ++n) {
            columns.insert(test_host.log[n].column);
        }
        return columns;
    }
};

TEST_F(TextTest, NormalDrawsTheLeadingColumnThenTheCell) {
    fill(SENTINEL);
    draw_text(10, 20, YELLOW, TEXT_NORMAL, "A");

    int glyph_pixels = 0;
    for (int y = 20; y < 34; ++y) EXPECT_EQ(px(10, y), 0) << "leading column row " << y;
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 14; ++k) {
            const bool on = glyph_bit('A', i, k);
            glyph_pixels += on;
            ASSERT_EQ(px(11 + i, 20 + k), on ? YELLOW_LCD : 0) << "column " << i << " row " << k;
        }
    }
    EXPECT_GT(glyph_pixels, 10);
    EXPECT_EQ(px(19, 20), SENTINEL);
    EXPECT_EQ(px(10, 34), SENTINEL);
    EXPECT_EQ(px(10, 19), SENTINEL);

    // Column by column from the bottom, every pixel sent once.
    ASSERT_EQ(test_host.pixel_calls, 9u * 14u);
    for (int n = 0; n < 9 * 14; ++n) {
        ASSERT_EQ(test_host.log[n].column, 10 + n / 14) << n;
        ASSERT_EQ(test_host.log[n].row, 20 + n % 14) << n;
    }
}

TEST_F(TextTest, InverseIsTheExactNegativeOfNormal) {
    draw_text(10, 20, YELLOW, TEXT_NORMAL, "A");
    const LcdFrame normal = lcd_frame;
    fill(SENTINEL);
    draw_text(10, 20, YELLOW, TEXT_INVERSE, "A");
    for (int x = 10; x < 19; ++x) {
        for (int y = 20; y < 34; ++y) {
            const std::uint16_t was = normal.px[y * LCD_WIDTH + x];
            ASSERT_EQ(px(x, y), was == YELLOW_LCD ? 0 : YELLOW_LCD) << x << ", " << y;
        }
    }
}

TEST_F(TextTest, OrModesOverTheGrid) {
    struct Case {
        std::uint8_t mode;
        std::uint16_t glyph, background;
    };
    constexpr Case kCases[] = {
        {TEXT_OR, GRID_LCD | YELLOW_LCD, GRID_LCD},
        {TEXT_OR_INVERSE, GRID_LCD, GRID_LCD | YELLOW_LCD},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int{c.mode});
        reset_all();
        fill(GRID_LCD);
        draw_text(10, 20, YELLOW, c.mode, "A");
        for (int y = 20; y < 34; ++y) EXPECT_EQ(px(10, y), c.background);
        for (int i = 0; i < 8; ++i) {
            for (int k = 0; k < 14; ++k) {
                ASSERT_EQ(px(11 + i, 20 + k), glyph_bit('A', i, k) ? c.glyph : c.background);
            }
        }
        // Only the pixels the OR changes reach the host, each once with its new value.
        std::uint64_t changed = 0;
        for (int y = 20; y < 34; ++y) {
            for (int x = 10; x < 19; ++x) changed += px(x, y) != GRID_LCD;
        }
        ASSERT_EQ(test_host.pixel_calls, changed);
        EXPECT_EQ(test_host.unchanged_stores, 0u);
        for (std::uint64_t n = 0; n < changed; ++n) {
            const HostPixel& p = test_host.log[n];
            ASSERT_EQ(p.colour, lcd_to_host(px(p.column, p.row))) << n;
        }
    }
}

TEST_F(TextTest, OrTextIsALayerThatCanBeTakenAway) {
    fill(GRID_LCD);
    draw_text(240, 195, LAYER_TRIGGER, TEXT_OR, ",TRIG.S]");
    for (int x = 240; x < 305; ++x) {
        lcd_cursor = {static_cast<std::uint16_t>(x), 195};
        for (int k = 0; k < 14; ++k) {
            lcd_cursor.y = static_cast<std::uint16_t>(195 + k);
            lcd_erase_layer(LAYER_TRIGGER);
        }
    }
    for (std::uint16_t v : lcd_frame.px) ASSERT_EQ(v, GRID_LCD);
}

// Width of a line: the leading column plus 8 columns a character, 4 for "!".
TEST_F(TextTest, CellWidthsOfSpacersAndCharacters) {
    struct Case {
        const char* text;
        int columns;  // leading column included
    };
    constexpr Case kCases[] = {
        {"", 1},       {"!", 5},  {" ", 9},         {"A", 9},
        {"!RUN!", 33}, {"!!", 9}, {"\x01\x81", 17},  // codes without a glyph: blank cells
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        reset_all();
        fill(SENTINEL);  // every pixel the text stores changes, so every one is sent
        draw_text(100, 50, YELLOW, TEXT_INVERSE, c.text);
        std::set<int> expected;
        for (int x = 100; x < 100 + c.columns; ++x) expected.insert(x);
        EXPECT_EQ(columns_sent(), expected);
        EXPECT_EQ(test_host.pixel_calls, 14u * c.columns);
    }
}

TEST_F(TextTest, SpacersAndGlyphlessCodesDrawOnlyBackground) {
    draw_text(100, 50, YELLOW, TEXT_INVERSE, "! \x1F\x81\xFF");
    for (int x = 100; x < 100 + 1 + 4 + 4 * 8; ++x) {
        for (int y = 50; y < 64; ++y) ASSERT_EQ(px(x, y), YELLOW_LCD) << x << ", " << y;
    }

    reset_all();
    fill(GRID_LCD);
    draw_text(100, 50, YELLOW, TEXT_OR, "! !");
    for (std::uint16_t v : lcd_frame.px) ASSERT_EQ(v, GRID_LCD);
    EXPECT_EQ(test_host.pixel_calls, 0u);  // an OR of nothing changes nothing
}

TEST_F(TextTest, NarrowSpacerShiftsTheNextCellByFour) {
    draw_text(100, 50, YELLOW, TEXT_NORMAL, "A");
    const LcdFrame plain = lcd_frame;
    reset_all();
    draw_text(100, 50, YELLOW, TEXT_NORMAL, "!A");
    for (int i = 0; i < 8; ++i) {
        for (int y = 50; y < 64; ++y) {
            ASSERT_EQ(px(105 + i, y), plain.px[y * LCD_WIDTH + 101 + i]) << i << ", " << y;
        }
    }
}

TEST_F(TextTest, TextPastTheRightEdgeIsCutOff) {
    fill(SENTINEL);
    draw_text(300, 100, YELLOW, TEXT_INVERSE, "ABC");  // cells at 301, 309 and 317..324
    for (int y = 0; y < LCD_HEIGHT; ++y) {
        for (int x = 0; x < LCD_WIDTH; ++x) {
            const bool inside = x >= 300 && y >= 100 && y < 114;
            if (!inside) {
                ASSERT_EQ(px(x, y), SENTINEL) << x << ", " << y;
            }
        }
    }
    // The visible part of "C" is its first three columns.
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 14; ++k) {
            ASSERT_EQ(px(317 + i, 100 + k), glyph_bit('C', i, k) ? 0 : YELLOW_LCD);
        }
    }
    EXPECT_EQ(test_host.pixel_calls, 14u * 20u);
    for (std::uint64_t n = 0; n < test_host.pixel_calls; ++n) {
        ASSERT_LT(test_host.log[n].column, LCD_WIDTH);
    }
}

// A line whose cells reach past the top row: each column's write goes on at the foot of the
// next column, as the cursor does, so rows 0.. of a column end with what its left neighbour
// had above row 239; the cursor is left where the last write put it. Lines ending below,
// on and above the top row.
TEST_F(TextTest, ALineOverTheTopRowGoesOnAtTheFootOfTheNextColumn) {
    for (const int y : {225, 226, 230}) {
        fill(SENTINEL);
        draw_text(100, static_cast<std::uint16_t>(y), YELLOW, TEXT_NORMAL, "A");
        const int spill = y + 14 - LCD_HEIGHT;  // rows of each column past the top, if any
        // Column c of the line: 0 the leading one, 1..8 the cell.
        const auto expected = [](int c, int k) {
            return c > 0 && glyph_bit('A', c - 1, k) ? YELLOW_LCD : 0;
        };
        for (int c = 0; c <= 8; ++c) {
            for (int k = 0; k < 14; ++k) {
                const int row = y + k;
                const int x = 100 + c + (row >= LCD_HEIGHT ? 1 : 0);
                ASSERT_EQ(px(x, row % LCD_HEIGHT), expected(c, k))
                    << "y " << y << " column " << c << " row " << k;
            }
        }
        for (int k = 0; k < std::max(spill, 1); ++k) {
            EXPECT_EQ(px(100, k), SENTINEL) << "y " << y << " row " << k;
        }
        EXPECT_EQ(px(110, 0), SENTINEL) << "y " << y;
        const bool wrapped = spill >= 0;
        EXPECT_EQ(lcd_cursor.x, wrapped ? 109 : 108) << "y " << y;
        EXPECT_EQ(lcd_cursor.y, wrapped ? spill : y + 14) << "y " << y;
    }
}

TEST_F(TextTest, UnknownModesDrawNothing) {
    for (std::uint8_t mode : {std::uint8_t{4}, std::uint8_t{5}, std::uint8_t{255}}) {
        fill(GRID_LCD);
        draw_text(10, 20, YELLOW, mode, "AB!C ");
        for (std::uint16_t v : lcd_frame.px) ASSERT_EQ(v, GRID_LCD) << int{mode};
        EXPECT_EQ(test_host.pixel_calls, 0u) << int{mode};
    }
}

// Pixels reachable from (x, y) through unlit pixels, stepping left, right, up and down.
std::set<std::pair<int, int>> flood(int x, int y, int limit) {
    std::set<std::pair<int, int>> seen;
    std::vector<std::pair<int, int>> todo{{x, y}};
    while (!todo.empty() && static_cast<int>(seen.size()) < limit) {
        auto [cx, cy] = todo.back();
        todo.pop_back();
        if (cx < 0 || cy < 0 || cx >= LCD_WIDTH || cy >= LCD_HEIGHT) continue;
        if (lcd_frame.px[cy * LCD_WIDTH + cx] != 0 || !seen.insert({cx, cy}).second) continue;
        todo.insert(todo.end(), {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}});
    }
    return seen;
}

TEST_F(TextTest, BoxStringsFormAClosedFrameWithAPointer) {
    draw_text(240, 207, LAYER_TRIGGER, TEXT_OR, "\";;;;;;#");
    draw_text(240, 195, LAYER_TRIGGER, TEXT_OR, ",TRIG.S]");
    draw_text(240, 183, LAYER_TRIGGER, TEXT_OR, "$\\\\\\\\\\\\&");

    const std::uint16_t lit = colour_to_lcd(LAYER_TRIGGER);
    int min_x = LCD_WIDTH, max_x = -1, min_y = LCD_HEIGHT, max_y = -1;
    for (int y = 0; y < LCD_HEIGHT; ++y) {
        for (int x = 0; x < LCD_WIDTH; ++x) {
            const std::uint16_t v = px(x, y);
            if (v == 0) continue;
            ASSERT_EQ(v, lit) << x << ", " << y;
            if (x <= 300) {
                min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                min_y = std::min(min_y, y), max_y = std::max(max_y, y);
            }
        }
    }
    EXPECT_EQ(min_x, 244);
    EXPECT_EQ(max_x, 300);
    EXPECT_EQ(min_y, 192);
    EXPECT_EQ(max_y, 211);
    // Straight edges run between the rounded corners.
    for (int x = 247; x <= 297; ++x) {
        EXPECT_EQ(px(x, 211), lit) << "top edge " << x;
        EXPECT_EQ(px(x, 192), lit) << "bottom edge " << x;
    }
    for (int y = 195; y <= 208; ++y) EXPECT_EQ(px(244, y), lit) << "left edge " << y;

    // The pointer: the right edge opens at rows 200..202 into a wedge whose tip is (304, 201).
    for (int y = 192; y <= 211; ++y) EXPECT_EQ(px(304, y), y == 201 ? lit : 0) << y;
    for (int y = 195; y <= 208; ++y) EXPECT_EQ(px(300, y) == 0, y >= 200 && y <= 202) << y;

    // Closed: the space inside, including the wedge, does not leak out of the box.
    const auto inside = flood(246, 200, 10'000);
    ASSERT_FALSE(inside.empty());
    EXPECT_TRUE(inside.count({301, 201}));
    for (auto [x, y] : inside) {
        ASSERT_TRUE(x > 244 && x < 304 && y > 192 && y < 211) << x << ", " << y;
    }
}

}  // namespace

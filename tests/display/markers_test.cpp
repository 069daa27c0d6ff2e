/*
 * Checks the marker lines, their arrowheads and clear_popup pixel by pixel. Drawing lands in
 * lcd_frame, and each store that changes a pixel also lands in the test_host log, so a test can
 * compare the finished picture as well as the order of the writes. Expected points come from small
 * geometry helpers, and a table pairs each marker's draw and erase with its points so that one
 * loop can put them all through the same steps. Frame, log, cursor and settings are shared
 * globals, so the fixture calls reset_all before each test, and settings must be in place before
 * expected points are computed.
 */
#include "display/markers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/settings.h"
#include "display/furniture.h"
#include "display/layers.h"
#include "display/lcd.h"
#include "support/test_host.h"

namespace {

// The constructor takes ints and narrows them itself, so loops can pass plain int arithmetic that
// a braced aggregate would reject. The defaulted equality lets whole vectors of points be
// compared, order included.
struct Pt {
    Pt(int column, int row)
        : x(static_cast<std::uint16_t>(column)), y(static_cast<std::uint16_t>(row)) {}
    std::uint16_t x;
    std::uint16_t y;
    bool operator==(const Pt&) const = default;
};

using Frame = std::array<std::uint16_t, LCD_WIDTH * LCD_HEIGHT>;

std::uint16_t px(int x, int y) {
    return lcd_frame.px[y * LCD_WIDTH + x];
}

int nonzero_pixels() {
    int n = 0;
    for (std::uint16_t v : lcd_frame.px) n += v != 0;
    return n;
}

int nonzero_in_row(int y) {
    int n = 0;
    for (int x = 0; x < LCD_WIDTH; ++x) n += px(x, y) != 0;
    return n;
}

int nonzero_in_column(int x) {
    int n = 0;
    for (int y = 0; y < LCD_HEIGHT; ++y) n += px(x, y) != 0;
    return n;
}

// ORs one colour into a single pixel. The cursor is set on each call because lcd_write_or moves it
// on after storing.
void put_layer(std::uint16_t x, std::uint16_t y, std::uint16_t colour) {
    lcd_cursor = {x, y};
    lcd_write_or(colour);
}

void take_layer(std::uint16_t x, std::uint16_t y, std::uint16_t colour) {
    lcd_cursor = {x, y};
    lcd_erase_layer(colour);
}

// Stores that leave a pixel unchanged are not logged, so a dot drawn over bits that are already
// set is missing here. Comparing with a full point list therefore needs a frame where each store
// changes something.
std::vector<Pt> logged_points() {
    std::vector<Pt> out;
    for (std::uint64_t n = 0; n < test_host.pixel_calls; ++n) {
        out.push_back({test_host.log[n].column, test_host.log[n].row});
    }
    return out;
}

// Expected geometry, written out from the marker layout rather than from the loops that draw it.
std::vector<Pt> row_dots(int row, int first, int step, int count) {
    std::vector<Pt> out;
    // With first 3, step 2 and count 149 the last dot is at column 3 + 2 * 148 = 299; with 6, 5
    // and 59 it is at 6 + 5 * 58 = 296.
    for (int k = 0; k < count; ++k) out.push_back(Pt(first + step * k, row));
    return out;
}

std::vector<Pt> column_dots(int column) {
    std::vector<Pt> out;
    // The last dot is at row 19 + 3 * 66 = 217, one below the tip of the upper head at row 218.
    for (int k = 0; k < 67; ++k) out.push_back(Pt(column, 19 + 3 * k));
    return out;
}

// Two heads of 5 + 3 + 1 = 9 pixels each, pointing inwards with their tips at columns 2 and 300.
// The order matters as much as the points: columns left to right, each from the bottom up.
std::vector<Pt> horizontal_heads(int r) {
    std::vector<Pt> out;
    for (int y = r - 2; y <= r + 2; ++y) out.push_back(Pt(0, y));
    for (int y = r - 1; y <= r + 1; ++y) out.push_back(Pt(1, y));
    out.push_back(Pt(2, r));
    out.push_back(Pt(300, r));
    for (int y = r - 1; y <= r + 1; ++y) out.push_back(Pt(301, y));
    for (int y = r - 2; y <= r + 2; ++y) out.push_back(Pt(302, y));
    return out;
}

// The same two heads turned upright, with tips at rows 20 and 218. Here the order is row by row
// from the bottom, each row left to right.
std::vector<Pt> vertical_heads(int c) {
    std::vector<Pt> out;
    for (int x = c - 2; x <= c + 2; ++x) out.push_back(Pt(x, 18));
    for (int x = c - 1; x <= c + 1; ++x) out.push_back(Pt(x, 19));
    out.push_back(Pt(c, 20));
    out.push_back(Pt(c, 218));
    for (int x = c - 1; x <= c + 1; ++x) out.push_back(Pt(x, 219));
    for (int x = c - 2; x <= c + 2; ++x) out.push_back(Pt(x, 220));
    return out;
}

// V and T cursors take their row or column from settings.v1 and settings.t1 here.
struct Marker {
    const char* name;
    void (*draw)();
    void (*erase)();
    std::uint16_t lcd;  // LCD value of the element colour
    // Reads the settings when called, so call it only after the marker has been placed.
    std::vector<Pt> (*pixels)();
};

// The cursor functions take their position as an argument, so captureless lambdas wrap them to fit
// the plain function pointers.
const Marker kMarkers[] = {
    {"ypos line", draw_ypos_line, erase_ypos_line, 0xF058,
     [] { return row_dots(settings.y_pos, 3, 2, 149); }},
    {"vt line", draw_vt_line, erase_vt_line, 0xF720,
     [] { return row_dots(settings.vt, 3, 2, 149); }},
    {"vcursor line", [] { draw_vcursor_line(settings.v1); },
     [] { erase_vcursor_line(settings.v1); }, 0xFF9C,
     [] { return row_dots(settings.v1, 6, 5, 59); }},
    {"tcursor line", [] { draw_tcursor_line(settings.t1); },
     [] { erase_tcursor_line(settings.t1); }, 0xFF9C, [] { return column_dots(settings.t1); }},
    {"ypos arrows", draw_ypos_arrows, erase_ypos_arrows, 0xF058,
     [] { return horizontal_heads(settings.y_pos); }},
    {"vt arrows", draw_vt_arrows, erase_vt_arrows, 0xF720,
     [] { return horizontal_heads(settings.vt); }},
    {"vcursor arrows", [] { draw_vcursor_arrows(settings.v1); },
     [] { erase_vcursor_arrows(settings.v1); }, 0xFF9C,
     [] { return horizontal_heads(settings.v1); }},
    {"tcursor arrows", [] { draw_tcursor_arrows(settings.t1); },
     [] { erase_tcursor_arrows(settings.t1); }, 0xFF9C, [] { return vertical_heads(settings.t1); }},
};

class MarkersTest : public ::testing::Test {
   protected:
    void SetUp() override { reset_all(); }

    // Positions apart from each other and from the default ones, so a marker drawn at the
    // wrong setting shows.
    static void place_markers_apart() {
        settings.y_pos = 110;
        settings.vt = 80;
        settings.v1 = 40;
        settings.t1 = 68;
    }
};

TEST_F(MarkersTest, DrawSetsExactlyItsPixelsInOrderAndEraseTakesThemAwayInTheSameOrder) {
    for (const Marker& m : kMarkers) {
        SCOPED_TRACE(m.name);
        reset_all();
        place_markers_apart();
        const std::vector<Pt> expected = m.pixels();

        m.draw();
        EXPECT_EQ(logged_points(), expected);
        for (const Pt& p : expected) EXPECT_EQ(px(p.x, p.y), m.lcd) << p.x << "," << p.y;
        // The expected pixels were just checked one by one, so an equal total shows that no other
        // pixel was lit.
        EXPECT_EQ(nonzero_pixels(), static_cast<int>(expected.size()));
        EXPECT_EQ(test_host.log[0].colour, lcd_to_host(m.lcd));

        // Empties the log so that the next comparison sees the erase alone and not the draw before
        // it.
        clear_host_log();
        m.erase();
        EXPECT_EQ(logged_points(), expected);
        EXPECT_EQ(nonzero_pixels(), 0);
    }
}

TEST_F(MarkersTest, LinesWithTheirHeadsSpanTheFrameAndStraddleIt) {
    settings.y_pos = 110;
    draw_ypos_line();
    draw_ypos_arrows();
    // The 149 dots at odd columns 3 to 299 plus three pixels of each head, at columns 0 to 2 and
    // 300 to 302, make 155 with no overlap. One row off, each head still has two pixels; two rows
    // off, only its base column.
    EXPECT_EQ(nonzero_in_row(110), 155);
    for (int y : {109, 111}) EXPECT_EQ(nonzero_in_row(y), 4) << y;
    for (int y : {108, 112}) EXPECT_EQ(nonzero_in_row(y), 2) << y;
    for (int x : {0, 1, 301, 302}) EXPECT_EQ(px(x, 109), 0xF058) << x;
    for (int x : {0, 302}) EXPECT_EQ(px(x, 112), 0xF058) << x;
    EXPECT_EQ(nonzero_pixels(), 155 + 4 + 4 + 2 + 2);

    reset_all();
    // Column 68 gets 67 dots and three pixels from each head, less the shared one at row 19: 67 +
    // 6 - 1 = 72.
    draw_tcursor_line(68);
    draw_tcursor_arrows(68);
    // The dot at row 19 is also a pixel of the bottom head.
    EXPECT_EQ(nonzero_in_column(68), 72);
    EXPECT_EQ(nonzero_pixels(), 67 + 18 - 1);
}

TEST_F(MarkersTest, DrawThenEraseOnTheGridLeavesExactlyTheGrid) {
    draw_grid();
    // Every marker on a grid line, the heads over the frame edges.
    settings.y_pos = 119;
    settings.vt = 94;
    settings.v1 = 44;
    settings.t1 = 76;
    // A copy of the frame, which later drawing does not touch, so it serves as the reference for
    // each marker in turn.
    const Frame grid = lcd_frame.px;
    for (const Marker& m : kMarkers) {
        SCOPED_TRACE(m.name);
        m.draw();
        EXPECT_NE(lcd_frame.px, grid);
        for (const Pt& p : m.pixels()) {
            EXPECT_EQ(px(p.x, p.y), grid[p.y * LCD_WIDTH + p.x] | m.lcd) << p.x << "," << p.y;
        }
        m.erase();
        EXPECT_EQ(lcd_frame.px, grid);
    }
}

TEST_F(MarkersTest, TakingHeadsAwayGoesOnPastPixelsThatLostTheirLayer) {
    settings.y_pos = 110;
    draw_ypos_arrows();
    // As where the reference waveform, of the same colour, was taken away: the lowest pixel
    // of a head column, then one in the middle of the other head.
    take_layer(0, 108, LAYER_REF);
    take_layer(301, 110, LAYER_REF);
    // Two of the 18 head pixels are gone. An erase that stopped at the first pixel without its
    // layer would leave some of the other 16 behind.
    ASSERT_EQ(nonzero_pixels(), 16);
    erase_ypos_arrows();
    EXPECT_EQ(nonzero_pixels(), 0);

    draw_tcursor_arrows(150);
    take_layer(148, 18, LAYER_CURSOR);
    take_layer(150, 218, LAYER_CURSOR);
    ASSERT_EQ(nonzero_pixels(), 16);
    erase_tcursor_arrows(150);
    EXPECT_EQ(nonzero_pixels(), 0);
}

TEST_F(MarkersTest, MarkersOfOneColourShareTheirCrossingPixel) {
    draw_vcursor_line(40);
    draw_tcursor_line(66);
    // The lines do cross on a dot of each: column 66 is 6 + 5 * 12 and row 40 is 19 + 3 * 7.
    ASSERT_EQ(px(66, 40), 0xFF9C);
    EXPECT_EQ(nonzero_pixels(), 59 + 67 - 1);

    erase_vcursor_line(40);
    // Both cursors use one colour, so a pixel cannot tell whose it is: erasing the V cursor leaves
    // a hole in the T cursor, which only a redraw fills.
    EXPECT_EQ(px(66, 40), 0);
    EXPECT_EQ(nonzero_in_column(66), 66);
    EXPECT_EQ(nonzero_pixels(), 66);

    draw_tcursor_line(66);
    EXPECT_EQ(nonzero_in_column(66), 67);

    // Taking the heads away also takes the line's dot at row 19 with them.
    draw_tcursor_arrows(66);
    erase_tcursor_arrows(66);
    EXPECT_EQ(px(66, 19), 0);
    EXPECT_EQ(nonzero_pixels(), 66);
}

TEST_F(MarkersTest, ElementsOfOtherColoursSurviveATakeAway) {
    settings.y_pos = 100;
    settings.vt = 100;
    draw_ypos_line();
    draw_vt_line();
    draw_vcursor_line(100);
    // Column 3 comes before the V cursor's first dot at 6, column 11 is a dot of all three lines,
    // and column 6 is even, so only the V cursor reaches it.
    EXPECT_EQ(px(3, 100), 0xF778);   // REF + TRIGGER
    EXPECT_EQ(px(11, 100), 0xFFFC);  // REF + TRIGGER + CURSOR
    EXPECT_EQ(px(6, 100), 0xFF9C);

    erase_vt_line();
    // Walks the odd columns the two erased or kept lines share. Every fifth one, such as 11, also
    // holds a cursor dot and keeps 0xF058 | 0xFF9C = 0xFFDC.
    for (int x = 3; x < 301; x += 2) {
        EXPECT_EQ(px(x, 100), (x - 6) % 5 == 0 ? 0xFFDC : 0xF058) << x;
    }
    EXPECT_EQ(px(6, 100), 0xFF9C);
}

class ClearPopupTest : public MarkersTest {
   protected:
    // Grid, trace, Y.POS, V and T cursors in and around the slot of rows 192..211.
    static void draw_other_layers() {
        draw_grid();
        settings.y_pos = 205;
        draw_ypos_line();
        draw_ypos_arrows();
        draw_vcursor_line(196);
        draw_vcursor_arrows(196);
        draw_tcursor_line(260);
        for (std::uint16_t x = 236; x < 308; ++x) {
            // Rows run from 188 to 214 as x % 27 goes round, so the trace passes below, through
            // and above the slot.
            put_layer(x, static_cast<std::uint16_t>(188 + x % 27), LAYER_TRACE);
        }
    }

    // A popup box over the slot, a little larger on every side, and the trigger line
    // and its band across it.
    static void draw_trigger_layer() {
        for (std::uint16_t x = 236; x < 308; ++x) {
            // Columns divisible by three are filled solid and the others on every second row, so
            // the slot holds pixels both with and without the trigger layer.
            for (std::uint16_t y = 188; y < 216; y += (x % 3 == 0 ? 1 : 2)) {
                put_layer(x, y, LAYER_TRIGGER);
            }
        }
        // Row 200 crosses the slot, while 213 and 190 lie just outside it and must survive the
        // clearing.
        settings.vt = 200;
        draw_vt_line();
        draw_vt_arrows();
        settings.vt = 213;
        draw_vt_line();
        settings.vt = 190;
        draw_vt_line();
        settings.vt = 200;
    }
};

TEST_F(ClearPopupTest, TakesOnlyTheTriggerLayerAndOnlyInsideTheSlot) {
    draw_other_layers();
    const Frame others = lcd_frame.px;
    draw_trigger_layer();
    const Frame with_trigger = lcd_frame.px;

    int holding_trigger = 0;
    for (int x = 240; x <= 303; ++x) {
        for (int y = 192; y <= 211; ++y) {
            // Counts the pixels the trigger layer really changed; those are the ones clear_popup
            // is expected to write.
            holding_trigger += lcd_frame.px[y * LCD_WIDTH + x] != others[y * LCD_WIDTH + x];
        }
    }
    ASSERT_GT(holding_trigger, 0);

    clear_host_log();
    clear_popup(211, 192);

    for (int y = 0; y < LCD_HEIGHT; ++y) {
        for (int x = 0; x < LCD_WIDTH; ++x) {
            const bool in_slot = x >= 240 && x <= 303 && y >= 192 && y <= 211;
            // Inside the slot the frame must look as if the trigger layer had never been drawn;
            // outside it nothing may have changed.
            const Frame& want = in_slot ? others : with_trigger;
            ASSERT_EQ(px(x, y), want[y * LCD_WIDTH + x]) << x << "," << y;
        }
    }
    // Only pixels that change are written, column by column, each column bottom to top.
    EXPECT_EQ(test_host.pixel_calls, static_cast<std::uint64_t>(holding_trigger));
    const std::vector<Pt> order = logged_points();
    for (std::size_t n = 1; n < order.size(); ++n) {
        const Pt a = order[n - 1], b = order[n];
        EXPECT_TRUE(a.x < b.x || (a.x == b.x && a.y < b.y)) << n;
    }
}

TEST_F(ClearPopupTest, TopBelowBottomDoesNothing) {
    draw_other_layers();
    draw_trigger_layer();
    const Frame before = lcd_frame.px;
    clear_host_log();
    clear_popup(191, 192);
    EXPECT_EQ(test_host.pixel_calls, 0u);
    EXPECT_EQ(lcd_frame.px, before);
}

TEST_F(ClearPopupTest, ASingleRowSlotClearsThatRowOnly) {
    draw_trigger_layer();
    clear_popup(200, 200);
    for (int x = 240; x <= 303; ++x) EXPECT_EQ(px(x, 200), 0) << x;
    EXPECT_EQ(px(239, 200), 0xF720);
    EXPECT_EQ(px(304, 200), 0xF720);
    // Column 240 is divisible by three and so lit on every row, which makes the odd rows 199 and
    // 201 usable as neighbours.
    EXPECT_EQ(px(240, 199), 0xF720);
    EXPECT_EQ(px(240, 201), 0xF720);
}

}  // namespace

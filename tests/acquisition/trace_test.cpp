#include "acquisition/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "acquisition/acq_fixture.h"
#include "acquisition/trigger.h"
#include "display/geometry.h"

namespace {

using TraceTest = AcqTest;

void scale_and_draw() {
    trace_scale();
    trace_draw();
}

void scale_triggered_default() {
    trigger_search();
    ASSERT_EQ(acq.trig_pos, 258);
    trace_scale();
}

TEST_F(TraceTest, ScalesTheTriggeredWindow) {
    requests.xbar_dirty = 0;
    scale_triggered_default();
    constexpr std::array<std::uint8_t, 10> head = {90, 92, 95, 97, 100, 102, 105, 107, 110, 112};
    for (int j = 0; j < 10; ++j) EXPECT_EQ(trace_new[j], head[j]) << "column " << j;
    EXPECT_EQ(trace_new[102], 45);  // sample 360, the signal's minimum
    EXPECT_EQ(acq.acq_state, ACQ_SCALED);
    EXPECT_EQ(acq.scan_count, 300);
    EXPECT_EQ(requests.xbar_dirty, 1);
}

// Samples 150..449 hold the signal's minimum and maximum, so the extremes of one sweep are
// the display rows of the whole signal.
TEST_F(TraceTest, DisplayRowsOfTheTestSignalPerRange) {
    struct Case {
        std::uint16_t vdiv;
        std::uint8_t lowest, highest;
    };
    constexpr Case cases[] = {
        {0, 71, 157}, {1, 33, 219}, {2, 86, 155}, {3, 100, 135}, {4, 45, 194},  {5, 76, 146},
        {6, 94, 130}, {7, 47, 202}, {8, 78, 154}, {9, 94, 131},  {10, 48, 204}, {11, 47, 202},
    };
    for (const Case& c : cases) {
        settings.vdiv = c.vdiv;
        acq.acq_state = ACQ_UNTRIGGERED;
        acq.scan_count = 0;
        trace_scale();
        const auto [lo, hi] = std::minmax_element(trace_new.begin(), trace_new.end());
        EXPECT_EQ(*lo, c.lowest) << "vdiv " << c.vdiv;
        EXPECT_EQ(*hi, c.highest) << "vdiv " << c.vdiv;
    }
}

TEST_F(TraceTest, UntriggeredWindowStartsAtPageTimes300PlusXpos) {
    struct Case {
        std::uint8_t page;
        std::uint16_t x_pos;
    };
    constexpr Case cases[] = {{0, 150}, {2, 100}, {11, 150}, {0, 0}};
    for (const Case& c : cases) {
        acq.acq_state = ACQ_UNTRIGGERED;
        acq.trig_pos = 3796;
        acq.page = c.page;
        acq.scan_count = 0;
        settings.x_pos = c.x_pos;
        trace_scale();
        EXPECT_EQ(acq.trig_pos, 150);
        const int start = c.page * 300 + c.x_pos;
        for (int j = 0; j < TRACE_COLUMNS; ++j) {
            ASSERT_EQ(trace_new[j], vdiv4_row(start + j))
                << "page " << int{c.page} << " column " << j;
        }
    }
}

TEST_F(TraceTest, FreeRunningWindowComesFromTheClock) {
    struct Case {
        std::int64_t calendar_t0;
        std::uint64_t slept_ms;
        std::uint16_t trig_pos;
    };
    constexpr Case cases[] = {
        {1'000'000'000, 0, 0},
        {1'000'000'000, 7'000, 70},
        {1'000'000'000, 9'999, 90},
        {1'000'000'003, 8'000, 10},  // second 11
    };
    settings.trig_mode = MODE_NONE;
    for (const Case& c : cases) {
        test_host.calendar_t0 = c.calendar_t0;
        test_host.slept_ms = c.slept_ms;
        acq.acq_state = ACQ_UNTRIGGERED;  // NONE overrides the free-running 150 per column
        acq.scan_count = 0;
        trace_scale();
        EXPECT_EQ(acq.trig_pos, c.trig_pos) << "slept " << c.slept_ms;
        for (int j = 0; j < TRACE_COLUMNS; ++j) {
            ASSERT_EQ(trace_new[j], vdiv4_row(c.trig_pos + j)) << "column " << j;
        }
    }
}

// Windows that reach outside the buffer read the edge sample instead. Samples 0 and 4095
// are made high (row 194) and all others low (row 45), so the clamped columns show.
TEST_F(TraceTest, WindowOutsideTheBufferReadsTheEdgeSample) {
    struct Case {
        const char* what;
        std::uint16_t trig_mode;
        std::uint8_t state;
        std::uint16_t trig_pos;  // before the call; NONE takes its own from the clock
        std::uint64_t slept_ms;
        std::uint8_t page;
        std::uint16_t x_pos;
        int first_edge, last_edge;  // columns expected to read an edge sample
    };
    constexpr Case cases[] = {
        {"NONE at second 0, x_pos 0", MODE_NONE, ACQ_UNTRIGGERED, 0, 0, 0, 0, 0, 150},
        {"NONE at second 5, x_pos 40", MODE_NONE, ACQ_UNTRIGGERED, 0, 5'000, 0, 40, 0, 60},
        {"trigger at 3796, x_pos 400", MODE_AUTO, ACQ_TRIGGERED, 3796, 0, 0, 400, 49, 299},
        {"trigger at 100, x_pos 0", MODE_AUTO, ACQ_TRIGGERED, 100, 0, 0, 0, 0, 50},
        {"page 3, x_pos 3500", MODE_SCAN, ACQ_UNTRIGGERED, 0, 0, 3, 3500, 0, 299},
        {"page 13, x_pos 150", MODE_SCAN, ACQ_UNTRIGGERED, 0, 0, 13, 150, 45, 299},
    };
    sample_buffer.s.fill(740);
    sample_buffer.s[0] = 3140;
    sample_buffer.s[4095] = 3140;
    for (const Case& c : cases) {
        settings.trig_mode = c.trig_mode;
        settings.x_pos = c.x_pos;
        test_host.slept_ms = c.slept_ms;
        acq.acq_state = c.state;
        acq.trig_pos = c.trig_pos;
        acq.page = c.page;
        acq.scan_count = 0;
        trace_scale();
        for (int j = 0; j < TRACE_COLUMNS; ++j) {
            const int want = (j >= c.first_edge && j <= c.last_edge) ? 194 : 45;
            ASSERT_EQ(trace_new[j], want) << c.what << ", column " << j;
        }
    }
}

TEST_F(TraceTest, ScaleContinuesFromScanCountAndAlwaysRequestsThePositionBar) {
    trace_new.fill(7);
    acq.acq_state = ACQ_TRIGGERED;
    acq.trig_pos = 258;
    acq.scan_count = 300;
    requests.xbar_dirty = 0;
    trace_scale();
    EXPECT_EQ(acq.acq_state, ACQ_TRIGGERED);  // nothing left to scale
    EXPECT_EQ(std::count(trace_new.begin(), trace_new.end(), 7), TRACE_COLUMNS);
    EXPECT_EQ(requests.xbar_dirty, 1);

    acq.scan_count = 290;
    requests.xbar_dirty = 0;
    trace_scale();
    EXPECT_EQ(trace_new[289], 7);
    EXPECT_EQ(trace_new[290], vdiv4_row(258 + 290));
    EXPECT_EQ(acq.scan_count, 300);
    EXPECT_EQ(acq.acq_state, ACQ_SCALED);
    EXPECT_EQ(requests.xbar_dirty, 1);
}

TEST_F(TraceTest, DrawShowsTheRowsOffsetByYposAndClamped) {
    scale_triggered_default();
    trace_draw();
    EXPECT_EQ(trace_shown, trace_new);
    expect_trace_on_screen(trace_shown);

    settings.y_pos = 60;
    acq.page = 0;  // the sweep stepped it on
    acq.acq_state = ACQ_TRIGGERED;
    scale_and_draw();
    EXPECT_EQ(trace_shown[0], 40);
    EXPECT_EQ(trace_shown[102], 19);      // 45 + 60 - 110 = -5
    expect_trace_on_screen(trace_shown);  // and nothing of the first sweep is left
    EXPECT_EQ(acq.scan_count, 0);
    EXPECT_EQ(acq.sweep_done, 1);
}

TEST_F(TraceTest, RunsAlongTheTopOrBottomEdgeAreNotDrawn) {
    struct Case {
        std::uint8_t first, rest;
    };
    constexpr Case cases[] = {{150, 219}, {80, 19}};
    for (const Case& c : cases) {
        reset_all();
        trace_new.fill(c.rest);
        trace_new[0] = c.first;
        acq.scan_count = 300;
        trace_draw();
        const int lo = std::min(c.first, c.rest);
        const int hi = std::max(c.first, c.rest);
        EXPECT_EQ(px(2, c.first), TRACE_LCD);
        for (int y = 0; y < LCD_HEIGHT; ++y) {
            EXPECT_EQ(px(3, y) == TRACE_LCD, y >= lo && y <= hi) << "row " << y;
        }
        EXPECT_EQ(count_px(TRACE_LCD), 1 + hi - lo + 1) << "rest at " << int{c.rest};
    }
}

TEST_F(TraceTest, FirstSweepWritesOnlyTracePixels) {
    scale_triggered_default();
    clear_host_log();
    trace_draw();
    const int drawn = count_px(TRACE_LCD);
    EXPECT_EQ(test_host.pixel_calls, static_cast<std::uint64_t>(drawn));
    for (std::uint64_t n = 0; n < test_host.pixel_calls; ++n) {
        ASSERT_EQ(test_host.log[n].colour, lcd_to_host(TRACE_LCD));
        ASSERT_NE(test_host.log[n].row, 0);
    }
}

// Drawing the same trace again stores only the pixels that would change: none when the
// screen still shows it; a column whose pixel lost the trace, or holds something else with
// it, is drawn again exactly as erase-then-draw would leave it.
TEST_F(TraceTest, RedrawingTheSameTraceStoresOnlyWhatWouldChange) {
    constexpr std::uint16_t RED_LCD = colour_to_lcd(0x001F);
    constexpr std::uint16_t GRID_LCD = colour_to_lcd(LAYER_GRID);
    constexpr std::uint16_t NOT_A_COMPOSITE = TRACE_LCD | 0x0001;
    struct Case {
        const char* name;
        std::uint16_t put;       // value stored over one trace pixel, column 5 row 101
        std::uint16_t expected;  // that pixel after the redraw
        std::uint64_t stored;    // pixels the redraw sends to the host
    };
    const Case cases[] = {
        {"untouched", TRACE_LCD, TRACE_LCD, 0},
        // Column 5 runs 100..102 before and after: the erase and the draw go over it as
        // one, and only the pixel that ends up changed reaches the host.
        {"wiped", 0, TRACE_LCD, 1},
        {"other colour", RED_LCD, RED_LCD | TRACE_LCD, 1},
        {"with the grid", GRID_LCD | TRACE_LCD, GRID_LCD | TRACE_LCD, 0},
        // Holds the trace's bits but is no composite: the erase leaves it, the OR keeps it.
        {"not a composite", NOT_A_COMPOSITE, NOT_A_COMPOSITE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_all();
        fill_test_signal();
        scale_triggered_default();
        trace_draw();
        ASSERT_EQ(trace_shown[4], 100);
        ASSERT_EQ(trace_shown[5], 102);
        lcd_put(c.put, 101, 7);
        LcdFrame expected = lcd_frame;
        expected.px[101 * LCD_WIDTH + 7] = c.expected;

        acq.page = 0;  // the same window again
        scale_triggered_default();
        clear_host_log();
        trace_draw();
        EXPECT_EQ(test_host.pixel_calls, c.stored);
        EXPECT_EQ(lcd_frame.px, expected.px);
        for (int i = 0; i < LCD_WIDTH * LCD_HEIGHT; ++i) {
            ASSERT_EQ(test_host.image[i], lcd_to_host(lcd_frame.px[i])) << "pixel " << i;
        }
    }
}

// The trace is drawn over a grid, a trigger line and the reference wave, moved, and taken
// away: afterwards every pixel holds exactly what it held before the trace came.
TEST_F(TraceTest, TakingTheTraceAwayLeavesOtherLayersIntact) {
    for (int x = 0; x < LCD_WIDTH; ++x) put_layer(x, 100, LAYER_GRID);
    for (int y = 0; y < LCD_HEIGHT; ++y) put_layer(52, y, LAYER_GRID);
    for (int x = 0; x < LCD_WIDTH; ++x) put_layer(x, 80, LAYER_TRIGGER);
    trace_replay(REPLAY_DRAW, LAYER_REF);
    const LcdFrame before = lcd_frame;

    scale_triggered_default();
    trace_draw();
    // Column 0 (x 2) sits at row 90; column 5 runs 100..102 over the grid line.
    EXPECT_EQ(px(7, 100), colour_to_lcd(LAYER_TRACE | LAYER_GRID));
    const auto crossing = std::find_if(trace_shown.begin() + 1, trace_shown.end(),
                                       [](std::uint8_t r) { return r == 80; });
    ASSERT_NE(crossing, trace_shown.end());
    const int x80 = static_cast<int>(crossing - trace_shown.begin()) + 2;
    EXPECT_EQ(px(x80, 80) & colour_to_lcd(LAYER_TRIGGER | LAYER_TRACE),
              colour_to_lcd(LAYER_TRIGGER | LAYER_TRACE));

    settings.y_pos = 150;
    acq.acq_state = ACQ_TRIGGERED;
    scale_and_draw();
    trace_replay(REPLAY_ERASE, LAYER_TRACE);

    EXPECT_EQ(lcd_frame.px, before.px);
    for (int i = 0; i < LCD_WIDTH * LCD_HEIGHT; ++i) {
        ASSERT_EQ(test_host.image[i], lcd_to_host(lcd_frame.px[i])) << "pixel " << i;
    }
}

// A trace drawn over the last one, where nothing else has touched the graticule since, changes
// only the rows in one segment and not the other; it must leave every pixel as the same trace
// drawn once over the bare screen does. The traces jump, drift, and lie along the top and the
// bottom edge (not drawn) for stretches, over a graticule and a trigger line.
TEST_F(TraceTest, EachTraceDrawnOverTheLastLeavesWhatItWouldOverTheBareScreen) {
    const auto screen = [] {
        for (int x = GRID_LEFT; x <= GRID_RIGHT; ++x) {
            for (int y = GRID_BOTTOM; y <= GRID_TOP; y += 25) put_layer(x, y, LAYER_GRID);
            put_layer(x, 130, LAYER_TRIGGER);
        }
        for (int x = GRID_LEFT; x <= GRID_RIGHT; x += 25) {
            for (int y = GRID_BOTTOM; y <= GRID_TOP; y += 5) put_layer(x, y, LAYER_GRID);
        }
    };
    std::uint32_t state = 7;
    const auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    };
    constexpr int bottom = GRID_BOTTOM;
    constexpr int top = GRID_TOP;
    std::vector<std::array<std::uint8_t, TRACE_COLUMNS>> traces(16);
    for (std::size_t k = 0; k < traces.size(); ++k) {
        int row = bottom + next(top - bottom + 1);
        for (int d = 0; d < TRACE_COLUMNS; ++d) {
            switch ((k + static_cast<std::size_t>(d / 60)) % 4) {
                case 0:  // jumpy, the edges included
                    row = bottom + next(top - bottom + 1);
                    break;
                case 1:  // drifting
                    row = std::clamp(row + next(7) - 3, bottom, top);
                    break;
                case 2:  // along an edge, now and then leaving it for a column
                    row = next(8) == 0 ? bottom + next(40) : (k % 2 == 0 ? bottom : top);
                    break;
                default:  // clipped at both edges
                    row = next(2) == 0 ? bottom : top;
                    break;
            }
            traces[k][static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(row);
        }
    }
    const auto draw = [](const std::array<std::uint8_t, TRACE_COLUMNS>& rows) {
        trace_new = rows;
        acq.scan_count = TRACE_COLUMNS;
        trace_draw();
    };

    std::vector<LcdFrame> over_the_last;
    screen();
    for (const auto& rows : traces) {
        draw(rows);
        over_the_last.push_back(lcd_frame);
        for (int i = 0; i < LCD_WIDTH * LCD_HEIGHT; ++i) {
            ASSERT_EQ(test_host.image[i], lcd_to_host(lcd_frame.px[i])) << "pixel " << i;
        }
    }
    for (std::size_t k = 0; k < traces.size(); ++k) {
        SCOPED_TRACE(k);
        reset_all();
        screen();
        draw(traces[k]);
        EXPECT_EQ(over_the_last[k].px, lcd_frame.px);
    }
}

TEST_F(TraceTest, PageStepAtTheEndOfASweep) {
    struct Case {
        std::uint16_t trig_mode;
        std::uint8_t page;
        std::uint16_t trig_pos;
        std::uint8_t page_after;
        std::uint8_t state_after;
        bool left_on_screen;
    };
    constexpr Case cases[] = {
        {MODE_AUTO, 0, 258, 1, ACQ_IDLE, true},
        {MODE_AUTO, 11, 150, 0, ACQ_IDLE, true},
        // 12 * 300 + 150 + 150 < 4096: on to page 11, and the SCAN sweep is taken away.
        {MODE_SCAN, 10, 150, 11, ACQ_SCALED, false},
        // 13 * 300 + 150 + 150 >= 4096: wrap to page 0.
        {MODE_SCAN, 11, 150, 0, ACQ_IDLE, false},
    };
    for (const Case& c : cases) {
        reset_all();
        fill_test_signal();
        settings.trig_mode = c.trig_mode;
        acq.acq_state = ACQ_TRIGGERED;
        acq.page = c.page;
        acq.trig_pos = c.trig_pos;
        scale_and_draw();
        const int start = c.page * 300 + c.trig_pos;
        EXPECT_EQ(trace_shown[0], vdiv4_row(start)) << "page " << int{c.page};
        EXPECT_EQ(acq.page, c.page_after) << "page " << int{c.page};
        EXPECT_EQ(acq.acq_state, c.state_after) << "page " << int{c.page};
        EXPECT_EQ(count_px(TRACE_LCD) > 0, c.left_on_screen) << "page " << int{c.page};
    }
}

TEST_F(TraceTest, ReferenceWaveStartsWithTheDemonstrationWave) {
    ref_wave.rows.fill(0);
    file_slot.vdiv = 3;
    trace_reset();
    constexpr int at_100[] = {0, 18, 36, 54, 72, 90, 108, 126, 144, 162, 242, 260, 278, 296};
    for (int col : at_100) EXPECT_EQ(ref_wave.rows[col], 100) << "column " << col;
    for (int col = 178; col <= 224; ++col) EXPECT_EQ(ref_wave.rows[col], 100) << "column " << col;
    EXPECT_EQ(*std::min_element(ref_wave.rows.begin(), ref_wave.rows.end()), 24);
    EXPECT_EQ(ref_wave.rows[26], 24);
    EXPECT_EQ(ref_wave.rows[27], 24);
    EXPECT_EQ(*std::max_element(ref_wave.rows.begin(), ref_wave.rows.end()), 185);
    EXPECT_EQ(ref_wave.rows[8], 185);
    EXPECT_EQ(ref_wave.rows[9], 185);
    EXPECT_EQ(ref_wave.rows[225], 115);
    EXPECT_EQ(ref_wave.rows[299], 108);
    EXPECT_EQ(ref_wave.vdiv, 4);
    EXPECT_EQ(ref_wave.tdiv, 7);
    EXPECT_EQ(file_slot.vdiv, 0);
    EXPECT_EQ(std::count(file_slot.rows.begin(), file_slot.rows.end(), 0), TRACE_COLUMNS);
}

TEST_F(TraceTest, ReplayOfAnAllZeroRecordDrawsRowZero) {
    ref_wave = file_slot;
    trace_replay(REPLAY_DRAW, LAYER_REF);
    const std::uint16_t ref = colour_to_lcd(LAYER_REF);
    for (int x = 0; x < LCD_WIDTH; ++x) EXPECT_EQ(px(x, 0) == ref, x >= 2 && x <= 301) << x;
    EXPECT_EQ(count_px(ref), TRACE_COLUMNS);
}

// Any mode but draw takes away, and any colour but the reference's replays trace_shown.
TEST_F(TraceTest, ReplayModeAndColourChooseActionAndSource) {
    put_layer(20, 100, LAYER_GRID);
    const LcdFrame before = lcd_frame;
    trace_replay(REPLAY_DRAW, LAYER_REF);
    const std::uint16_t ref = colour_to_lcd(LAYER_REF);
    EXPECT_EQ(px(2, 100), ref);
    EXPECT_EQ(px(10, 185), ref);  // column 8
    trace_replay(0, LAYER_REF);
    EXPECT_EQ(lcd_frame.px, before.px);

    trace_shown.fill(50);
    trace_replay(REPLAY_DRAW, LAYER_CURSOR);
    EXPECT_EQ(count_px(colour_to_lcd(LAYER_CURSOR)), TRACE_COLUMNS);
    EXPECT_EQ(px(301, 50), colour_to_lcd(LAYER_CURSOR));
    trace_replay(REPLAY_ERASE, LAYER_CURSOR);
    EXPECT_EQ(lcd_frame.px, before.px);
}

}  // namespace

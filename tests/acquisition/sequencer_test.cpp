#include "acquisition/sequencer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "acquisition/acq_fixture.h"

namespace {

using SequencerTest = AcqTest;

void make_level_unreachable() {
    settings.vt = 186;  // band_high 194: the signal's largest row at vdiv 4 never exceeds it
    settings.trig_sens = 8;
}

int trace_pixels() {
    return count_px(TRACE_LCD);
}

struct PassCase {
    const char* name;
    std::uint16_t trig_mode;
    std::uint16_t hold;
    bool unreachable;
    std::uint8_t state;
    std::uint16_t trig_pos;
    std::uint8_t page;
    std::uint8_t sweep_done;
    int first_sample;  // sample shown in column 0, or -1 when nothing was drawn
    bool left_on_screen;
    std::uint16_t hold_after;
};

void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

class OnePassFromPowerOn : public AcqTest, public ::testing::WithParamInterface<PassCase> {};

// The state one pass leaves behind, starting from power-on with the test signal loaded.
TEST_P(OnePassFromPowerOn, LeavesTheSequencerInItsNextState) {
    const PassCase& c = GetParam();
    settings.trig_mode = c.trig_mode;
    settings.hold = c.hold;
    if (c.unreachable) make_level_unreachable();
    requests.item_dirty[ITEM_RUN_HOLD] = 0;

    acquire();

    EXPECT_EQ(acq.acq_state, c.state);
    EXPECT_EQ(acq.trig_pos, c.trig_pos);
    EXPECT_EQ(acq.page, c.page);
    EXPECT_EQ(acq.sweep_done, c.sweep_done);
    EXPECT_EQ(acq.scan_count, 0);
    if (c.first_sample < 0) {
        EXPECT_EQ(trace_shown[0], 0);
    } else {
        EXPECT_EQ(trace_shown[0], vdiv4_row(c.first_sample));
        EXPECT_EQ(trace_shown[150], vdiv4_row(c.first_sample + 150));
    }
    EXPECT_EQ(trace_pixels() > 0, c.left_on_screen);
    EXPECT_EQ(settings.hold, c.hold_after);
    EXPECT_EQ(requests.item_dirty[ITEM_RUN_HOLD], c.trig_mode == MODE_SIGN ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachMode, OnePassFromPowerOn,
    ::testing::Values(
        PassCase{"AutoRun", MODE_AUTO, 0, false, ACQ_IDLE, 258, 1, 1, 258, true, 0},
        // Untriggered AUTO still draws, from trig_pos 150.
        PassCase{"AutoRunUntriggered", MODE_AUTO, 0, true, ACQ_IDLE, 150, 1, 1, 150, true, 0},
        // HOLD does not search: the window is at the stored trig_pos, 0 at power-on.
        PassCase{"AutoHold", MODE_AUTO, 1, false, ACQ_IDLE, 0, 1, 1, 0, true, 1},
        PassCase{"NormRun", MODE_NORM, 0, false, ACQ_IDLE, 258, 1, 1, 258, true, 0},
        PassCase{"NormRunUntriggered", MODE_NORM, 0, true, ACQ_UNTRIGGERED, 3796, 0, 0, -1, false,
                 0},
        PassCase{"SignRun", MODE_SIGN, 0, false, ACQ_IDLE, 258, 1, 1, 258, true, 1},
        PassCase{"SignRunUntriggered", MODE_SIGN, 0, true, ACQ_UNTRIGGERED, 3796, 0, 0, -1, false,
                 1},
        // The test clock reads second 1'000'000'000: trig_pos 0.
        PassCase{"NoneRun", MODE_NONE, 0, false, ACQ_IDLE, 0, 1, 1, 0, true, 0},
        PassCase{"NoneHold", MODE_NONE, 1, false, ACQ_IDLE, 0, 1, 1, 0, true, 1},
        // A SCAN page is drawn and taken away again within the pass.
        PassCase{"ScanRun", MODE_SCAN, 0, false, ACQ_SCALED, 150, 1, 1, 150, false, 0},
        PassCase{"ScanHold", MODE_SCAN, 1, false, ACQ_SCALED, 0, 1, 1, 0, false, 1}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

// Every RUN pass searches and completes a sweep; the trace stays on the screen where the
// sweep put it (the columns that would be stored unchanged are not sent again).
TEST_F(SequencerTest, AutoSearchesAndRedrawsOnEveryRunPass) {
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        acq.trig_pos = 0;
        acq.sweep_done = 0;
        acquire();
        EXPECT_EQ(acq.trig_pos, 258);
        EXPECT_EQ(acq.acq_state, ACQ_IDLE);
        EXPECT_EQ(acq.sweep_done, 1);
        EXPECT_EQ(trace_shown[0], 90);
        expect_trace_on_screen(trace_shown);
    }
}

TEST_F(SequencerTest, NormWithoutTriggerTakesTheTraceAwayAndStopsSearching) {
    acquire();  // AUTO puts a trace on the screen
    ASSERT_GT(trace_pixels(), 0);
    settings.trig_mode = MODE_NORM;
    acq.acq_state = ACQ_IDLE;
    make_level_unreachable();

    acquire();
    EXPECT_EQ(acq.acq_state, ACQ_UNTRIGGERED);
    EXPECT_EQ(trace_pixels(), 0);

    // A reachable level alone starts no new search.
    settings.vt = 80;
    acquire();
    EXPECT_EQ(acq.acq_state, ACQ_UNTRIGGERED);
    EXPECT_EQ(acq.trig_pos, 3796);
    EXPECT_EQ(trace_pixels(), 0);

    // HOLD draws the window at the stored trig_pos: no sweep has been drawn since.
    settings.hold = 1;
    acquire();
    EXPECT_EQ(trace_shown[0], vdiv4_row(3796));
    EXPECT_EQ(trace_shown[299], vdiv4_row(4095));
    EXPECT_GT(trace_pixels(), 0);

    // Back to RUN the way the P key does it: the search runs again.
    settings.hold = 0;
    acq.acq_state = ACQ_IDLE;
    acquire();
    EXPECT_EQ(acq.trig_pos, 258);
    EXPECT_EQ(trace_shown[0], 90);
}

TEST_F(SequencerTest, SingleSweepHoldsAndThenOnlyRescales) {
    settings.trig_mode = MODE_SIGN;
    acquire();
    ASSERT_EQ(settings.hold, 1);
    const LcdFrame drawn = lcd_frame;

    clear_host_log();
    requests.item_dirty[ITEM_RUN_HOLD] = 0;
    acquire();
    EXPECT_EQ(test_host.pixel_calls, 0u);
    EXPECT_EQ(lcd_frame.px, drawn.px);
    EXPECT_EQ(acq.acq_state, ACQ_SCALED);
    EXPECT_EQ(acq.scan_count, 300);
    EXPECT_EQ(acq.sweep_done, 1);
    EXPECT_EQ(settings.hold, 1);
    EXPECT_EQ(requests.item_dirty[ITEM_RUN_HOLD], 1);
}

TEST_F(SequencerTest, SingleSweepWithoutTriggerDrawsTheLastWindowOnTheNextPass) {
    settings.trig_mode = MODE_SIGN;
    make_level_unreachable();
    acquire();
    EXPECT_EQ(settings.hold, 1);
    EXPECT_EQ(trace_pixels(), 0);

    acquire();
    for (int j = 0; j < TRACE_COLUMNS; ++j) {
        ASSERT_EQ(trace_shown[j], vdiv4_row(3796 + j)) << "column " << j;
    }
    expect_trace_on_screen(trace_shown);
    EXPECT_EQ(acq.sweep_done, 1);
}

TEST_F(SequencerTest, HoldRedrawsOnlyOnceSweepDoneIsCleared) {
    acquire();
    settings.hold = 1;
    clear_host_log();
    acquire();
    EXPECT_EQ(test_host.pixel_calls, 0u);
    EXPECT_EQ(acq.acq_state, ACQ_SCALED);

    // What an X.POS key does: move the window and ask for a redraw.
    settings.x_pos = 200;
    acq.sweep_done = 0;
    acquire();
    EXPECT_EQ(trace_shown[0], vdiv4_row(258 + 50));
    expect_trace_on_screen(trace_shown);
    EXPECT_EQ(acq.sweep_done, 1);

    clear_host_log();
    acquire();
    EXPECT_EQ(test_host.pixel_calls, 0u);
}

TEST_F(SequencerTest, FreeRunningWindowFollowsTheClock) {
    struct Case {
        std::uint64_t slept_ms;
        std::uint16_t x_pos;
        int first_sample;
    };
    constexpr Case cases[] = {{3'000, 150, 30}, {6'500, 150, 60}, {19'000, 170, 110}};
    settings.trig_mode = MODE_NONE;
    for (const Case& c : cases) {
        test_host.slept_ms = c.slept_ms;
        settings.x_pos = c.x_pos;
        acquire();
        EXPECT_EQ(trace_shown[0], vdiv4_row(c.first_sample)) << "slept " << c.slept_ms;
        EXPECT_EQ(trace_shown[299], vdiv4_row(c.first_sample + 299)) << "slept " << c.slept_ms;
        EXPECT_EQ(acq.acq_state, ACQ_IDLE);
        expect_trace_on_screen(trace_shown);
    }
}

TEST_F(SequencerTest, ScanWalksTwelvePagesThenWraps) {
    settings.trig_mode = MODE_SCAN;
    for (int p = 0; p < 12; ++p) {
        acquire();
        EXPECT_EQ(trace_shown[0], vdiv4_row(p * 300 + 150)) << "page " << p;
        EXPECT_EQ(trace_shown[299], vdiv4_row(p * 300 + 449)) << "page " << p;
        EXPECT_EQ(trace_pixels(), 0) << "page " << p;
        if (p < 11) {
            EXPECT_EQ(acq.page, p + 1);
            EXPECT_EQ(acq.acq_state, ACQ_SCALED);
        }
    }
    EXPECT_EQ(acq.page, 0);
    EXPECT_EQ(acq.acq_state, ACQ_IDLE);

    acquire();
    EXPECT_EQ(trace_shown[0], vdiv4_row(150));
    EXPECT_EQ(acq.page, 1);
}

TEST_F(SequencerTest, HoldInScanGoesBackToPageZero) {
    settings.trig_mode = MODE_SCAN;
    for (int p = 0; p < 3; ++p) acquire();
    ASSERT_EQ(acq.page, 3);

    settings.hold = 1;
    acquire();
    EXPECT_EQ(trace_shown[0], vdiv4_row(150));  // page 0 at the stored trig_pos 150
    acquire();                                  // drawn already: rescaled only
    EXPECT_EQ(acq.page, 0);
    EXPECT_EQ(acq.acq_state, ACQ_SCALED);
}

}  // namespace

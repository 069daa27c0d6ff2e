// Which passes take a fresh acquisition from an attached probe, in every trigger mode and in
// HOLD, and what a triggered mode shows while it waits for a trigger.
#include "acquisition/capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>

#include "acquisition/acq_fixture.h"
#include "acquisition/sequencer.h"
#include "acquisition/signal.h"

namespace {

// The probe: the built-in triangle moved on by 7 samples at every capture, or (flat) a level
// below every trigger band.
bool probe_flat = false;
std::uint16_t probe_phase = 0;

void moving_triangle(const CaptureRequest&, std::span<std::uint16_t> memory) {
    SignalSource src{};
    src.phase = probe_phase;
    probe_phase = static_cast<std::uint16_t>((probe_phase + 7) % 120);
    if (probe_flat) {
        src.kind = SIGNAL_DC;
        src.level = 0;
    }
    std::array<std::uint16_t, SAMPLE_COUNT> filled{};
    signal_fill(src, filled);
    std::copy(filled.begin(), filled.end(), memory.begin());
}

class CaptureTest : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_all();
        probe_flat = false;
        probe_phase = 0;
        test_host.probe = moving_triangle;
        fill_test_signal();
    }
};

TEST_F(CaptureTest, TheStartUpFillIsTheFirstCapture) {
    EXPECT_EQ(test_host.capture_calls, 1u);
    SignalSource builtin{};
    std::array<std::uint16_t, SAMPLE_COUNT> triangle{};
    signal_fill(builtin, triangle);
    EXPECT_EQ(sample_buffer.s, triangle);  // phase 0: the probe's first capture
    EXPECT_EQ(test_host.last_request.vdiv, settings.vdiv);
    EXPECT_EQ(test_host.last_request.tdiv, settings.tdiv);
    EXPECT_EQ(test_host.last_request.y_pos, settings.y_pos);
}

TEST(CaptureWithoutProbe, TheMemoryIsTheTestSignalAndNeverChanges) {
    reset_all();
    fill_test_signal();
    const auto before = sample_buffer.s;
    EXPECT_EQ(before[60], 3140);
    for (int i = 0; i < 5; ++i) acquire();
    EXPECT_EQ(sample_buffer.s, before);
    EXPECT_GT(test_host.capture_calls, 1u);  // asked, and refused
}

struct ModeCase {
    const char* name;
    std::uint16_t trig_mode;
    std::uint16_t hold;
    bool flat;
    int passes;
    std::uint64_t captures;
    std::uint16_t hold_after;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureMoments : public CaptureTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CaptureMoments, ANewAcquisitionExactlyWhenTheModeStartsANewSweep) {
    const ModeCase& c = GetParam();
    settings.trig_mode = c.trig_mode;
    settings.hold = c.hold;
    probe_flat = c.flat;
    test_host.capture_calls = 0;
    for (int i = 0; i < c.passes; ++i) acquire();
    EXPECT_EQ(test_host.capture_calls, c.captures);
    EXPECT_EQ(settings.hold, c.hold_after);
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, CaptureMoments,
    ::testing::Values(
        // Every RUN pass of AUTO searches a new sweep, triggered or not.
        ModeCase{"auto", MODE_AUTO, 0, false, 5, 5, 0},
        ModeCase{"auto_untriggered", MODE_AUTO, 0, true, 5, 5, 0},
        ModeCase{"auto_hold", MODE_AUTO, 1, false, 5, 0, 1},
        ModeCase{"norm", MODE_NORM, 0, false, 5, 5, 0},
        // NORM waits: each pass acquires again until the trigger comes.
        ModeCase{"norm_waiting", MODE_NORM, 0, true, 5, 5, 0},
        ModeCase{"norm_hold", MODE_NORM, 1, false, 5, 0, 1},
        // SIGN acquires until it fires, then holds.
        ModeCase{"sign", MODE_SIGN, 0, false, 5, 1, 1},
        ModeCase{"sign_waiting", MODE_SIGN, 0, true, 5, 5, 0},
        ModeCase{"none", MODE_NONE, 0, false, 5, 5, 0},
        ModeCase{"none_hold", MODE_NONE, 1, false, 5, 0, 1},
        // SCAN acquires when a walk through the 12 pages starts: passes 1 and 13.
        ModeCase{"scan", MODE_SCAN, 0, false, 13, 2, 0},
        ModeCase{"scan_hold", MODE_SCAN, 1, false, 5, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, NormWaitingKeepsTheLastTriggeredSweepOnScreenAndInMemory) {
    settings.trig_mode = MODE_NORM;
    acquire();
    ASSERT_EQ(acq.acq_state, ACQ_IDLE);
    const auto memory = sample_buffer.s;
    const std::uint16_t trig_pos = acq.trig_pos;
    const auto shown = trace_shown;
    const int pixels = count_px(TRACE_LCD);
    ASSERT_GT(pixels, 300);

    probe_flat = true;
    for (int i = 0; i < 3; ++i) acquire();
    EXPECT_EQ(sample_buffer.s, memory);
    EXPECT_EQ(acq.trig_pos, trig_pos);
    EXPECT_EQ(acq.sweep_done, 1);
    EXPECT_EQ(trace_shown, shown);
    EXPECT_EQ(count_px(TRACE_LCD), pixels);

    // HOLD now rescales the kept sweep and draws nothing new.
    settings.hold = 1;
    acquire();
    EXPECT_EQ(trace_shown, shown);
    EXPECT_EQ(sample_buffer.s, memory);
}

// The ground row a capture was taken at goes with the memory: put back with it while NORM
// waits, and gone when a built-in signal replaces the capture.
TEST_F(CaptureTest, TheMemoryKnowsWhetherItIsACaptureAndItsGround) {
    EXPECT_EQ(memory_source.live, 1);
    EXPECT_EQ(memory_source.ground_row, 110);
    settings.trig_mode = MODE_NORM;
    settings.y_pos = 150;
    probe_flat = true;
    acquire();
    EXPECT_EQ(memory_source.ground_row, 110);
    EXPECT_EQ(live_lift(), 40);
    probe_flat = false;
    acquire();
    EXPECT_EQ(memory_source.ground_row, 150);
    EXPECT_EQ(live_lift(), 0);
    test_host.probe = nullptr;
    fill_test_signal();
    EXPECT_EQ(memory_source.live, 0);
    EXPECT_EQ(live_lift(), 0);
}

TEST_F(CaptureTest, TheRequestCarriesTheRangeTimeBaseAndGroundOfThePass) {
    settings.vdiv = 7;
    settings.tdiv = 13;
    settings.y_pos = 150;
    acquire();
    EXPECT_EQ(test_host.last_request.vdiv, 7);
    EXPECT_EQ(test_host.last_request.tdiv, 13);
    EXPECT_EQ(test_host.last_request.y_pos, 150);
}

}  // namespace

#include "acquisition/trigger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "acquisition/acq_fixture.h"

namespace {

struct TriggerCase {
    const char* name;
    std::uint16_t vdiv, vt, trig_sens, trig_slope;
    std::uint8_t start_state;
    std::uint16_t trig_pos;
    std::uint8_t end_state;
};

using TriggerTest = AcqTest;

void PrintTo(const TriggerCase& c, std::ostream* os) {
    *os << c.name;
}

class TriggerOnTestSignal : public AcqTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerOnTestSignal, FindsTheFirstCrossingBeyondTheBand) {
    const TriggerCase& c = GetParam();
    settings.vdiv = c.vdiv;
    settings.vt = c.vt;
    settings.trig_sens = c.trig_sens;
    settings.trig_slope = c.trig_slope;
    acq.acq_state = c.start_state;
    acq.scan_count = 123;

    trigger_search();

    EXPECT_EQ(acq.trig_pos, c.trig_pos);
    EXPECT_EQ(acq.acq_state, c.end_state);
    EXPECT_EQ(acq.scan_count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    LevelSlopeSensitivityRange, TriggerOnTestSignal,
    ::testing::Values(
        // Band 72..88: arms at 230 (row 70), fires at 258 (row 90).
        TriggerCase{"Rising", 4, 80, 8, 0, ACQ_IDLE, 258, ACQ_TRIGGERED},
        // Row 120 at sample 150 is above the band, so a falling search arms at once.
        TriggerCase{"Falling", 4, 80, 8, 1, ACQ_IDLE, 230, ACQ_TRIGGERED},
        TriggerCase{"RisingNoBand", 4, 80, 0, 0, ACQ_IDLE, 255, ACQ_TRIGGERED},
        TriggerCase{"FallingNoBand", 4, 80, 0, 1, ACQ_IDLE, 227, ACQ_TRIGGERED},
        TriggerCase{"RisingAtMidpoint", 4, 120, 8, 0, ACQ_IDLE, 274, ACQ_TRIGGERED},
        TriggerCase{"FallingAtMidpoint", 4, 120, 8, 1, ACQ_IDLE, 214, ACQ_TRIGGERED},
        TriggerCase{"RisingOtherRange", 3, 120, 8, 0, ACQ_IDLE, 250, ACQ_TRIGGERED},
        // The signal's largest row at vdiv 4 is 194, not above band_high 194.
        TriggerCase{"AboveThePeaks", 4, 186, 8, 0, ACQ_IDLE, 3796, ACQ_UNTRIGGERED},
        // The smallest row is 45, not below band_low 45.
        TriggerCase{"BelowTheTroughs", 4, 53, 8, 1, ACQ_IDLE, 3796, ACQ_UNTRIGGERED},
        // Every row lies between 851 and 3612: a rising search never arms.
        TriggerCase{"RangeTooSensitive", 0, 80, 8, 0, ACQ_IDLE, 3796, ACQ_UNTRIGGERED},
        // Already armed, the first sample above the band fires.
        TriggerCase{"StartsArmed", 4, 80, 8, 0, ACQ_ARMED, 150, ACQ_TRIGGERED}),
    [](const ::testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

// A signal that is low everywhere arms a rising search at sample 150; a single high sample
// then shows which indices the search looks at.
TEST_F(TriggerTest, ExaminesSamples150To3795Only) {
    struct Case {
        int high_at;
        std::uint16_t trig_pos;
        std::uint8_t state;
    };
    constexpr Case cases[] = {
        {149, 3796, ACQ_UNTRIGGERED},
        {151, 151, ACQ_TRIGGERED},
        // Either side of where the search's blocks of samples meet.
        {181, 181, ACQ_TRIGGERED},
        {182, 182, ACQ_TRIGGERED},
        {3765, 3765, ACQ_TRIGGERED},
        {3766, 3766, ACQ_TRIGGERED},
        {3795, 3795, ACQ_TRIGGERED},
        {3796, 3796, ACQ_UNTRIGGERED},
        {4095, 3796, ACQ_UNTRIGGERED},
    };
    for (const Case& c : cases) {
        sample_buffer.s.fill(0);
        sample_buffer.s[c.high_at] = 3140;
        acq.acq_state = ACQ_IDLE;
        trigger_search();
        EXPECT_EQ(acq.trig_pos, c.trig_pos) << "high sample at " << c.high_at;
        EXPECT_EQ(acq.acq_state, c.state) << "high sample at " << c.high_at;
    }
}

// A row on the band edge itself does not arm: it must lie strictly beyond it. At vdiv 4 with
// the band 72..88, sample 1164 is row 72 and 1163 row 71; 1422 is row 88 and 1439 row 89.
// The memory holds one level throughout and a single sample of the other at 1000.
TEST_F(TriggerTest, ArmingNeedsARowStrictlyBeyondTheFarEdge) {
    ASSERT_EQ(to_raw_row(1164, 4), 72);
    ASSERT_EQ(to_raw_row(1163, 4), 71);
    ASSERT_EQ(to_raw_row(1422, 4), 88);
    ASSERT_EQ(to_raw_row(1439, 4), 89);
    struct Case {
        std::uint16_t slope, level, other;
        std::uint16_t trig_pos;
        std::uint8_t state;
    };
    constexpr Case cases[] = {
        {0, 1164, 1439, 3796, ACQ_UNTRIGGERED},  // rising, resting on band_low
        {0, 1163, 1439, 1000, ACQ_TRIGGERED},
        {1, 1422, 1163, 3796, ACQ_UNTRIGGERED},  // falling, resting on band_high
        {1, 1439, 1163, 1000, ACQ_TRIGGERED},
    };
    for (const Case& c : cases) {
        settings.trig_slope = c.slope;
        sample_buffer.s.fill(c.level);
        sample_buffer.s[1000] = c.other;
        acq.acq_state = ACQ_IDLE;
        trigger_search();
        EXPECT_EQ(acq.trig_pos, c.trig_pos) << "slope " << c.slope << " level " << c.level;
        EXPECT_EQ(acq.acq_state, c.state) << "slope " << c.slope << " level " << c.level;
    }
}

}  // namespace

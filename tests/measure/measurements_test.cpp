#include "measure/measurements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/samples.h"
#include "app/settings.h"
#include "display/lcd.h"
#include "display/text.h"
#include "measure/format.h"
#include "support/test_host.h"

namespace {

// The measurement as the field would read it.
struct Reading {
    bool shown;
    std::int64_t value;
    std::string text;
    std::string unit;
};

Reading read_measurement(std::uint16_t kind) {
    settings.meas_kind = kind;
    const Measurement m = measure_compute();
    if (!m.shown) return {false, m.value, "", m.unit == nullptr ? "" : m.unit};
    NumText out;
    format_eng(m.value, out);
    return {true, m.value, out.text, m.unit};
}

void expect_reading(std::uint16_t kind, std::int64_t value, const char* text, const char* unit) {
    const Reading r = read_measurement(kind);
    EXPECT_TRUE(r.shown) << "kind " << kind;
    EXPECT_EQ(r.value, value) << "kind " << kind;
    EXPECT_EQ(r.text, text) << "kind " << kind;
    EXPECT_EQ(r.unit, unit) << "kind " << kind;
}

void expect_not_shown(std::uint16_t kind) {
    const Reading r = read_measurement(kind);
    EXPECT_FALSE(r.shown) << "kind " << kind;
    EXPECT_EQ(r.unit, "") << "kind " << kind;
}

// A square wave: `low` for the first half of every period, `high` for the second.
void fill_square(int period, std::uint16_t low, std::uint16_t high) {
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        sample_buffer.s[i] = (i % period) < period / 2 ? low : high;
    }
}

class MeasureTest : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_all();
        fill_test_signal();
    }
};

TEST_F(MeasureTest, TestSignalWithDefaultSettings) {
    struct Case {
        std::uint16_t kind;
        std::int64_t value;
        const char* text;
        const char* unit;
    };
    const Case cases[] = {
        {MEAS_FREQN, 416, " 416 ", "Hz"},      {MEAS_CYCLE, 2400000, " 2.40", "mS"},
        {MEAS_DUTY, 57500, " 57.5", "% "},     {MEAS_VPP, 2960000, " 2.96", "V "},
        {MEAS_VRMS, 880000, " 880 ", "mV"},    {MEAS_VAVG_AC, 740000, " 740 ", "mV"},
        {MEAS_VAVG_DC, 180000, " 180 ", "mV"},
    };
    for (const Case& c : cases) expect_reading(c.kind, c.value, c.text, c.unit);
}

TEST_F(MeasureTest, TimeBaseRangeAndGroundVariants) {
    struct Case {
        std::uint16_t vdiv, tdiv, y_pos, kind;
        std::int64_t value;
        const char* text;
        const char* unit;
    };
    const Case cases[] = {
        {4, 0, 110, MEAS_FREQN, 208333, " 208 ", "KC"},
        {4, 0, 110, MEAS_CYCLE, 4800, " 4.80", "uS"},
        {4, 13, 110, MEAS_FREQN, 10, " 10  ", "Hz"},
        {4, 13, 110, MEAS_CYCLE, 96000000, " 96.0", "mS"},
        {4, 8, 219, MEAS_VAVG_DC, -2000000, "-2.00", "V "},
        {4, 8, 19, MEAS_DUTY, 100000, " 100 ", "% "},
        {4, 8, 200, MEAS_DUTY, 0, " 0.00", "% "},
        {0, 8, 110, MEAS_VPP, 2208000, " 2.21", "V "},
        // The crossings do not depend on the time base; the period grows with it.
        {4, 21, 110, MEAS_VPP, 2960000, " 2.96", "V "},
    };
    for (const Case& c : cases) {
        settings.vdiv = c.vdiv;
        settings.tdiv = c.tdiv;
        settings.y_pos = c.y_pos;
        SCOPED_TRACE(testing::Message()
                     << "vdiv " << c.vdiv << " tdiv " << c.tdiv << " y_pos " << c.y_pos);
        expect_reading(c.kind, c.value, c.text, c.unit);
    }
}

// From 50 mS/Div on, span x ns_per_column no longer fits 32 bits, and from 0.5 S/Div on the
// period itself is above 2,147,483,647 ns.
TEST_F(MeasureTest, LongTimeBasesGiveTheWholePeriod) {
    struct Case {
        std::uint16_t tdiv;
        std::int64_t cycle;
        const char* cycle_text;
        const char* cycle_unit;
        std::int64_t freqn;
        const char* freqn_text;
    };
    const Case cases[] = {
        {14, 240000000, " 240 ", "mS", 4, " 4   "},
        {15, 480000000, " 480 ", "mS", 2, " 2   "},
        {16, 960000000, " 960 ", "mS", 1, " 1   "},
        {17, 2400000000LL, " 2.40", "S ", 0, " 0.00"},
        {18, 4800000000LL, " 4.80", "S ", 0, " 0.00"},
        {19, 9600000000LL, " 9.60", "S ", 0, " 0.00"},
        {20, 24000000000LL, " 24.0", "S ", 0, " 0.00"},
        {21, 48000000000LL, " 48.0", "S ", 0, " 0.00"},
    };
    for (const Case& c : cases) {
        settings.tdiv = c.tdiv;
        SCOPED_TRACE(testing::Message() << "tdiv " << c.tdiv);
        expect_reading(MEAS_CYCLE, c.cycle, c.cycle_text, c.cycle_unit);
        // Below one hertz the frequency truncates to zero and reads as the zero text.
        expect_reading(MEAS_FREQN, c.freqn, c.freqn_text, "Hz");
    }
}

TEST_F(MeasureTest, WithoutCrossingsOnlyPeakToPeakAndMeanAreShown) {
    settings.vdiv = 0;  // every sample lies above the band
    for (std::uint16_t kind : {MEAS_FREQN, MEAS_CYCLE, MEAS_DUTY, MEAS_VRMS, MEAS_VAVG_AC}) {
        expect_not_shown(kind);
    }
    EXPECT_TRUE(read_measurement(MEAS_VPP).shown);
    EXPECT_TRUE(read_measurement(MEAS_VAVG_DC).shown);
    expect_not_shown(7);
    expect_not_shown(255);
}

// A crossing needs a sample strictly below band_low and a later one strictly above band_high.
TEST_F(MeasureTest, CrossingsNeedBothBandEdgesStrictly) {
    // Defaults: band_low 1163, band_high 1421.
    fill_square(100, 1163, 4000);
    expect_not_shown(MEAS_FREQN);
    fill_square(100, 0, 1421);
    expect_not_shown(MEAS_FREQN);
    fill_square(100, 1162, 1422);
    expect_reading(MEAS_CYCLE, 100 * 20000, " 2.00", "mS");
    // One crossing alone is no period.
    sample_buffer.s.fill(0);
    sample_buffer.s[4095] = 4000;
    expect_not_shown(MEAS_CYCLE);
    sample_buffer.s[4000] = 4000;
    expect_reading(MEAS_CYCLE, 95 * 20000, " 1.90", "mS");
}

// Arming and firing samples on an in-band background, wherever they fall: on either side of
// the memory's 16-sample blocks, at its last sample, a firing sample with nothing armed and
// an arming sample while armed (neither counts). CYCLE reads span x 20000 / periods.
TEST_F(MeasureTest, CrossingsAreFoundWhereverTheyFallInTheMemory) {
    struct Case {
        std::vector<std::pair<int, std::uint16_t>> samples;
        std::int64_t cycle;
    };
    const Case cases[] = {
        {{{15, 0}, {16, 4000}, {31, 0}, {4095, 4000}}, 4079LL * 20000},
        {{{5, 4000}, {6, 0}, {7, 4000}, {8, 4000}, {4000, 0}, {4001, 0}, {4094, 4000}},
         4087LL * 20000},
        {{{0, 0}, {1, 4000}, {2, 0}, {3, 4000}, {2047, 0}, {2048, 4000}}, 2047LL * 20000 / 2},
        {{{32, 0}, {47, 4000}, {48, 0}, {63, 4000}}, 16LL * 20000},
    };
    for (const Case& c : cases) {
        sample_buffer.s.fill(1300);
        for (const auto& [index, value] : c.samples) sample_buffer.s[index] = value;
        const Reading r = read_measurement(MEAS_CYCLE);
        EXPECT_TRUE(r.shown) << "first sample " << c.samples.front().first;
        EXPECT_EQ(r.value, c.cycle) << "first sample " << c.samples.front().first;
    }
}

// DUTY counts the samples strictly above ground: a quarter of every period resting on the
// ground level (1777 at the defaults) is not "above". Periods of 100: 25 samples at 0, 25 at
// ground, 50 at 4000; crossings at 50 and 4050, 2,000 samples above ground between them.
TEST_F(MeasureTest, DutyCountsOnlySamplesAboveGround) {
    ASSERT_EQ(to_sample_level(settings.y_pos, settings.vdiv), 1777);
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        const int p = i % 100;
        sample_buffer.s[i] = p < 25 ? 0 : (p < 50 ? 1777 : 4000);
    }
    expect_reading(MEAS_DUTY, 50000, " 50.0", "% ");
}

// One period over almost the whole memory at 10 S/Div is 1,637.6 s: more than the readout
// holds, so it reads as the largest value it can show.
TEST_F(MeasureTest, APeriodBeyondTheReadoutIsHeldAtItsLargestValue) {
    sample_buffer.s.fill(0);
    sample_buffer.s[1] = 4000;
    sample_buffer.s[4095] = 4000;
    settings.tdiv = 21;
    expect_reading(MEAS_CYCLE, 4094LL * 400000000, " 999 ", "S ");
    expect_reading(MEAS_DUTY, 1 * 100000 / 4094, " 24  ", "% ");
}

// More crossings than 171 at 1 uS/Div take (1e9 / 40) x crossings past 32 bits.
TEST_F(MeasureTest, ManyCrossingsAtTheShortestTimeBase) {
    fill_square(20, 0, 4000);
    settings.tdiv = 0;
    expect_reading(MEAS_FREQN, 1250000, " 1.25", "MC");
    expect_reading(MEAS_CYCLE, 800, " 800 ", "nS");
    expect_reading(MEAS_DUTY, 50000, " 50.0", "% ");
}

// A full-scale square wave on 100 V/Div: the squares, their sum and the voltage products all
// pass 32 bits. Ground 1708, first crossing 50, last 4050, span 4000, 2,000 samples at each
// level in the window.
TEST_F(MeasureTest, FullScaleSignalOnTheHighestRange) {
    fill_square(100, 0, 65535);
    settings.vdiv = 11;
    // (65535 x 1055 >> 14) = 4219 rows.
    expect_reading(MEAS_VPP, 4219LL * 4000000, " 16.9", "kV");
    // acc = 2000 x (63827^2 / 8 + 1708^2 / 8), m2 = 254,800,199, root 45,148, 2,907 rows.
    expect_reading(MEAS_VRMS, 2907LL * 4000000, " 11.6", "kV");
    // acc = 2000 x 65535, acc / span = 32,767, 2,109 rows.
    expect_reading(MEAS_VAVG_AC, 2109LL * 4000000, " 8.44", "kV");
    // total = 2,046 x 65535, mean 32,735, 2,107 rows, 1,997 above ground.
    expect_reading(MEAS_VAVG_DC, 1997LL * 4000000, " 7.99", "kV");
    expect_reading(MEAS_DUTY, 50000, " 50.0", "% ");
}

TEST_F(MeasureTest, ShowDrawsNumberAndUnitInTheBlinkMode) {
    for (std::uint8_t mode : {TEXT_NORMAL, TEXT_INVERSE}) {
        SCOPED_TRACE(testing::Message() << "blink_on " << int{mode});
        reset_all();
        draw_text(231, 224, 0xFFFF, mode, " 2.40");
        draw_text(271, 224, 0xFFFF, mode, "mS");
        const LcdFrame expected = lcd_frame;
        const std::uint64_t expected_calls = test_host.pixel_calls;

        reset_all();
        fill_test_signal();
        settings.meas_kind = MEAS_CYCLE;
        blink.blink_on = mode;
        measure_show();
        EXPECT_TRUE(lcd_frame.px == expected.px);
        EXPECT_EQ(test_host.pixel_calls, expected_calls);
        EXPECT_EQ(std::string(num_text.text), " 2.40");
        EXPECT_EQ(num_text.unit_group, 2);
    }
}

TEST_F(MeasureTest, ShowLeavesTheFieldAloneWithoutCrossings) {
    draw_text(231, 224, 0xFFFF, TEXT_NORMAL, " 416 ");
    draw_text(271, 224, 0xFFFF, TEXT_NORMAL, "Hz");
    const LcdFrame before = lcd_frame;
    clear_host_log();
    settings.vdiv = 0;
    for (std::uint16_t kind :
         {MEAS_FREQN, MEAS_CYCLE, MEAS_DUTY, MEAS_VRMS, MEAS_VAVG_AC, static_cast<MeasKind>(7)}) {
        settings.meas_kind = kind;
        measure_show();
    }
    EXPECT_EQ(test_host.pixel_calls, 0u);
    EXPECT_TRUE(lcd_frame.px == before.px);
}

TEST(Isqrt, FloorOfTheSquareRoot) {
    struct Case {
        std::int32_t a, root;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {2, 1},
        {3, 1},
        {4, 2},
        {8, 2},
        {9, 3},
        {15, 3},
        {16, 4},
        {506832, 711},
        {505520, 710},
        {505521, 711},
        {65535, 255},
        {65536, 256},
        {2147395599, 46339},
        {2147395600, 46340},
        {2147483647, 46340},
        {-1, 0},
        {-2147483647 - 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(isqrt(c.a), c.root) << "a " << c.a;
}

}  // namespace

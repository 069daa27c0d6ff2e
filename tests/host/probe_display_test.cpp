// The probe's picture against the graticule, with the real front end in this process: a
// signal of k divisions is drawn k divisions tall about the ground marker at every range and
// Y.POS, the V cursors set on it read its volts, and a held capture follows Y.POS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "acquisition/samples.h"
#include "acquisition/trace.h"
#include "app/core.h"
#include "app/settings.h"
#include "display/lcd.h"
#include "display/palette.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/seam/host_screen.h"
#include "host/common/files/state_json.h"
#include "host/json_reader.h"
#include "measure/measurements.h"

namespace {

constexpr int ROWS_PER_DIV = 25;

// Power-on with probe on the virtual clock, as the headless runner starts.
void power_on_with(const ProbeSignal& probe) {
    host_screen_reset();
    host_clear_stop();
    host_clock_use_virtual(1'700'000'000);
    host_probe_attach(std::make_shared<const ProbeSignal>(probe), [] {
        return static_cast<std::int64_t>(host_clock_virtual_ms()) * 1'000'000;
    });
    core_power_on(PowerOnOptions{});
}

// The range and ground set as their keys leave them, then a pass that acquires afresh.
void acquire_at(std::uint16_t vdiv, std::uint16_t y_pos) {
    settings.input_scale = vdiv > 8 ? 1 : 0;
    settings.vdiv = vdiv;
    settings.y_pos = y_pos;
    acq.acq_state = ACQ_IDLE;
    core_run_pass();
}

JsonValue state() {
    auto doc = parse_json(state_json());
    EXPECT_TRUE(doc.has_value());
    return doc ? *doc : JsonValue{};
}

double si_of(const JsonValue& doc, const char* readout) {
    const JsonValue* si = doc.at({"readouts", readout, "si"});
    return si != nullptr && si->type == JsonValue::NUMBER ? si->real : NAN;
}

// Whether the LCD itself shows the trace at trace column j and row: the picture, not only the
// rows the drawing keeps.
bool trace_drawn_at(int j, int row) {
    constexpr std::uint16_t bits = colour_to_lcd(LAYER_TRACE);
    return (core_frame()[row * LCD_WIDTH + j + 2] & bits) == bits;
}

double volts_per_row(std::uint16_t vdiv) {
    return uv_per_row[vdiv] * 1e-6;
}

struct SpanCase {
    std::uint16_t y_pos;
    int divisions;  // peak to peak, as large as fits about that ground
};

TEST(ProbeDisplay, ASineOfKDivisionsSpansKDivisionsAboutGroundAtEveryRangeAndPosition) {
    const SpanCase positions[] = {{60, 2}, {110, 4}, {160, 3}, {200, 1}};
    for (std::uint16_t vdiv = 0; vdiv < uv_per_row.size(); ++vdiv) {
        for (const SpanCase& c : positions) {
            SCOPED_TRACE("vdiv " + std::to_string(vdiv) + " y_pos " + std::to_string(c.y_pos));
            ProbeSignal sine;
            sine.freq = 250;  // 1.5 periods on screen, 200 samples a period: peaks on samples
            sine.vpp = c.divisions * ROWS_PER_DIV * volts_per_row(vdiv);
            power_on_with(sine);
            acquire_at(vdiv, c.y_pos);
            const auto [low, high] = std::minmax_element(trace_shown.begin(), trace_shown.end());
            const int half = c.divisions * ROWS_PER_DIV / 2;
            EXPECT_NEAR(*high, c.y_pos + half, 1);
            EXPECT_NEAR(*low, c.y_pos - (c.divisions * ROWS_PER_DIV - half), 1);
            EXPECT_TRUE(trace_drawn_at(static_cast<int>(high - trace_shown.begin()), *high));
            EXPECT_TRUE(trace_drawn_at(static_cast<int>(low - trace_shown.begin()), *low));

            // V1 and V2 on the drawn peaks read the peak-to-peak volts.
            settings.v1 = *high;
            settings.v2 = *low;
            requests.item_dirty[ITEM_V1] = 1;
            core_run_pass();
            EXPECT_NEAR(si_of(state(), "v1_v2"), sine.vpp, volts_per_row(vdiv) * 1.001);
        }
    }
}

TEST(ProbeDisplay, ADcLevelIsDrawnAtItsRowAndOnlyTheRailsClip) {
    struct Case {
        std::uint16_t vdiv;
        std::uint16_t y_pos;
        double volts;
        int row;
    };
    const Case cases[] = {
        {4, 80, 1.0, 130},    {0, 110, -0.04, 60},   {1, 200, 0.01, 205}, {5, 150, -2.0, 100},
        {8, 30, 30.0, 105},   {11, 40, 300.0, 115},  {2, 110, 0, 110},   {6, 219, -8.0, 119},
        {4, 110, 10.0, 219},  {4, 110, -10.0, 19},  // beyond the screen: kept on its edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("vdiv " + std::to_string(c.vdiv) + " y_pos " + std::to_string(c.y_pos) +
                     " " + std::to_string(c.volts) + " V");
        ProbeSignal dc;
        dc.kind = PROBE_DC;
        dc.offset = c.volts;
        power_on_with(dc);
        acquire_at(c.vdiv, c.y_pos);
        EXPECT_EQ(*std::min_element(trace_shown.begin(), trace_shown.end()), c.row);
        EXPECT_EQ(*std::max_element(trace_shown.begin(), trace_shown.end()), c.row);
    }
}

// In HOLD the capture stays the one taken at the old Y.POS: the trace moves with the ground
// marker, as a stored trace does, and the readings stay the capture's.
TEST(ProbeDisplay, AHeldCaptureMovesWithYPosAndKeepsItsReadings) {
    ProbeSignal dc;
    dc.kind = PROBE_DC;
    dc.offset = 1.0;  // 50 rows above ground at 0.5V/Div
    power_on_with(dc);
    settings.meas_kind = MEAS_VAVG_DC;
    core_run_pass();
    ASSERT_EQ(trace_shown[150], 160);
    core_push_key(KEY_P);
    core_run_pass();
    ASSERT_EQ(settings.hold, 1);
    const std::uint64_t captures = host_probe_captures().count;
    for (int i = 0; i < 30; ++i) {  // Y.POS, the item selected at power-on, 30 rows down
        core_push_key(KEY_MINUS);
        core_run_pass();
    }
    requests.item_dirty[ITEM_MEAS] = 1;
    core_run_pass();
    EXPECT_EQ(settings.y_pos, 80);
    EXPECT_EQ(host_probe_captures().count, captures);
    EXPECT_EQ(*std::min_element(trace_shown.begin(), trace_shown.end()), 130);
    EXPECT_EQ(*std::max_element(trace_shown.begin(), trace_shown.end()), 130);
    EXPECT_TRUE(trace_drawn_at(150, 130));
    EXPECT_FALSE(trace_drawn_at(150, 160));
    const JsonValue doc = state();
    EXPECT_NEAR(doc.at({"readouts", "measurement", "si"})->real, 1.0, 0.02);

    // Back to RUN: the next capture is taken at the new ground, and drawn where it lies.
    core_push_key(KEY_P);
    core_run_pass();
    core_run_pass();
    EXPECT_GT(host_probe_captures().count, captures);
    EXPECT_EQ(trace_shown[150], 130);

    // A steady trace is left alone pass after pass; moved by Y.POS in RUN it is drawn anew.
    for (int i = 0; i < 5; ++i) core_run_pass();
    for (int i = 0; i < 10; ++i) {
        core_push_key(KEY_PLUS);
        core_run_pass();
    }
    core_run_pass();
    EXPECT_EQ(*std::min_element(trace_shown.begin(), trace_shown.end()), 140);
    EXPECT_EQ(*std::max_element(trace_shown.begin(), trace_shown.end()), 140);
    EXPECT_TRUE(trace_drawn_at(150, 140));
    EXPECT_FALSE(trace_drawn_at(150, 130));
}

}  // namespace

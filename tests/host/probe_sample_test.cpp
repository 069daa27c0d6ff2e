// The capture's stepping loops against the plain sample-by-sample capture, and the noise's
// statistics.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "acquisition/samples.h"
#include "acquisition/signal.h"
#include "host/common/seam/probe.h"

namespace {

ProbeSignal generated(ProbeKind kind, double freq, double vpp, double offset, double phase,
                      double duty, double noise) {
    ProbeSignal p;
    p.kind = kind;
    p.freq = freq;
    p.vpp = vpp;
    p.offset = offset;
    p.phase = phase;
    p.duty = duty;
    p.noise = noise;
    p.seed = 3;
    return p;
}

ProbeSignal recording(std::vector<float> volts, double interval, double noise = 0) {
    ProbeSignal p;
    p.kind = PROBE_RECORDING;
    p.recording.format = "csv";
    p.recording.volts = std::move(volts);
    p.recording.interval = interval;
    p.noise = noise;
    return p;
}

// The same recording looped after `loop` samples' time (a fraction allowed), or held at its
// last value.
ProbeSignal looped(ProbeSignal p, double loop, bool hold_last = false) {
    p.recording.loop = loop;
    p.recording.hold_last = hold_last;
    return p;
}

// A 1 kHz square as an instrument exports it, 100 values a period at 10 us.
std::vector<float> square_export() {
    std::vector<float> v(400);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = i % 100 < 50 ? 1.0f : -1.0f;
    return v;
}

// 440 Hz at 48 kHz for 0.1 s (or `values` samples), as a sound card records it.
std::vector<float> tone(std::size_t values = 4800) {
    std::vector<float> v(values);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
    }
    return v;
}

struct Case {
    const char* name;
    ProbeSignal probe;
};

// Puts the lanes back to the widest when a test ends.
struct LanesAsked {
    LanesAsked() = default;
    LanesAsked(const LanesAsked&) = delete;
    LanesAsked& operator=(const LanesAsked&) = delete;
    ~LanesAsked() { probe_lanes(0); }
};

// The stepped capture of c at t0 against the plain one, code for code.
::testing::AssertionResult same_as_plain(const Case& c, std::int64_t t0, std::uint16_t vdiv,
                                         std::uint16_t tdiv, std::uint16_t y_pos, int lanes) {
    std::array<std::uint16_t, SAMPLE_COUNT> fast{};
    std::array<std::uint16_t, SAMPLE_COUNT> plain{};
    probe_sample(c.probe, t0, vdiv, tdiv, y_pos, fast);
    probe_sample_plain(c.probe, t0, vdiv, tdiv, y_pos, plain);
    if (fast == plain) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (fast[i] == plain[i]) ++i;
    return ::testing::AssertionFailure()
           << c.name << ", vdiv " << vdiv << ", y_pos " << y_pos << ", tdiv " << tdiv << ", t0 "
           << t0 << ", lanes " << lanes << ": sample " << i << " is " << fast[i] << ", not "
           << plain[i];
}

// Every kind at sensitive, clipping and coarse ranges, at every time base, at the instants a
// session's captures start and far into one. The sine at 0.5 V/div with Y.POS 130 puts 0 V
// exactly on a code step, and its zero crossings fall on samples: the rotor's own rounding
// decides those codes, as the rounding of the position does for a recording that crosses
// 0 V on its values. The recordings loop whole, at whole periods (a fraction of a sample
// too, so the loop jumps back from between two values) or play once and hold: short ones
// whose loop comes round many times within a capture and a second's tone whose loop never
// does at the fast time bases; the starts just before 3 ms and 4 ms catch the square's
// 3-period loop and its end within a capture.
TEST(ProbeSample, SteppingLoopsGiveThePlainCaptureCodeForCode) {
    const std::vector<Case> cases = {
        {"sine", generated(PROBE_SINE, 1000, 2, 0, 0, 50, 0)},
        {"sine 1.1 kHz offset", generated(PROBE_SINE, 1100, 3, 0.4, 30, 50, 0)},
        {"sine 1234.5 Hz", generated(PROBE_SINE, 1234.5, 2, 0, 0, 50, 0)},
        {"sine 1 MHz", generated(PROBE_SINE, 1e6, 1, 0, 0, 50, 0)},
        {"sine noisy", generated(PROBE_SINE, 1100, 2, 0, 0, 50, 0.05)},
        {"square", generated(PROBE_SQUARE, 1000, 2, 0, 0, 50, 0)},
        {"square 25 % 90 deg", generated(PROBE_SQUARE, 1000, 2, 0.3, 90, 25, 0)},
        {"square 777 Hz noisy", generated(PROBE_SQUARE, 777, 2, 0, 0, 50, 0.1)},
        {"pulse", generated(PROBE_PULSE, 1000, 2, 0, 0, 10, 0)},
        {"pulse 3.3 kHz", generated(PROBE_PULSE, 3300, 1, 0, 0, 10, 0)},
        {"triangle", generated(PROBE_TRIANGLE, 1000, 2, 0, 0, 50, 0)},
        {"triangle 987 Hz", generated(PROBE_TRIANGLE, 987, 4, -1, 10, 50, 0)},
        {"triangle noisy", generated(PROBE_TRIANGLE, 1000, 2, 0, 0, 50, 0.02)},
        {"sawtooth", generated(PROBE_SAWTOOTH, 1000, 2, 0, 0, 50, 0)},
        {"sawtooth 50 kHz", generated(PROBE_SAWTOOTH, 5e4, 2, 0, 0, 50, 0)},
        {"dc", generated(PROBE_DC, 1000, 2, 0.7, 0, 50, 0)},
        {"dc noisy", generated(PROBE_DC, 1000, 2, 0.7, 0, 50, 0.01)},
        {"noise", generated(PROBE_NOISE, 1000, 2, 0, 0, 50, 0.2)},
        {"csv square", recording(square_export(), 1e-5)},
        {"csv square noisy", recording(square_export(), 1e-5, 0.05)},
        {"wav tone", recording(tone(), 1 / 48000.0)},
        {"four values", recording({0.0f, 1.0f, 2.0f, 3.0f}, 1e-3)},
        {"csv crossing 0 V on its values", recording({0.0f, 1.0f, 0.0f, -1.0f}, 1e-5)},
        {"csv square, 3 periods", looped(recording(square_export(), 1e-5), 300)},
        {"csv square, 2.995 periods", looped(recording(square_export(), 1e-5), 299.5)},
        {"csv square, 2.995 periods noisy", looped(recording(square_export(), 1e-5, 0.05), 299.5)},
        {"csv square held", looped(recording(square_export(), 1e-5), 0, true)},
        {"csv square held noisy", looped(recording(square_export(), 1e-5, 0.05), 0, true)},
        {"wav tone, 43 periods", looped(recording(tone(), 1 / 48000.0), 43 * 48000 / 440.0)},
        {"wav tone held", looped(recording(tone(), 1 / 48000.0), 0, true)},
        {"wav second, 439 periods",
         looped(recording(tone(48000), 1 / 48000.0), 439 * 48000 / 440.0)},
        {"wav second held", looped(recording(tone(48000), 1 / 48000.0), 0, true)},
        {"four values held", looped(recording({0.0f, 1.0f, 2.0f, 3.0f}, 1e-3), 0, true)},
        {"csv crossing 0 V, 2.5 values",
         looped(recording({0.0f, 1.0f, 0.0f, -1.0f}, 1e-5), 2.5)},
    };
    struct Setting {
        std::uint16_t vdiv;
        std::uint16_t y_pos;
    };
    const std::vector<Setting> settings = {{0, 110}, {4, 110}, {8, 130}, {11, 60}};
    const std::vector<std::int64_t> starts = {0,           2'999'000,     3'990'000,
                                              1'000'000'000, 1'082'920'000, 7'654'321'987'654,
                                              7'654'321'990'000};
    // Again in the narrower lanes, which a processor with the wider ones skips.
    const LanesAsked reset;
    for (const int lanes : {0, 4}) {
        probe_lanes(lanes);
        for (const Case& c : cases) {
            for (const Setting& s : settings) {
                for (std::uint16_t tdiv = 0; tdiv < ns_per_column.size(); ++tdiv) {
                    for (const std::int64_t t0 : starts) {
                        ASSERT_TRUE(same_as_plain(c, t0, s.vdiv, tdiv, s.y_pos, lanes));
                    }
                }
            }
        }
    }
}

// A second's tone at thousands of instants, in both lanes: a few of each capture's levels lie
// near enough a code step for the floats to leave them in doubt, and their codes must still
// be those of the plain capture. A tone on a DC level with the offset taken away, too, whose
// values are large beside their swing.
TEST(ProbeSample, RecordingCodesAtManyInstantsAreThePlainOnes) {
    std::vector<float> raised = tone(48000);
    for (float& v : raised) v += 3.0f;
    ProbeSignal lifted = recording(raised, 1 / 48000.0);
    lifted.offset = -3.1;
    const std::vector<Case> cases = {
        {"wav second, 439 periods",
         looped(recording(tone(48000), 1 / 48000.0), 439 * 48000 / 440.0)},
        {"wav second whole", recording(tone(48000), 1 / 48000.0)},
        {"wav second on 3 V, offset -3.1 V", lifted},
    };
    const LanesAsked reset;
    for (const int lanes : {0, 4}) {
        probe_lanes(lanes);
        for (const Case& c : cases) {
            for (const std::uint16_t tdiv : {7, 8, 9}) {
                std::int64_t t0 = 1'234'567;
                for (int k = 0; k < 300; ++k, t0 += 86'379'001) {
                    ASSERT_TRUE(same_as_plain(c, t0, 4, tdiv, 110, lanes));
                }
            }
        }
    }
}

// Noise too faint to move a level by more than a few roundings, on levels that lie exactly on
// code steps (0 V and 0.203125 V at 0.5 V/div with Y.POS 130): each code is then decided by
// how the noise's sum and the level are rounded, which must be as probe_volts and the plain
// capture round them, whichever loop takes the kind. The fainter noise stays within a
// rounding of the level, the stronger one crosses several.
TEST(ProbeSample, FaintNoiseOnCodeStepsIsRoundedAsThePlainCapture) {
    const double step_volts = 0.203125;
    std::vector<Case> cases;
    for (const double noise : {1e-16, 1e-13}) {
        cases.push_back({"dc", generated(PROBE_DC, 1000, 2, 0, 0, 50, noise)});
        cases.push_back({"dc on a step", generated(PROBE_DC, 1000, 2, step_volts, 0, 50, noise)});
        cases.push_back({"square", generated(PROBE_SQUARE, 1000, 2 * step_volts, 0, 0, 50, noise)});
        cases.push_back(
            {"square 777 Hz", generated(PROBE_SQUARE, 777, 2 * step_volts, 0, 0, 50, noise)});
        cases.push_back(
            {"triangle", generated(PROBE_TRIANGLE, 1000, 2 * step_volts, 0, 0, 50, noise)});
        cases.push_back(
            {"sawtooth 987 Hz", generated(PROBE_SAWTOOTH, 987, 2 * step_volts, 0, 0, 50, noise)});
        cases.push_back(
            {"sine 1.1 kHz", generated(PROBE_SINE, 1100, 2 * step_volts, 0, 0, 50, noise)});
        cases.push_back({"csv square", recording(square_export(), 1e-5, noise)});
    }
    const LanesAsked reset;
    for (const int lanes : {0, 4}) {
        probe_lanes(lanes);
        for (const Case& c : cases) {
            for (std::uint16_t tdiv = 0; tdiv < ns_per_column.size(); ++tdiv) {
                for (const std::int64_t t0 : {0ll, 1'000'000'000ll, 7'654'321'987'654ll}) {
                    ASSERT_TRUE(same_as_plain(c, t0, 8, tdiv, 130, lanes));
                }
            }
        }
    }
}

// A memory of any length, odd ones too, is filled to its last sample.
TEST(ProbeSample, ShortAndOddMemoriesAreFilledToTheEnd) {
    const ProbeSignal sine = generated(PROBE_SINE, 1000, 2, 0, 0, 50, 0.05);
    const ProbeSignal square = generated(PROBE_SQUARE, 1000, 2, 0, 0, 50, 0);
    const ProbeSignal noise = generated(PROBE_NOISE, 1000, 2, 0, 0, 50, 0.2);
    for (const ProbeSignal& p : {sine, square, noise}) {
        for (const std::size_t n : {1, 2, 63, 65, 301}) {
            std::vector<std::uint16_t> fast(n, 0xFFFF), plain(n, 0xFFFF);
            probe_sample(p, 1'000'000'000, 4, 8, 110, fast);
            probe_sample_plain(p, 1'000'000'000, 4, 8, 110, plain);
            EXPECT_EQ(fast, plain) << probe_kind_name(p) << " n " << n;
        }
    }
}

// The noise at the instants of a capture at a fast, a middle and a slow time base: mean 0,
// rms 1, the normal law's share within 1, 2 and 3 rms, no correlation between neighbours
// (up to three samples apart) nor between two seeds. Bounds are 5 standard errors.
// A code on either rail anywhere in the memory, the last codes past a whole vector included,
// is over range; the codes next to the rails are not. In both lane widths.
TEST(ProbeSample, ACodeOnEitherRailAnywhereIsOverRange) {
    struct Case {
        std::size_t at;
        std::uint16_t code;
        bool on_rail;
    };
    const Case cases[] = {
        {0, 0, true},
        {0, SIGNAL_VALUE_MAX, true},
        {4095, 0, true},
        {4095, SIGNAL_VALUE_MAX, true},
        {4089, 0, true},
        {2048, 1, false},
        {2048, SIGNAL_VALUE_MAX - 1, false},
    };
    const LanesAsked reset;
    for (const int lanes : {0, 4}) {
        probe_lanes(lanes);
        for (const std::size_t size : {std::size_t{4096}, std::size_t{4090}}) {
            std::vector<std::uint16_t> memory(size, 2000);
            EXPECT_FALSE(codes_on_rail(memory)) << "lanes " << lanes;
            for (const Case& c : cases) {
                if (c.at >= size) continue;
                SCOPED_TRACE(testing::Message() << "lanes " << lanes << ", " << size
                                                << " codes, code " << c.code << " at " << c.at);
                memory.assign(size, 2000);
                memory[c.at] = c.code;
                EXPECT_EQ(codes_on_rail(memory), c.on_rail);
            }
        }
    }
}

TEST(ProbeNoise, IsNormalAndUncorrelatedAtEveryTimeBase) {
    const int n = 200'000;
    const double se = 1 / std::sqrt(static_cast<double>(n));
    ProbeSignal a;
    a.kind = PROBE_NOISE;
    a.noise = 1;
    a.seed = 1;
    ProbeSignal b = a;
    b.seed = 2;
    for (const std::int64_t step : {40, 20'000, 400'000'000}) {
        SCOPED_TRACE("step " + std::to_string(step) + " ns");
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            x[i] = probe_volts(a, 1'000'000'000 + i * step);
            y[i] = probe_volts(b, 1'000'000'000 + i * step);
        }
        double sum = 0, squares = 0, fourth = 0, cross = 0;
        std::array<double, 3> within{};
        std::array<double, 3> lagged{};
        for (int i = 0; i < n; ++i) {
            sum += x[i];
            squares += x[i] * x[i];
            fourth += x[i] * x[i] * x[i] * x[i];
            cross += x[i] * y[i];
            for (int k = 0; k < 3; ++k) within[k] += std::fabs(x[i]) < k + 1 ? 1 : 0;
            for (int lag = 1; lag <= 3; ++lag) {
                if (i >= lag) lagged[lag - 1] += x[i] * x[i - lag];
            }
        }
        EXPECT_NEAR(sum / n, 0, 5 * se);
        EXPECT_NEAR(squares / n, 1, 5 * se * std::sqrt(2.0));
        EXPECT_NEAR(fourth / n, 3, 5 * se * std::sqrt(96.0));  // kurtosis of the normal law
        const std::array<double, 3> normal_share = {0.682689, 0.954500, 0.997300};
        for (int k = 0; k < 3; ++k) {
            const double share = normal_share[k];
            EXPECT_NEAR(within[k] / n, share, 5 * se * std::sqrt(share * (1 - share))) << k + 1;
        }
        for (int lag = 0; lag < 3; ++lag) EXPECT_NEAR(lagged[lag] / n, 0, 5 * se) << lag + 1;
        EXPECT_NEAR(cross / n, 0, 5 * se);
    }
}

}  // namespace

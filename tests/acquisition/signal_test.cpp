/*
 * Checks the signal generator by filling a whole sample memory from a source description and
 * comparing the result with literals, with an independent formula or with bounds. Small builders
 * make the sources and filled runs signal_fill on each one, so most tests share no state; the
 * power-on test alone works on the global signal_source. Between them the tests cover rounding,
 * period, phase, reproducible noise and the clamping of bad fields.
 */
#include "acquisition/signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "support/test_host.h"

namespace {

using Samples = std::array<std::uint16_t, SAMPLE_COUNT>;

Samples filled(const SignalSource& src) {
    Samples out{};
    out.fill(0xDEAD);  // a sample the generator forgets shows up as out of range
    signal_fill(src, out);
    return out;
}

// Arguments are stored unchecked, so the clamping test can pass a zero period or a min above max.
// Fields not named here, such as duty, keep the defaults of SignalSource.
SignalSource wave(std::uint8_t kind, std::uint16_t period, std::uint16_t min, std::uint16_t max,
                  std::uint16_t phase = 0) {
    SignalSource s{};
    s.kind = kind;
    s.period = period;
    s.min = min;
    s.max = max;
    s.phase = phase;
    return s;
}

// The levels are fixed at 500 and 3500, and duty is the percentage of the period spent high, which
// comes first.
SignalSource square(std::uint16_t period, std::uint8_t duty, std::uint16_t phase = 0) {
    SignalSource s = wave(SIGNAL_SQUARE, period, 500, 3500, phase);
    s.duty = duty;
    return s;
}

SignalSource dc(std::uint16_t level) {
    SignalSource s{};
    s.kind = SIGNAL_DC;
    s.level = level;
    return s;
}

// The list must fit the table, since its length is not checked here. An empty list leaves count at
// 0, a case the clamping test uses.
SignalSource table(std::initializer_list<std::uint16_t> values, std::uint16_t phase = 0) {
    SignalSource s{};
    s.kind = SIGNAL_TABLE;
    s.phase = phase;
    for (const std::uint16_t v : values) s.table[s.count++] = v;
    return s;
}

SignalSource noise(std::uint32_t seed, std::uint16_t min, std::uint16_t max,
                   std::uint16_t phase = 0) {
    SignalSource s = wave(SIGNAL_NOISE, 120, min, max, phase);
    s.seed = seed;
    return s;
}

class SignalTest : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_all();
        signal_reset();
    }
};

TEST_F(SignalTest, PowerOnSourceIsTheBuiltInTriangleForEverySample) {
    // Spoil the global source first, so that the triangle below can only come from signal_reset.
    signal_source.kind = SIGNAL_NOISE;
    signal_source.period = 7;
    signal_source.count = 3;
    signal_reset();
    const Samples s = filled(signal_source);
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        // The triangle is worked out separately from the generator: p = 60 gives t = 60 and 3140,
        // p = 119 gives t = 1 and 780.
        const int p = i % 120;
        const int t = p <= 60 ? p : 120 - p;
        ASSERT_EQ(s[i], 740 + 40 * t) << "sample " << i;
    }
    EXPECT_EQ(std::accumulate(s.begin(), s.end(), 0), 7931840);
    EXPECT_EQ(s[4095], 1340);
}

struct KindCase {
    const char* what;
    SignalSource src;
    std::vector<std::pair<int, int>> samples;  // index, expected value
};

TEST_F(SignalTest, EachKindAtChosenIndices) {
    // Values round to nearest: the period 7 triangle climbs 700 / 3 per sample, giving 233 and
    // 467. The sine at index 10 of 80 is at 45 degrees, 2000 + 1500 * 0.7071 = 3061. A 25% square
    // of period 10 has 2.5 high samples, rounded to 3, so index 2 is high and 3 low. A sawtooth
    // divides by period - 1, here 100 / 4 = 25, so that its last sample is exactly max.
    const std::vector<KindCase> cases = {
        // odd period: up over 3 samples, down over 4, reaching max exactly once
        {"triangle 7",
         wave(SIGNAL_TRIANGLE, 7, 0, 700),
         {{0, 0}, {1, 233}, {2, 467}, {3, 700}, {4, 525}, {5, 350}, {6, 175}, {7, 0}}},
        {"triangle 2", wave(SIGNAL_TRIANGLE, 2, 100, 200), {{0, 100}, {1, 200}, {4095, 200}}},
        {"triangle phase",
         wave(SIGNAL_TRIANGLE, 120, 740, 3140, 30),
         {{0, 1940}, {30, 3140}, {90, 740}}},
        {"sine 80",
         wave(SIGNAL_SINE, 80, 500, 3500),
         {{0, 2000}, {10, 3061}, {20, 3500}, {40, 2000}, {60, 500}, {70, 939}, {80, 2000}}},
        {"sine phase", wave(SIGNAL_SINE, 80, 500, 3500, 20), {{0, 3500}, {20, 2000}}},
        {"sine phase past a period", wave(SIGNAL_SINE, 80, 500, 3500, 100), {{0, 3500}}},
        {"square 50%",
         square(200, 50),
         {{0, 3500}, {99, 3500}, {100, 500}, {199, 500}, {200, 3500}}},
        {"square 25% rounds half up", square(10, 25), {{2, 3500}, {3, 500}}},
        {"square 1% keeps one high sample", square(10, 1), {{0, 3500}, {1, 500}}},
        {"square 99% keeps one low sample", square(10, 99), {{8, 3500}, {9, 500}}},
        {"square phase", square(200, 50, 100), {{0, 500}, {100, 3500}}},
        {"sawtooth 5",
         wave(SIGNAL_SAWTOOTH, 5, 0, 100),
         {{0, 0}, {1, 25}, {2, 50}, {3, 75}, {4, 100}, {5, 0}}},
        {"sawtooth 4096",
         wave(SIGNAL_SAWTOOTH, 4096, 0, 4095),
         {{0, 0}, {2048, 2048}, {4095, 4095}}},
        {"sawtooth phase", wave(SIGNAL_SAWTOOTH, 5, 0, 100, 3), {{0, 75}, {1, 100}, {2, 0}}},
        {"dc", dc(1234), {{0, 1234}, {2000, 1234}, {4095, 1234}}},
        {"table repeats",
         table({10, 20, 30}),
         {{0, 10}, {1, 20}, {2, 30}, {3, 10}, {4094, 30}, {4095, 10}}},
        {"table phase", table({10, 20, 30}, 1), {{0, 20}, {2, 10}}},
        {"table of one", table({4095}), {{0, 4095}, {4095, 4095}}},
    };
    for (const KindCase& c : cases) {
        const Samples s = filled(c.src);
        for (const auto& [index, value] : c.samples) {
            EXPECT_EQ(s[index], value) << c.what << " at " << index;
        }
    }
}

// Every periodic kind stays in min..max, repeats with its period and reaches both ends.
TEST_F(SignalTest, PeriodicKindsRepeatAndReachBothEnds) {
    for (const std::uint8_t kind : {SIGNAL_TRIANGLE, SIGNAL_SINE, SIGNAL_SQUARE, SIGNAL_SAWTOOTH}) {
        for (const std::uint16_t period : {2, 3, 4, 7, 8, 120, 999, 2048, 4096}) {
            // a sine only lands on its peaks when a quarter period is a whole sample
            if (kind == SIGNAL_SINE && period % 4 != 0) continue;
            const Samples s = filled(wave(kind, period, 300, 3900));
            const std::string what =
                "kind " + std::to_string(kind) + " period " + std::to_string(period);
            EXPECT_EQ(*std::min_element(s.begin(), s.end()), 300) << what;
            EXPECT_EQ(*std::max_element(s.begin(), s.end()), 3900) << what;
            // Starting one period in keeps i - period inside the array. At period 4096 the loop
            // has nothing to compare and only the two ends are checked.
            for (int i = period; i < SAMPLE_COUNT; ++i) {
                ASSERT_EQ(s[i], s[i - period]) << what << " at " << i;
            }
        }
    }
}

TEST_F(SignalTest, SineIsWithinHalfACountOfTheTrueSine) {
    for (const std::uint16_t period : {3, 7, 80, 120, 1000, 4093, 4096}) {
        for (const std::uint16_t phase : {0, 1, 17}) {
            const Samples s = filled(wave(SIGNAL_SINE, period, 0, 4095, phase));
            for (int i = 0; i < SAMPLE_COUNT; ++i) {
                // Wrapping before scaling keeps the angle within one turn, also where the phase
                // exceeds the period: phase 17 at period 3 starts at position 2.
                const double angle = 2.0 * std::numbers::pi * ((i + phase) % period) / period;
                const double exact = 4095.0 * (1.0 + std::sin(angle)) / 2.0;
                // Rounding to nearest is off by at most half a count; the extra 1e-6 absorbs
                // floating-point error in the reference value.
                ASSERT_LE(std::abs(s[i] - exact), 0.5 + 1e-6)
                    << "period " << period << " phase " << phase << " at " << i;
            }
        }
    }
}

TEST_F(SignalTest, NoiseIsReproducibleUniformAndShiftedByPhase) {
    const Samples a = filled(noise(7, 1000, 3000));
    EXPECT_EQ(filled(noise(7, 1000, 3000)), a);
    EXPECT_NE(filled(noise(8, 1000, 3000)), a);

    // the same samples on every machine and in every build: screenshots depend on them
    const std::array<int, 4> first = {a[0], a[1], a[2], a[3]};
    EXPECT_EQ(first, (std::array<int, 4>{1661, 2616, 2005, 1511}));

    std::array<int, 4> bins{};
    for (const std::uint16_t v : a) {
        // This has to come before the binning: a value far enough below 1000 would give a negative
        // index.
        ASSERT_GE(v, 1000);
        ASSERT_LE(v, 3000);
        // 1000..3000 holds 2001 values, so 1500 falls in bin 0 (2000 / 2001), 1501 in bin 1 and
        // 3000 in bin 3 (8000 / 2001).
        ++bins[std::min((v - 1000) * 4 / 2001, 3)];
    }
    for (const int n : bins) {  // 1024 expected per bin, a standard deviation of about 28
        // The margin of 150 is over five standard deviations, and the fixed seed makes the outcome
        // the same on every run.
        EXPECT_GT(n, 1024 - 150);
        EXPECT_LT(n, 1024 + 150);
    }

    const Samples shifted = filled(noise(7, 1000, 3000, 5));
    // Phase 5 skips the first five values of the sequence. The last five shifted samples have no
    // counterpart in a and are not compared.
    for (int i = 0; i + 5 < SAMPLE_COUNT; ++i) ASSERT_EQ(shifted[i], a[i + 5]) << i;

    const Samples flat = filled(noise(7, 2222, 2222));
    EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [](int v) { return v == 2222; }));
}

// Fields nobody validated must not divide by zero, read past the table or leave 0..4095.
TEST_F(SignalTest, OutOfRangeFieldsAreClamped) {
    struct ClampCase {
        const char* what;
        SignalSource src;
        int lo;
        int hi;
    };
    // Two entries are filled but 60000 claimed. The unused entries are zero, hence the lower bound
    // of 0 in its case.
    SignalSource long_table = table({5, 6});
    long_table.count = 60000;
    SignalSource unknown{};
    unknown.kind = 99;
    SignalSource wide_square = square(0, 0);
    wide_square.max = 9000;
    // Bounds that coincide demand a constant signal: with min 3000 above max 1000, every sample
    // must be 1000. The unknown kind must write zeros and not just return, as the fill value
    // 0xDEAD left by filled lies above each upper bound.
    const std::vector<ClampCase> cases = {
        {"period 0", wave(SIGNAL_TRIANGLE, 0, 0, 4095), 0, 4095},
        {"period 1 sawtooth", wave(SIGNAL_SAWTOOTH, 1, 10, 20), 10, 20},
        {"period past the buffer", wave(SIGNAL_SINE, 65535, 0, 4095), 0, 4095},
        {"min above max", wave(SIGNAL_TRIANGLE, 120, 3000, 1000), 1000, 1000},
        {"max above 4095", wave(SIGNAL_SAWTOOTH, 10, 0, 60000), 0, 4095},
        {"dc above 4095", dc(5000), 4095, 4095},
        {"square duty 0 period 0", wide_square, 500, 4095},
        {"table count past the table", long_table, 0, 6},
        {"table with no values", table({}), 0, 0},
        {"unknown kind", unknown, 0, 0},
    };
    for (const ClampCase& c : cases) {
        const Samples s = filled(c.src);
        EXPECT_GE(*std::min_element(s.begin(), s.end()), c.lo) << c.what;
        EXPECT_LE(*std::max_element(s.begin(), s.end()), c.hi) << c.what;
    }
    // period 0 and 1 behave as the shortest period, 2
    EXPECT_EQ(filled(wave(SIGNAL_TRIANGLE, 0, 0, 4095)), filled(wave(SIGNAL_TRIANGLE, 2, 0, 4095)));
}

}  // namespace

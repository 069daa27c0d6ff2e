/*
 * Checks the built-in test signal in the sample memory, the conversion between sample values and
 * rows in both directions, and the reset. Each test starts from the fixture's fresh state with the
 * triangle already loaded, so sample_buffer can be read at once. Expected values are literals
 * rather than recomputed, so a changed gain or rounding rule fails a named case.
 */
#include "acquisition/samples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "acquisition/acq_fixture.h"

namespace {

using SamplesTest = AcqTest;

TEST_F(SamplesTest, TestSignalIsATriangleOfPeriod120FromItsMinimum) {
    struct Point {
        int index;
        std::uint16_t value;
    };
    constexpr Point points[] = {{0, 740},    {1, 780},    {30, 1940},  {59, 3100},
                                {60, 3140},  {61, 3100},  {119, 780},  {120, 740},
                                {4079, 780}, {4080, 740}, {4095, 1340}};
    for (const Point& p : points) {
        EXPECT_EQ(sample_buffer.s[p.index], p.value) << "sample " << p.index;
    }
    const std::uint32_t sum =
        std::accumulate(sample_buffer.s.begin(), sample_buffer.s.end(), std::uint32_t{0});
    // 34 whole periods average 1940 and give 4080 * 1940 = 7915200; the last 16 samples, 740 up to
    // 1340, add 16640.
    EXPECT_EQ(sum, 7931840u);
    EXPECT_EQ(sum >> 12, 1936u);
}

// Raw rows of the signal's minimum, midpoint and maximum in each range: a wrong gain or
// shift in any row of the tables shows here.
TEST_F(SamplesTest, RawRowsOfTheTestSignalInEveryRange) {
    struct Case {
        std::uint16_t vdiv;
        std::int32_t at_740, at_1940, at_3140;
    };
    // Rows are truncated, not rounded: at vdiv 4 the gain is 1014 / 16384, so 740 comes to 45.8
    // and row 45.
    constexpr Case cases[] = {
        {0, 851, 2231, 3612}, {1, 340, 892, 1444}, {2, 170, 446, 722}, {3, 85, 223, 361},
        {4, 45, 120, 194},    {5, 43, 112, 182},   {6, 44, 116, 188},  {7, 47, 125, 202},
        {8, 46, 123, 199},    {9, 45, 119, 193},   {10, 48, 126, 204}, {11, 47, 124, 202},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_raw_row(740, c.vdiv), c.at_740) << "vdiv " << c.vdiv;
        EXPECT_EQ(to_raw_row(1940, c.vdiv), c.at_1940) << "vdiv " << c.vdiv;
        EXPECT_EQ(to_raw_row(3140, c.vdiv), c.at_3140) << "vdiv " << c.vdiv;
    }
}

TEST_F(SamplesTest, RawRowOfTheLargestSampleStaysPositive) {
    // 65535 * 1178 is just over 2^26: no sign or width trouble in the product.
    EXPECT_EQ(to_raw_row(65535, 0), 75390);
    EXPECT_EQ(to_raw_row(0, 0), 0);
}

TEST_F(SamplesTest, SampleLevelTruncatesTowardZero) {
    struct Case {
        std::int32_t row;
        std::uint16_t vdiv;
        std::int32_t level;
    };
    // The inverse at vdiv 4 is row * 16384 / 1014: row 88 comes to 1421.9 and level 1421.
    constexpr Case cases[] = {
        {110, 4, 1777},
        {72, 4, 1163},
        {88, 4, 1421},
        {0, 4, 0},
        // -16384 / 1014 is -16.2: truncation gives -16 where a shift would give -17.
        {-1, 4, -16},
        {219, 0, 190},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_sample_level(c.row, c.vdiv), c.level) << "row " << c.row;
    }
}

TEST_F(SamplesTest, ResetClearsSamplesAndAcquisitionState) {
    // None of these values is what the reset must leave, so a field it skips is caught.
    acq = {ACQ_SCALED, 258, 300, 7, 1};
    samples_reset();
    for (std::uint16_t s : sample_buffer.s) ASSERT_EQ(s, 0);
    EXPECT_EQ(acq.acq_state, ACQ_IDLE);
    EXPECT_EQ(acq.trig_pos, 0);
    EXPECT_EQ(acq.scan_count, 0);
    EXPECT_EQ(acq.page, 0);
    EXPECT_EQ(acq.sweep_done, 0);
}

}  // namespace

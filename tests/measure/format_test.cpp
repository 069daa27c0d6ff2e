/*
 * Checks format_eng from both directions. Fixed tables go through one shared helper and pin the
 * exact text and unit group at the rounding and group boundaries, including those past 32 bits and
 * at the clamp. A sampled test then parses the text back into a number and checks it against the
 * input, so values outside the tables are covered too. That test also requires a negated value to
 * differ only in its sign character.
 */
#include "measure/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

struct FormatCase {
    std::int64_t value;
    const char* text;
    int unit_group;
};

void expect_formats(const FormatCase& c) {
    NumText out;
    // Both fields start at a value no case expects, so a format_eng that leaves either one
    // unwritten fails here instead of passing on a leftover.
    out.unit_group = 77;
    out.length = 77;
    format_eng(c.value, out);
    EXPECT_EQ(std::string(out.text), c.text) << "value " << c.value;
    EXPECT_EQ(out.unit_group, c.unit_group) << "value " << c.value;
    // The length is 5 for every case: one sign column and four characters, padded with spaces
    // where the number is shorter.
    EXPECT_EQ(out.length, 5) << "value " << c.value;
}

TEST(FormatEng, ThreeSignificantDigitsAcrossTheThirtyTwoBitRange) {
    const FormatCase cases[] = {
        {0, " 0.00", 0},
        {1, " 1   ", 0},
        {10, " 10  ", 0},
        {416, " 416 ", 0},
        {999, " 999 ", 0},
        {1000, " 1.00", 1},
        {1004, " 1.00", 1},
        {1005, " 1.01", 1},
        {2400, " 2.40", 1},
        {9994, " 9.99", 1},
        {9995, " 10.0", 1},  // the rounding carries into a new digit
        {57500, " 57.5", 1},
        {99949, " 99.9", 1},
        {99950, " 100 ", 1},
        {180000, " 180 ", 1},
        {999499, " 999 ", 1},
        {999500, " 1.00", 2},
        {2960000, " 2.96", 2},
        {2965000, " 2.97", 2},
        {12345678, " 12.3", 2},
        {123456789, " 123 ", 2},
        {999500000, " 1.00", 3},
        {1234567890, " 1.23", 3},
        {2147483647, " 2.15", 3},
        {-1, "-1   ", 0},
        {-999, "-999 ", 0},
        {-180000, "-180 ", 1},
        {-600000, "-600 ", 1},
        {-2960000, "-2.96", 2},
        {std::numeric_limits<std::int32_t>::min(), "-2.15", 3},
    };
    for (const FormatCase& c : cases) expect_formats(c);
}

TEST(FormatEng, WideValuesContinueTheShapesInTheTopGroup) {
    // The group stays at 3 from here on and the point moves right instead: 9,994,999,999 gives
    // 9.99, one more gives 10.0, and 99,950,000,000 drops the point.
    const FormatCase cases[] = {
        {2147483648LL, " 2.15", 3},   {3300000000LL, " 3.30", 3},   {4294967296LL, " 4.29", 3},
        {9994999999LL, " 9.99", 3},   {9995000000LL, " 10.0", 3},   {12345678901LL, " 12.3", 3},
        {48000000000LL, " 48.0", 3},  {99949999999LL, " 99.9", 3},  {99950000000LL, " 100 ", 3},
        {123456789012LL, " 123 ", 3}, {-16876000000LL, "-16.9", 3}, {-3300000000LL, "-3.30", 3},
    };
    for (const FormatCase& c : cases) expect_formats(c);
}

// Above 999,499,999,999 the value would round to a thirteenth digit that has no shape and no
// unit: it is held at 999 of the top group, with its sign.
TEST(FormatEng, HugeMagnitudesAreHeldAtNineHundredNinetyNine) {
    // The minimum of int64 has no positive counterpart, so a plain negation would overflow; its
    // neighbour min + 1 can be negated, and both must give the same text.
    const FormatCase cases[] = {
        {999498999999LL, " 999 ", 3},
        {999499999999LL, " 999 ", 3},  // the largest value that rounds to 999 by itself
        {999500000000LL, " 999 ", 3},  // would round to 1000: clamped
        {999999999999LL, " 999 ", 3},
        {1000000000000LL, " 999 ", 3},
        {-999499999999LL, "-999 ", 3},
        {-999500000000LL, "-999 ", 3},
        {std::numeric_limits<std::int64_t>::max(), " 999 ", 3},
        {std::numeric_limits<std::int64_t>::min(), "-999 ", 3},
        {std::numeric_limits<std::int64_t>::min() + 1, "-999 ", 3},
    };
    for (const FormatCase& c : cases) expect_formats(c);
}

// Reads a text back as (digits as an integer, decimals) and checks it against the magnitude:
// three significant digits from 100 up, rounded half up, the point where the group puts it.
TEST(FormatEng, TextReadsBackAsTheRoundedValueInEveryDecade) {
    // A fixed seed makes every run draw the same values, so a failure can be repeated.
    std::uint64_t lcg = 12345;
    for (int decade = 0; decade <= 11; ++decade) {
        std::int64_t lo = 1;
        for (int i = 0; i < decade; ++i) lo *= 10;
        for (int sample = 0; sample < 200; ++sample) {
            lcg = lcg * 6364136223846793005ULL + 1442695040888963407ULL;
            // The shift drops the low bits, which repeat with short periods in a generator modulo
            // 2^64. The result lies in lo to 10 * lo - 1, so it has exactly decade + 1 digits.
            const std::int64_t value = lo + static_cast<std::int64_t>((lcg >> 20) % (9 * lo));
            // Larger values are clamped, so their text no longer rounds to the input and the
            // bounds below would not hold.
            if (value > 999499999999LL) continue;
            NumText out;
            format_eng(value, out);
            const std::string text(out.text);
            ASSERT_EQ(text.size(), 5u);
            ASSERT_EQ(text[0], ' ');
            std::int64_t digits = 0;
            // Stays -1 until a point is seen, which keeps whole digits from being counted as
            // decimals.
            int decimals = -1;
            int significant = 0;
            for (std::size_t i = 1; i < text.size() && text[i] != ' '; ++i) {
                if (text[i] == '.') {
                    decimals = 0;
                    continue;
                }
                ASSERT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
                digits = digits * 10 + (text[i] - '0');
                ++significant;
                if (decimals >= 0) ++decimals;
            }
            if (decimals < 0) decimals = 0;
            // Weight of the last shown digit: 1000^group / 10^decimals.
            std::int64_t weight = 1;
            for (int g = 0; g < out.unit_group; ++g) weight *= 1000;
            // The division is exact: 57500 reads " 57.5" in group 1, so the weight is 1000 / 10 =
            // 100 and shown is 575 * 100 = 57500.
            for (int d = 0; d < decimals; ++d) weight /= 10;
            const std::int64_t shown = digits * weight;
            EXPECT_EQ(significant, decade < 2 ? decade + 1 : 3) << value << " -> " << text;
            // Half up means shown - weight / 2 <= value < shown + weight / 2: a shown 57500
            // accepts 57450 to 57549. With weight 1, the added 1 in the upper bound leaves only
            // the exact value.
            EXPECT_LE(shown - weight / 2, value) << value << " -> " << text;
            EXPECT_GT(shown + (weight + 1) / 2, value) << value << " -> " << text;
            NumText negative;
            format_eng(-value, negative);
            EXPECT_EQ(negative.text[0], '-');
            EXPECT_EQ(std::string(negative.text + 1), text.substr(1));
            EXPECT_EQ(negative.unit_group, out.unit_group);
        }
    }
}

}  // namespace

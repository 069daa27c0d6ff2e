// The probe's signal model, its ADC scaling, the engineering numbers, the CSV forms and how a
// recording loops, on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/samples.h"
#include "host/common/seam/probe.h"
#include "host/common/options/probe_option.h"
#include "host/common/files/recording_csv.h"
#include "host/common/files/recording_loop.h"
#include "host/common/text/si_number.h"
#include "host/runner_support.h"

namespace {

// A refused text is marked by NAN in the expected value and tested with isnan, since NAN compares
// unequal even to itself. Each case ends in one of two ways: an empty optional or a number.
TEST(SiNumber, EveryFormAndEveryRefusal) {
    struct Case {
        const char* text;
        double value;  // NAN: refused
    };
    // The suffix is case sensitive: 100m is 0.1 while 2.5M is 2,500,000. The C library's strtod
    // would take inf, nan and 0x10, so the reader has to turn these away itself. A suffix with no
    // number, two suffixes, a space before the suffix and a second sign are refused too.
    const std::vector<Case> cases = {
        {"1000", 1000}, {"1k", 1000}, {"2.5M", 2.5e6},    {"100m", 0.1}, {"1e3", 1000},
        {"0.25", 0.25}, {"-3", -3},   {"+2", 2},          {"10u", 1e-5}, {"5n", 5e-9},
        {"1p", 1e-12},  {"1G", 1e9},  {"2.5E-3", 2.5e-3}, {"", NAN},     {"k", NAN},
        {"1kk", NAN},   {"1x", NAN},  {"inf", NAN},       {"nan", NAN},  {"1e400", NAN},
        {"1 k", NAN},   {"--1", NAN}, {"0x10", NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = parse_si_number(c.text);
        if (std::isnan(c.value)) {
            EXPECT_FALSE(v.has_value());
        } else {
            // ASSERT rather than EXPECT, because reading through an empty optional on the next
            // line would be undefined.
            ASSERT_TRUE(v.has_value());
            // Compared to within four units in the last place: a number times its suffix may round
            // differently from the literal beside it.
            EXPECT_DOUBLE_EQ(*v, c.value);
        }
    }
}

// The numbers of a file, read without a stream, are exactly those the general reader gives
// (the compiler's own literals, correctly rounded, and the C library's reader over many made
// at random); anything one rounding cannot give is left to that reader.
TEST(SiNumber, ExactDecimalsAreTheCorrectlyRoundedValueOrNone) {
    struct Case {
        const char* text;
        char point;
        double value;  // NAN: left to the general reader
    };
    // The digits are taken as one whole number and scaled by one power of ten, so the result is
    // exact only while both fit a double. 4.940656458412465e-3 is 4940656458412465 / 10^18, below
    // 2^53 = 9007199254740992, and is read; one more digit takes it past. 1e22 is the last power
    // of ten a double holds exactly, so 1e23 is left out. Leading zeros count as digits: 19
    // characters pass and 20 do not, though their value is 1. A zero stays zero whatever its
    // exponent.
    const std::vector<Case> cases = {
        {"1.234567890123456e-03", '.', 1.234567890123456e-03},
        {"-6.000000e-03", '.', -6.000000e-03},
        {"2.000000E+05", '.', 2e5},
        {"0.1", '.', 0.1},
        {"+.5", '.', 0.5},
        {"1.", '.', 1.0},
        {"9007199254740992", '.', 9007199254740992.0},
        {"4.940656458412465e-3", '.', 4.940656458412465e-3},
        {"1e22", '.', 1e22},
        {"0000123456789012345e-3", '.', 123456789012.345},
        {"0e999", '.', 0.0},
        {"1,5E-3", ',', 1.5e-3},
        {"-0,125", ',', -0.125},
        {"9007199254740993", '.', NAN},      // past 2^53: two roundings
        {"4.9406564584124654e-3", '.', NAN},  // 17 digits past 2^53
        {"00000000000000000001", '.', NAN},  // 20 digits
        {"1e23", '.', NAN},
        {"1e-23", '.', NAN},
        {"1e99999", '.', NAN},
        {"1.5k", '.', NAN},
        {"1e", '.', NAN},
        {"1e+", '.', NAN},
        {"1,5", '.', NAN},
        {"1.5", ',', NAN},
        {".", '.', NAN},
        {"--1", '.', NAN},
        {"1.2.3", '.', NAN},
        {"", '.', NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The caller names the decimal point, and only that character counts as one: 1,5 is
        // refused with '.' and 1.5 is refused with ','.
        const std::optional<double> v = exact_decimal(c.text, c.point);
        if (std::isnan(c.value)) {
            EXPECT_FALSE(v.has_value());
        } else {
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*v, c.value);
        }
    }
    // -0.0 equals 0.0, so an ordinary comparison would miss a lost sign; signbit sees it.
    EXPECT_TRUE(std::signbit(*exact_decimal("-0")));
    EXPECT_TRUE(std::signbit(*exact_decimal("-0.0e5")));

    // A fixed seed gives the same 200,000 texts in every run, so a failure can be repeated.
    std::mt19937_64 random(7413);
    for (int n = 0; n < 200000; ++n) {
        std::string text = random() % 2 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 19);
        // The point may stand before any digit or nowhere. With three digits, 0 gives .ddd, 1
        // gives d.dd, and 3 is never reached by the loop below, which leaves ddd.
        const int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        // Exponents run from -30 to 30, past what one exact power of ten covers on both sides. The
        // cast comes before the subtraction because the generator's type is unsigned and would
        // wrap below zero.
        if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
        const std::optional<double> v = exact_decimal(text);
        // Leaving a text to the general reader is a right answer here; only the values it does
        // give are held to the reference.
        if (!v) continue;
        const double reference = std::strtod(text.c_str(), nullptr);
        // Equality without tolerance: a value one unit off in the last place is a failure.
        ASSERT_EQ(*v, reference) << text;
        ASSERT_EQ(std::signbit(*v), std::signbit(reference)) << text;
    }
}

// A number too large for a double is still a number: it is out of range, and says so.
TEST(SiNumber, TooLargeIsOutOfRangeNotNotANumber) {
    // The whole text is judged before its size: 1e999x is not a number, though its digits alone
    // would be out of range. 1e308G fits a double until the suffix takes it past about 1.8e308.
    // Too small is no error: 1e-999 still counts as a number.
    const struct {
        const char* text;
        SiRead read;
    } cases[] = {
        {"1e308", SI_NUMBER},        {"1e999", SI_OUT_OF_RANGE}, {"-1e999", SI_OUT_OF_RANGE},
        {"1e308G", SI_OUT_OF_RANGE}, {"1e-999", SI_NUMBER},      {"1e999x", SI_NOT_A_NUMBER},
        {"inf", SI_NOT_A_NUMBER},    {"1e", SI_NOT_A_NUMBER},
    };
    for (const auto& c : cases) {
        // No case has the value -1, so finding it afterwards shows that a refused text left the
        // output untouched.
        double v = -1;
        EXPECT_EQ(read_si_number(c.text, v), c.read) << c.text;
        if (c.read != SI_NUMBER) {
            EXPECT_EQ(v, -1) << c.text;
        }
    }
}

// Ranges are printed in whole digits where the ends are whole, never rounded to six digits.
TEST(ProbeOption, RangesAreCalledOutInFullDigits) {
    // The brackets carry meaning: [ ] includes the ends and ( ) leaves them out, so a frequency of
    // 0 is refused while a seed of 0 is allowed. 4294967295 is 2^32 - 1, which six significant
    // digits would turn into 4.29497e+09. Anything after the suffix, as in 1e999k3, makes the text
    // no number at all, and that is reported instead of the range.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"noise:seed=1e999", "probe parameter seed='1e999' is out of range [0, 4294967295]"},
        {"noise:seed=4294967296",
         "probe parameter seed='4294967296' is out of range [0, 4294967295]"},
        {"sine:freq=1e999", "probe parameter freq='1e999' is out of range (0, 1000000000)"},
        {"sine:freq=2G", "probe parameter freq='2G' is out of range (0, 1000000000)"},
        {"sine:offset=-1e308G", "probe parameter offset='-1e308G' is out of range [-10000, 10000]"},
        {"sine:freq=1e999k3", "probe parameter freq='1e999k3' is not a number"},
    };
    for (const auto& c : cases) {
        ProbeSignal p{};
        const auto error = parse_probe_option(c.text, p);
        ASSERT_TRUE(error.has_value()) << c.text;
        // rfind with position 0 can match only at the start, so the message must begin with this
        // text and may go on after it.
        EXPECT_EQ(error->rfind(c.error, 0), 0u) << *error;
    }
}

// The text has as few digits as still read back to the same double, which for 0.1 + 0.2 takes 17
// of them. Large and small values may come out with an exponent of at least two digits, as in
// 1e-09, and no suffix is ever written in these cases.
TEST(SiNumber, ShortestDecimalsReadBackExactly) {
    struct Case {
        double value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, "0"},
        {1000, "1000"},
        {0.0033, "0.0033"},
        {-0.6, "-0.6"},
        {2.5e6, "2500000"},
        {1e-9, "1e-09"},
        {1e21, "1e+21"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1082920000, "1082920000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortest_decimal(c.value), c.text);
        // The optional is compared with the double directly: an empty one equals no value, so a
        // refused text fails here as well as a wrong one.
        EXPECT_EQ(parse_si_number(shortest_decimal(c.value)), c.value) << c.text;
    }
}

// Every whole row the ADC can reach comes back as itself, at every range whose code step is
// finer than a row; beyond the ADC the codes stop at the rails.
TEST(VoltsToCode, InvertsTheRangeScalingExactlyAndClipsAtTheRails) {
    for (std::uint16_t vdiv = 1; vdiv < 12; ++vdiv) {
        SCOPED_TRACE("vdiv " + std::to_string(vdiv));
        // The table is in microvolts, the signal in volts. With 20,000 uV per row, for example,
        // row 160 lies 50 rows above ground at row 110, which is 1 V.
        const double uv = uv_per_row[vdiv] * 1e-6;
        // The row reached by the highest 12-bit code differs from range to range, so the end of
        // the loop is worked out through the same scaling.
        const int top = to_raw_row(4095, vdiv);
        for (int row = 0; row <= top; ++row) {
            const double volts = (row - 110) * uv;
            // The row goes to volts, to a code and back to a row. A rounding that is off by one
            // code near a row's edge would show up as a neighbouring row, and the first such row
            // ends the test.
            ASSERT_EQ(to_raw_row(volts_to_code(volts, vdiv, 110), vdiv), row) << "row " << row;
        }
        // A million volts lies far outside each range tested, so both calls have to stop at the
        // end codes, 0 and 4095.
        EXPECT_EQ(volts_to_code(1e6, vdiv, 110), 4095);
        EXPECT_EQ(volts_to_code(-1e6, vdiv, 110), 0);
        // Y.POS is ground: 0 V sits on the Y.POS row.
        EXPECT_EQ(to_raw_row(volts_to_code(0, vdiv, 150), vdiv), 150);
    }
}

TEST(ProbeVolts, WaveformsStartWhereTheirDefinitionSays) {
    // The amplitude is half of 2 Vpp, so levels run from 0.5 - 1 = -0.5 V to 0.5 + 1 = 1.5 V. The
    // sine starts at its middle and peaks a quarter period in. The square starts high and falls at
    // 25 % of 1,000,000 ns, which 249,000 and 251,000 straddle. The triangle climbs for half a
    // period, while the sawtooth climbs for a whole one and so is only at its middle by 500,000
    // ns.
    struct Case {
        ProbeKind kind;
        std::int64_t t_ns;
        double volts;
    };
    // 1 kHz, 2 Vpp, 0.5 V offset, 25 % duty: one period is 1,000,000 ns.
    const std::vector<Case> cases = {
        {PROBE_SINE, 0, 0.5},         {PROBE_SINE, 250'000, 1.5},
        {PROBE_SINE, 750'000, -0.5},  {PROBE_SQUARE, 0, 1.5},
        {PROBE_SQUARE, 249'000, 1.5}, {PROBE_SQUARE, 251'000, -0.5},
        {PROBE_TRIANGLE, 0, -0.5},    {PROBE_TRIANGLE, 500'000, 1.5},
        {PROBE_SAWTOOTH, 0, -0.5},    {PROBE_SAWTOOTH, 500'000, 0.5},
        {PROBE_DC, 123, 0.5},
    };
    for (const Case& c : cases) {
        // Frequency and peak-to-peak voltage are not set here: the table relies on the defaults of
        // ProbeSignal being 1 kHz and 2 Vpp.
        ProbeSignal p;
        p.kind = c.kind;
        p.offset = 0.5;
        p.duty = 25;
        SCOPED_TRACE(std::string(probe_kind_name(p)) + " at " + std::to_string(c.t_ns));
        EXPECT_NEAR(probe_volts(p, c.t_ns), c.volts, 1e-9);
    }
    // The phase is in degrees: 90 moves a sine a quarter period on, so with the default offset of
    // 0 it starts at its peak of 1 V.
    ProbeSignal shifted;
    shifted.phase = 90;
    EXPECT_NEAR(probe_volts(shifted, 0), 1.0, 1e-9);
}

TEST(ProbeVolts, NoiseHasItsRmsAndDependsOnlyOnSeedAndInstant) {
    ProbeSignal p;
    p.kind = PROBE_NOISE;
    p.noise = 0.3;
    p.seed = 5;
    double sum = 0;
    double squares = 0;
    // With 100,000 values the mean strays by about 0.3 / sqrt(100,000) = 0.001, so the tolerance
    // of 0.01 leaves a wide margin while still catching a wrong scale.
    const int n = 100'000;
    for (int i = 0; i < n; ++i) {
        // The product is computed in int: its largest value, 99,999 * 20,000 = 1,999,980,000, is
        // just under the limit of 2,147,483,647. More values or a longer step need a wider type.
        const double v = probe_volts(p, i * 20'000);
        sum += v;
        squares += v * v;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(std::sqrt(squares / n), 0.3, 0.01);
    // Asking twice for one instant gives one value, so no generator may move on between calls;
    // otherwise a reading would depend on how often the signal had been looked at.
    EXPECT_EQ(probe_volts(p, 777), probe_volts(p, 777));
    ProbeSignal other = p;
    other.seed = 6;
    EXPECT_NE(probe_volts(p, 777), probe_volts(other, 777));
}

TEST(ProbeVolts, ARecordingPlaysInTimeAndRepeats) {
    ProbeSignal p;
    p.kind = PROBE_RECORDING;
    // With loop and hold_last left at their defaults the recording repeats whole. Four values 1 ms
    // apart last 4 ms, because the way from the last value back to the first takes an interval
    // too. At 3.5 ms the signal is halfway from 3 to 0, which is 1.5, and 5 ms is the same place
    // as 1 ms.
    p.recording.volts = {0.0f, 1.0f, 2.0f, 3.0f};
    p.recording.interval = 1e-3;
    EXPECT_DOUBLE_EQ(probe_volts(p, 0), 0.0);
    EXPECT_DOUBLE_EQ(probe_volts(p, 1'500'000), 1.5);  // between two values
    EXPECT_DOUBLE_EQ(probe_volts(p, 3'500'000), 1.5);  // from the last back to the first
    EXPECT_DOUBLE_EQ(probe_volts(p, 5'000'000), 1.0);  // the second time round
}

TEST(ProbeVolts, AFastRecordingStaysWithinItsValuesOverALongRun) {
    // The fastest rate a WAV header holds: after a long run the position in the recording is
    // a large number of samples, of which only the remainder counts.
    ProbeSignal p;
    p.kind = PROBE_RECORDING;
    p.recording.volts = {0.0f, 1.0f, 2.0f};
    p.recording.interval = 1.0 / 4294967295.0;
    // The instants are one day, about 11.6 days and 365.25 days. The last is about 1.4e17 samples
    // in, beyond 2^53, where a double no longer holds every whole number.
    for (const std::int64_t t_ns :
         {std::int64_t{86'400'000'000'000}, std::int64_t{999'999'999'999'999},
          std::int64_t{31'557'600'000'000'000}}) {
        SCOPED_TRACE(t_ns);
        const double v = probe_volts(p, t_ns);
        // Only the bounds are checked: interpolating between values from 0 to 2 cannot leave that
        // span, whereas a position past the end of the values could.
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 2.0);
    }
}

TEST(ProbeVolts, ARecordingLoopsAtItsLoopOrHoldsItsLastValue) {
    ProbeSignal p;
    p.kind = PROBE_RECORDING;
    p.recording.volts = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    p.recording.interval = 1e-3;
    p.recording.loop = 2.5;  // samples: back to the first value 2.5 ms in
    // The loop may end between two samples: 2 ms is still before it, 2.5 ms is the first value
    // again, and 3.5 ms is one sample into the second round.
    EXPECT_DOUBLE_EQ(probe_volts(p, 2'000'000), 2.0);
    EXPECT_DOUBLE_EQ(probe_volts(p, 2'500'000), 0.0);
    EXPECT_DOUBLE_EQ(probe_volts(p, 3'500'000), 1.0);
    // A loop of 0 sets no loop point, and hold_last then decides what follows the end. The values
    // are still interpolated up to the last one at 4 ms, which then stands, here even 9000 s in.
    p.recording.loop = 0;
    p.recording.hold_last = true;
    EXPECT_DOUBLE_EQ(probe_volts(p, 3'500'000), 3.5);
    EXPECT_DOUBLE_EQ(probe_volts(p, 4'000'000), 4.0);
    EXPECT_DOUBLE_EQ(probe_volts(p, 9'000'000'000'000), 4.0);
}

// n samples of f(i).
std::vector<float> samples(int n, const std::function<double(int)>& f) {
    // The functions passed in may return bool, which becomes 1 or 0. n must not be negative, as
    // the cast would turn it into a huge size; 0 gives an empty vector.
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(f(i));
    return v;
}

TEST(RecordingLoop, APeriodIsFoundInPeriodicValuesOnly) {
    const double pi = std::numbers::pi;
    // A hash of i between -1 and 1: noise with no period.
    const auto noise = [](int i) {
        // Unsigned products wrap modulo 2^32 by definition, so the noise is the same on every
        // platform. The last step maps 0 to -1 and the largest value to just under 1.
        std::uint32_t z = static_cast<std::uint32_t>(i) * 2654435761u;
        z ^= z >> 15;
        z *= 2246822519u;
        z ^= z >> 13;
        return static_cast<double>(z) / 2147483648.0 - 1.0;
    };
    struct Case {
        const char* name;
        std::vector<float> values;
        double period;  // samples; 0: none
    };
    // A period need not be a whole number of samples, as 44.1 and 70.3 show. 120 samples of a
    // 100-sample sine are only 1.2 periods, too few to accept. The ring crosses zero regularly,
    // but each 50 samples shrink it by exp(-1.25), to about 0.29, so its values do not repeat.
    const std::vector<Case> cases = {
        {"square, 100 samples, 2.4 periods", samples(240, [](int i) { return i % 100 < 50; }),
         100},
        {"square, 25 % duty", samples(500, [](int i) { return i % 100 < 25 ? 2.0 : -1.0; }), 100},
        {"sine, 44.1 samples", samples(200, [&](int i) { return std::sin(2 * pi * i / 44.1); }),
         44.1},
        {"sine with noise",
         samples(1000, [&](int i) { return std::sin(2 * pi * i / 70.3) + 0.1 * noise(i); }), 70.3},
        {"sawtooth", samples(330, [](int i) { return (i % 60) / 60.0; }), 60},
        {"noise", samples(2000, noise), 0},
        {"one step", samples(300, [](int i) { return i < 150 ? 0.0 : 1.0; }), 0},
        {"under 1.25 periods", samples(120, [&](int i) { return std::sin(2 * pi * i / 100); }),
         0},
        {"a level", samples(100, [](int) { return 0.5; }), 0},
        {"a decaying ring",
         samples(1000, [&](int i) { return std::exp(-i / 40.0) * std::sin(2 * pi * i / 50); }),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double found = recording_period(c.values);
        if (c.period == 0) {
            EXPECT_EQ(found, 0.0);
        } else {
            // The tolerance is 0.2 % of the period: 0.2 samples for 100, under 0.09 for 44.1.
            EXPECT_NEAR(found, c.period, c.period * 0.002);
        }
    }
}

TEST(RecordingLoop, EachModeSetsTheLoopAndSaysSo) {
    struct Case {
        RecordingLoop mode;
        bool periodic;
        double loop;  // samples
        bool hold;
        const char* says;
    };
    // 240 samples at 10 us make 2.4 ms when looped, but played once they last 239 intervals, 2.39
    // ms, to the last value. With a period of 100 samples only two whole periods fit, hence a loop
    // of 200.
    const std::vector<Case> cases = {
        {LOOP_PERIOD, true, 200, false,
         "a period of 1 ms; it loops every 2 periods, 2 ms of its 2.4 ms"},
        {LOOP_PERIOD, false, 0, true, "no period found; it plays once (2.39 ms), then holds"},
        {LOOP_WHOLE, true, 0, false, "it loops whole, every 2.4 ms (loop=whole)"},
        {LOOP_OFF, true, 0, true, "it plays once (2.39 ms), then holds its last value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        Recording r;
        r.path = "take.csv";
        r.interval = 1e-5;
        r.volts = samples(240, [&](int i) { return c.periodic ? i % 100 < 50 : i < 120; });
        // Both fields start out wrong, so a mode that forgets to write one of them fails.
        r.loop = 7;
        r.hold_last = !c.hold;
        const std::string note = choose_recording_loop(r, c.mode);
        EXPECT_EQ(note.rfind("probe file 'take.csv': ", 0), 0u) << note;
        EXPECT_NE(note.find(c.says), std::string::npos) << note;
        EXPECT_NEAR(r.loop, c.loop, 1e-9);
        EXPECT_EQ(r.hold_last, c.hold);
    }
}

// One fixture a family of exports: what each gives as the recording.
TEST(CsvRecording, InstrumentExportsOfEveryFamily) {
    struct Case {
        const char* file;
        // Empty leaves the choice to the reader. Otherwise it is a number or a name, matched
        // without regard to case: ch2 finds CH2.
        const char* channel;
        std::size_t samples;
        double interval;
        double second_value;  // volts
        const char* channel_name;
    };
    const std::vector<Case> cases = {
        {"square-1khz.csv", "", 400, 1e-5, 1, "CH1"},
        {"keyvalue-index.csv", "ch2", 6, 1e-5, 1.5, "CH2"},
        {"comments-sample-mv.csv", "", 6, 1e-5, 0.25, "CH1 (mV)"},
        {"semicolon-decimal-comma.csv", "voltage", 5, 1e-5, 0.2, "Voltage (V)"},
        {"time-last-tabs.csv", "", 4, 2e-6, 200e-6, "CH1 [uV]"},
        {"units-row.csv", "1", 4, 1e-4, 0.02, "CH1"},
        {"xinc-one-column.csv", "", 4, 4e-6, 0.2, "CH1"},
        {"settings-beside-values.csv", "ch2", 8, 4e-6, 0.08e-3, "CH2 (mV)"},
        {"units-row-in-brackets.csv", "channel a", 4, 5e-6, 0.25, "Channel A"},
    };
    const std::string fixtures = std::string(HR7413_SOURCE_DIR) + "/tests/host/fixtures/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Recording r;
        const auto err = read_csv_recording(fixtures + c.file, c.channel, r);
        ASSERT_FALSE(err.has_value()) << *err;
        EXPECT_EQ(r.volts.size(), c.samples);
        EXPECT_NEAR(r.interval, c.interval, c.interval * 1e-9);
        ASSERT_GE(r.volts.size(), 2u);
        // Values are kept as 32-bit floats, good to about 6e-8 of their size, hence a looser
        // tolerance than for the interval, which is a double.
        EXPECT_NEAR(r.volts[1], c.second_value, std::abs(c.second_value) * 1e-6);
        EXPECT_EQ(r.channel, c.channel_name);
    }
}

// Text as a Windows program saves it in UTF-16: its byte order mark, then its code units.
std::string utf16(std::u16string_view text, bool big_endian) {
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t u : text) {
        const auto high = static_cast<char>(u >> 8);
        const auto low = static_cast<char>(u & 0xFF);
        // The braces build a string of exactly two bytes even if one is zero: C is 00 43 in
        // big-endian order and 43 00 in little-endian.
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST(CsvRecording, EveryFormOfTimeAndEverySeparator) {
    struct Case {
        const char* name;
        std::string content;
        // A number counts the value columns only: 2 in start-increment is CH2, the third column of
        // the file.
        const char* channel;
        std::size_t samples;
        // In seconds, whatever the file gives: 2 MSa/s becomes 5e-7. In envelope-pairs two rows
        // share each time, so 1 ms between pairs holds two samples of 0.5 ms.
        double interval;
        // In volts after the column's unit is applied: 2 under a heading of uV is 2e-6. It also
        // shows that separator-only rows were skipped and that the right column was read.
        double second_value;
        // The heading is kept as the file spells it, unit included, with UTF-16 turned into UTF-8:
        // a character outside the basic plane arrives as two code units and leaves as four bytes.
        // A column without a name is called by its number.
        const char* channel_name;
    };
    const std::vector<Case> cases = {
        {"start-increment",
         "X,CH1,CH2,Start,Increment,\nSequence,Volt,Volt,-1e-3,2e-6,\n0,1,5,\n1,2,6,\n", "2", 2,
         2e-6, 6, "CH2"},
        {"time-column", "Time (s),Voltage (V)\n0.0,0.1\n1e-5,0.2\n2e-5,0.3\n", "", 3, 1e-5, 0.2,
         "Voltage (V)"},
        {"unnamed-time", "0,4\n0.001,5\n0.002,6\n", "", 3, 1e-3, 5, "1"},
        {"rate-comment", "# Sample Rate: 1k\n# channel A\n7\n8\n", "", 2, 1e-3, 8, "1"},
        {"rate-unit", "#SampleRate=2MSa/s\n1;2\n3;4\n", "2", 2, 5e-7, 4, "2"},
        {"interval-comment", "// interval: 10u\n1\n2\n", "", 2, 1e-5, 2, "1"},
        {"semicolon-decimal-comma", "Time;CH1\n0,000;1,5\n0,001;2,5\n", "", 2, 1e-3, 2.5, "CH1"},
        {"tabs-and-names", "time\tA\tB\n0\t1\t2\n1e-3\t3\t4\n", "b", 2, 1e-3, 4, "B"},
        {"quoted", "\"Time\",\"CH1\"\n\"0\",\"1\"\n\"1e-3\",\"2\"\r\n", "", 2, 1e-3, 2, "CH1"},
        {"rate-line", "Sampling rate,100k\nCH1\n1\n2\n", "", 2, 1e-5, 2, "CH1"},
        {"interval-unit-apart", "# interval: 10 us\n1\n2\n", "", 2, 1e-5, 2, "1"},
        {"increment-line", "Y Increment: 1m\nIncrement: 1u\nIndex;CH1\n0;1,5\n1;2,5\n", "", 2,
         1e-6, 2.5, "CH1"},
        {"micro-sign", "Time (\xC2\xB5s),CH1 (\xCE\xBCV)\n0,1\n2,2\n", "", 2, 2e-6, 2e-6,
         "CH1 (\xCE\xBCV)"},
        {"micro-sign-of-the-code-page", "Time (\xB5s),CH1 (\xB5V)\n0,1\n2,2\n", "", 2, 2e-6, 2e-6,
         "CH1 (\xB5V)"},
        {"rows-of-separators-alone", "Time,CH1\n0,1\n,\n1e-3,2\n,,\n\"\",\"\"\n", "", 2, 1e-3, 2,
         "CH1"},
        {"sec-spelled-with-its-prefix", "Time (mSec),CH1\n0,1\n2,2\n", "", 2, 2e-3, 2, "CH1"},
        {"micro-sign-of-the-code-page-in-a-units-row", "Time,CH1\n\xB5s,mV\n0,1\n2,2\n", "", 2,
         2e-6, 2e-3, "CH1"},
        {"time-not-first", "CH1,Time\n5,0\n6,1e-3\n", "", 2, 1e-3, 6, "CH1"},
        {"bom-crlf", "\xEF\xBB\xBFTime,CH1\r\n0,1\r\n1e-3,2\r\n", "", 2, 1e-3, 2, "CH1"},
        {"units-capitalised", "X,CH1\nSecond,Volt\n0,1\n1e-3,2\n", "ch1", 2, 1e-3, 2, "CH1"},
        {"units-after-in", "in ms,CH1 in mV\r\n0,1\r\n1,2\r\n", "ch1", 2, 1e-3, 2e-3,
         "CH1 in mV"},
        {"envelope-pairs", "in s,CH1 in V\n0,-1\n0,1\n1e-3,-2\n1e-3,2\n", "", 4, 5e-4, 1,
         "CH1 in V"},
        {"comments-after-values", "Rate = 1000 //the rate\n1 //first\n2 //second\n", "", 2,
         1e-3, 2, "1"},
        {"type-row", "Source Name, Channel 1\nX Units, Second\nData,\ndouble, float\n0, 1\n1e-3, 2\n",
         "", 2, 1e-3, 2, "1"},
        {"blank-columns", " 0.000e+00  1.5e-01\n 1.000e-03  2.5e-01\n 2.000e-03  3.5e-01\n", "",
         3, 1e-3, 0.25, "1"},
        {"blank-columns-named", "time v(out) v(in)\n0 1 5\n1e-3   2   6\n", "v(in)", 2, 1e-3, 6,
         "v(in)"},
        {"one-column-named-in-words", "# sample rate: 1k\nChannel 1\n7\n8\n", "channel 1", 2,
         1e-3, 8, "Channel 1"},
        {"utf-16-little-endian", utf16(u"Time (\u00B5s)\tCH1\r\n0\t1\r\n2\t2\r\n", false), "",
         2, 2e-6, 2, "CH1"},
        {"utf-16-big-endian-beyond-the-plane", utf16(u"Time,CH\U0001F600\n0,1\n1e-3,2\n", true),
         "", 2, 1e-3, 2, "CH\xF0\x9F\x98\x80"},
    };
    const ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".csv");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is read. Binary mode keeps the line ends and zero bytes as given.
        std::ofstream(path, std::ios::binary) << c.content;
        Recording r;
        const auto err = read_csv_recording(path, c.channel, r);
        ASSERT_FALSE(err.has_value()) << *err;
        EXPECT_EQ(r.volts.size(), c.samples);
        EXPECT_NEAR(r.interval, c.interval, c.interval * 1e-9);
        ASSERT_GE(r.volts.size(), 2u);
        EXPECT_FLOAT_EQ(r.volts[1], static_cast<float>(c.second_value));
        EXPECT_EQ(r.channel, c.channel_name);
    }
}

}  // namespace

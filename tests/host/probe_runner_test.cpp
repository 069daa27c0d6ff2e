// The probe end to end through the built simulator: readings at the time bases and ranges,
// clipping and Y.POS, how the trigger modes treat a live signal, CSV and WAV recordings, and
// the refusals of bad specs and files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "acquisition/samples.h"
#include "host/json_reader.h"
#include "host/runner_support.h"

namespace {

// The clock handed to the simulator is fixed, so no run depends on the time of the host.
constexpr const char* CLOCK = "1700000000";
const std::string FIXTURES = std::string(HR7413_SOURCE_DIR) + "/tests/host/fixtures/";

// Each key is followed by a space, so the pieces can be joined as they are: times(2, "PLUS") is
// "PLUS PLUS ". A count of 0 gives an empty string, which leaves the setting alone.
std::string times(int n, const std::string& key) {
    std::string s;
    for (int i = 0; i < n; ++i) s += key + " ";
    return s;
}

// From the power-on menu item (Y.POS): change T/div by dt, V/div by dv, select the
// measurement meas, then HOLD and let the field be drawn.
std::string measure_keys(int dt, int dv, int meas) {
    // Each change returns to Y.POS before the next begins, so either can be left out.
    // measure_keys(-2, 0, 3) gives LEFT MINUS MINUS RIGHT, then RIGHT PLUS PLUS PLUS P 12.
    std::string k;
    if (dt != 0) k += "LEFT " + times(std::abs(dt), dt > 0 ? "PLUS" : "MINUS") + "RIGHT ";
    if (dv != 0) {
        k += "LEFT LEFT " + times(std::abs(dv), dv > 0 ? "PLUS" : "MINUS") + "RIGHT RIGHT ";
    }
    return k + "RIGHT " + times(meas, "PLUS") + "P 12";
}

// If the state file is missing or cannot be parsed, doc keeps its empty default and the failure
// has already been recorded by run_probe.
struct ProbeRun {
    SimResult result;
    JsonValue doc;
};

// Starts a fresh simulator for every call, so no setting carries over from one reading to the
// next. The path is: options in, state file out, parsed into doc before the scratch directory goes
// out of scope.
ProbeRun run_probe(const std::string& probe, const std::string& keys, int passes = 0) {
    const ScratchDir dir;
    ProbeRun run;
    run.result =
        run_sim({"--headless", "--clock", CLOCK, "--probe", probe, "--keys", keys, "--passes",
                 std::to_string(passes), "--state-json", dir.file("state.json")});
    // EXPECT and not ASSERT: the latter returns without a value, which a function returning
    // ProbeRun cannot do.
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    const auto bytes = read_bytes(dir.file("state.json"));
    if (bytes) {
        auto doc = parse_json(std::string(bytes->begin(), bytes->end()));
        EXPECT_TRUE(doc.has_value());
        if (doc) run.doc = std::move(*doc);
    }
    return run;
}

double measured(const ProbeRun& r) {
    const JsonValue* si = r.doc.at({"readouts", "measurement", "si"});
    // A reading that is absent or not a number becomes NAN, which fails each comparison with an
    // expected value instead of passing for 0.
    return si != nullptr && si->type == JsonValue::NUMBER ? si->real : NAN;
}

std::vector<int> trace_of(const JsonValue& doc) {
    std::vector<int> rows;
    // Without a trace in the state the result is empty, so callers that index it or take its
    // extremes check for 300 columns first.
    if (const JsonValue* t = doc.find("trace_shown")) {
        for (const JsonValue& v : t->items) rows.push_back(static_cast<int>(v.number));
    }
    return rows;
}

// Rising crossings of the drawn trace through row mid: whole periods on the screen.
int rising_crossings(const std::vector<int>& rows, int mid) {
    int n = 0;
    // Strictly below, then at or above, so a trace that rests on the middle row counts once: 108,
    // 110, 112 through row 110 is one crossing, from the first pair.
    for (std::size_t j = 1; j < rows.size(); ++j) n += rows[j - 1] < mid && rows[j] >= mid;
    return n;
}

// 0 means a flat trace; an empty one gives 0 as well.
int largest_step(const std::vector<int>& rows) {
    int m = 0;
    for (std::size_t j = 1; j < rows.size(); ++j) m = std::max(m, std::abs(rows[j] - rows[j - 1]));
    return m;
}

int largest_difference(const std::vector<int>& a, const std::vector<int>& b) {
    int m = 0;
    // Only the columns both traces have are compared.
    for (std::size_t j = 0; j < a.size() && j < b.size(); ++j)
        m = std::max(m, std::abs(a[j] - b[j]));
    return m;
}

// These two are the power-on positions of T/div and V/div. Tests name the range they want and pass
// the difference to measure_keys, so both must match the settings the firmware starts with.
constexpr int TDIV_DEFAULT = 8;
constexpr int VDIV_DEFAULT = 4;
// The numbers count the PLUS presses from the first measurement, which is how measure_keys uses
// them.
constexpr int MEAS_FREQN = 0;
constexpr int MEAS_DUTY = 2;
constexpr int MEAS_VPP = 3;

TEST(ProbeReadings, OneKilohertzSineReadsItsFrequencyAndItsPeriodsFollowTimePerDivision) {
    // From 20uS/Div (3.2 periods in the memory) to 5mS/Div (5 samples a period).
    for (int tdiv = 4; tdiv <= 11; ++tdiv) {
        SCOPED_TRACE("tdiv " + std::to_string(tdiv));
        // The key count goes from four steps down to three steps up as the loop passes the
        // power-on setting, where no T/div key is sent.
        const ProbeRun r =
            run_probe("sine:freq=1k,vpp=2", measure_keys(tdiv - TDIV_DEFAULT, 0, MEAS_FREQN));
        EXPECT_EQ(r.doc.at({"readouts", "measurement", "number"})->text, " 1.00");
        EXPECT_EQ(r.doc.at({"readouts", "measurement", "unit"})->text, "KC");
        EXPECT_EQ(measured(r), 1000.0);
        // The time across 300 columns, in periods of 1 ms. At 20,000 ns per column, for example,
        // it is 6 ms and so 6 periods.
        const double periods = 300.0 * ns_per_column[tdiv] * 1e-9 * 1000.0;
        const int crossings = rising_crossings(trace_of(r.doc), 110);
        // A rise in the very first column has no column before it and is missed, so six periods
        // may show only five crossings. A part period can add one at most, which the upper limit
        // allows for.
        EXPECT_GE(crossings, std::floor(periods) - 1);
        EXPECT_LE(crossings, std::ceil(periods));
    }
}

TEST(ProbeReadings, PeakToPeakIsTwoVoltsAtEveryUnclippedRangeAndTwentyMillivoltsClips) {
    struct Case {
        int vdiv;
        bool clipped;
    };
    // 2 Vpp about ground at row 110 spans 2 / uv_per_row rows: beyond the ADC up to 0.2V/Div.
    const std::vector<Case> cases = {{0, true},  {1, true},  {2, true},  {3, true}, {4, false},
                                     {5, false}, {6, false}, {7, false}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("vdiv " + std::to_string(c.vdiv));
        // Ranges below the power-on one give a negative step and so MINUS keys.
        const ProbeRun r =
            run_probe("sine:freq=1k,vpp=2", measure_keys(0, c.vdiv - VDIV_DEFAULT, MEAS_VPP));
        const double vpp = measured(r);
        // One row in volts, the resolution of the reading. At 0.5V/Div it is 20 mV, so 2 Vpp
        // covers 100 rows.
        const double row = uv_per_row[c.vdiv] * 1e-6;
        if (c.clipped) {
            // A clipped reading must fall short by more than one row, which is more than
            // truncation alone can explain.
            EXPECT_LT(vpp, 2.0 - row);
        } else {
            // The peaks fall between samples and the firmware truncates the row count.
            EXPECT_NEAR(vpp, 2.0, row * 1.001);
        }
    }
}

TEST(ProbeReadings, TwentyMillivoltsPerDivisionHoldsTheTraceAtTheRail) {
    // Stepping down by the power-on index lands on range 0, the most sensitive one.
    const ProbeRun r = run_probe("sine:freq=1k,vpp=2", measure_keys(0, -VDIV_DEFAULT, MEAS_VPP));
    const std::vector<int> rows = trace_of(r.doc);
    // The smallest element is read through an iterator below, which must not be done on an empty
    // trace.
    ASSERT_EQ(rows.size(), 300u);
    // A sine of 1 V amplitude is below -0.09 V for about 47 % of the time, some 141 of 300 columns
    // over whole periods. The limit of 100 leaves room for a part period at the edge.
    const int low = *std::min_element(rows.begin(), rows.end());
    // ADC code 0 for every sample below -0.09 V: a flat run at the bottom of each period.
    EXPECT_GT(std::count(rows.begin(), rows.end(), low), 100);
}

// The limits move with the ground row. Ground at row 110 leaves 110 rows of 20 mV below it, which
// is -2.2 V. Raising it by 60 rows takes 1.2 V off the top, from about 2.86 V to 1.66 V, so 1 V
// still fits and 2 V does not.
TEST(ProbeReadings, OverRangeWhileTheLastCaptureTouchedARail) {
    struct Case {
        const char* probe;
        // PLUS without a move changes Y.POS, the item selected at power-on; LEFT LEFT goes to
        // V/div first. The closing 1 lets a capture happen after the last change, since the flag
        // speaks of the last capture.
        std::string keys;
        bool over;
    };
    // At 0.5V/Div with ground at row 110 the ADC reaches from -2.2 V to about +2.86 V.
    const std::vector<Case> cases = {
        {"dc:offset=0", "1", false},
        {"dc:offset=2.8", "1", false},
        {"dc:offset=3", "1", true},
        {"dc:offset=-2.3", "1", true},
        {"sine:freq=1k,vpp=2", "1", false},
        {"sine:freq=1k,vpp=2", "LEFT LEFT MINUS MINUS 1", true},   // 0.1V/Div
        {"dc:offset=10", "LEFT LEFT PLUS PLUS PLUS 1", false},      // 5V/Div
        {"dc:offset=1", times(60, "PLUS") + "1", false},            // ground raised 60 rows
        {"dc:offset=2", times(60, "PLUS") + "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.probe) + " " + c.keys);
        const ProbeRun r = run_probe(c.probe, c.keys);
        const JsonValue* over = r.doc.at({"probe", "over_range"});
        ASSERT_NE(over, nullptr);
        // The type is checked first: a field of another type would leave boolean at a value that
        // says nothing about the range.
        EXPECT_EQ(over->type, JsonValue::BOOL);
        EXPECT_EQ(over->boolean, c.over);
    }
}

TEST(ProbeReadings, YPositionMovesTheTrace) {
    // The signal is a level, so every column should show the same row and the middle one can stand
    // for all.
    const std::vector<int> centre = trace_of(run_probe("dc:offset=0", "2").doc);
    const std::vector<int> raised = trace_of(run_probe("dc:offset=0", times(20, "PLUS") + "2").doc);
    ASSERT_EQ(centre.size(), 300u);
    ASSERT_EQ(raised.size(), 300u);
    EXPECT_EQ(centre[150], 110);
    EXPECT_EQ(raised[150], 130);  // with the ground marker, not twice as far
}

// Passes of a signal not locked to the captures (1.1 kHz against 82.92 ms per capture), the
// trace after each of several run lengths.
std::vector<std::vector<int>> traces_after(const std::string& keys, int runs) {
    // Each length is a new run from power-on, so trace n comes from the same signal and keys as
    // trace n - 1, one pass further on. A capture spans 1100 * 0.08292 = 91.212 periods, so the
    // phase moves on by about a fifth of a period each time, and only a working trigger can keep
    // the picture still.
    std::vector<std::vector<int>> traces;
    for (int n = 1; n <= runs; ++n) {
        traces.push_back(trace_of(run_probe("sine:freq=1.1k,vpp=2", keys, n).doc));
    }
    return traces;
}

TEST(ProbeTrigger, AutoHoldsTheEdgeStillUpToOneSampleAndNoneRuns) {
    // No keys are sent, so this is the trigger mode the device starts in.
    const auto autos = traces_after("", 8);
    int jitter = 0;
    // All runs are measured against the first, whose difference from itself is 0.
    for (const auto& t : autos) jitter = std::max(jitter, largest_difference(autos[0], t));
    // A trigger on the sample grid lands up to one sample late: the picture moves by at
    // most one column's rise of the trace.
    const int slope = largest_step(autos[0]);
    EXPECT_LE(jitter, slope);
    std::printf("AUTO: largest row change between passes %d, largest step in one column %d\n",
                jitter, slope);

    // The same signal with the trigger mode moved three steps on, then back to the starting item.
    const auto nones = traces_after("LEFT LEFT LEFT PLUS PLUS PLUS RIGHT RIGHT RIGHT", 8);
    int moved = 0;
    for (const auto& t : nones) moved = std::max(moved, largest_difference(nones[0], t));
    // More than twice what one late sample can cause, so the movement has to come from captures
    // starting at unrelated phases.
    EXPECT_GT(moved, 2 * slope);
}

TEST(ProbeTrigger, NormAndSingleWaitForTheTriggerShowingTheLastTrace) {
    // NORM, drawn with the level inside; then the level raised above the signal (rows 60..160
    // at 0.5V/Div with Y.POS 110) and more passes.
    const std::string norm = "LEFT LEFT LEFT PLUS ";
    const std::string above = "LEFT " + times(100, "PLUS");
    // The comparison run: its capture count, taken without extra passes, is the baseline for the
    // 20 passes of the next one.
    const ProbeRun before = run_probe("sine:freq=1.1k,vpp=2", norm + "LEFT " + times(50, "PLUS"));
    const ProbeRun after = run_probe("sine:freq=1.1k,vpp=2", norm + above, 20);
    // One hundred steps leave the level at row 180, 20 rows above the signal's highest row of 160,
    // so nothing can trigger from then on.
    EXPECT_EQ(after.doc.at({"settings", "vt"})->number, 180);
    const std::vector<int> last = trace_of(after.doc);
    // The signal is still on the screen as a wave; a cleared or flat trace would have no step.
    EXPECT_GT(largest_step(last), 0) << "the trace was taken away";
    // Still searching fresh captures, pass after pass.
    EXPECT_GT(after.doc.at({"probe", "captures"})->number,
              before.doc.at({"probe", "captures"})->number + 20);
    EXPECT_EQ(after.doc.at({"acquisition", "acq_state"})->number, 0);

    // SIGN does not hold before it has fired...
    const std::string single = "LEFT LEFT LEFT LEFT " + times(100, "PLUS") + "LEFT PLUS PLUS ";
    // Ten passes go by with the level out of reach, so a mode that held after its first capture,
    // triggered or not, would show up below.
    const ProbeRun waiting = run_probe("sine:freq=1.1k,vpp=2", single, 10);
    EXPECT_EQ(waiting.doc.at({"settings", "trig_mode"})->number, 2);
    // Read together with the mode above: the single shot is armed, and hold is still off.
    EXPECT_EQ(waiting.doc.at({"settings", "hold"})->number, 0);
    // ...and holds once the level is back inside the signal.
    const ProbeRun fired =
        run_probe("sine:freq=1.1k,vpp=2", single + "LEFT " + times(90, "MINUS"), 2);
    // Two passes are enough once the level can be crossed, and the device sets hold by itself: no
    // HOLD key is sent.
    EXPECT_EQ(fired.doc.at({"settings", "hold"})->number, 1);
}

// The Fo output at 1V/Div with ground 50 rows down, so that the level of Vt (0.8 V) lies
// between its 0 V and 3.3 V; the Fo item is then stepped by fo_steps (RIGHT lowers the
// frequency) and the measurement read in HOLD.
TEST(ProbeFout, PlaysTheFrequencyTheFoItemNamesAndFollowsIt) {
    struct Case {
        // Also the change in fout_index: positive steps are RIGHT and lead to lower frequencies.
        int fo_steps;
        double hz;
    };
    // The table goes 1-2-5 from entry to entry: index 8 is 2 kHz, 9 is 1 kHz, 10 is 500 Hz and 11
    // is 200 Hz.
    const std::vector<Case> cases = {{0, 1000}, {-1, 2000}, {1, 500}, {2, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE("Fo steps " + std::to_string(c.fo_steps));
        const std::string fo_keys =
            c.fo_steps == 0 ? "" : times(std::abs(c.fo_steps), c.fo_steps > 0 ? "RIGHT" : "LEFT");
        // The order matters, as each part starts from the item the one before it left. V/div goes
        // up one step to 1V/Div, the ground goes from row 110 to row 60, and the Fo keys are sent
        // once the Fo item has been reached. HOLD comes last so that the reading belongs to the
        // new frequency.
        const std::string keys = "LEFT LEFT PLUS 10 RIGHT RIGHT " + times(50, "MINUS") +
                                 "RIGHT RIGHT " + times(5, "MINUS") + fo_keys +
                                 times(6, "PLUS") + "P 12";
        const ProbeRun r = run_probe("fo", keys);
        EXPECT_EQ(r.doc.at({"settings", "fout_index"})->number, 9 + c.fo_steps);
        EXPECT_EQ(r.doc.at({"settings", "meas_kind"})->number, MEAS_FREQN);
        // Compared exactly: each of these frequencies has to be displayed without a rounding
        // error.
        EXPECT_EQ(measured(r), c.hz);
        // The probe reports the frequency it is following, so this checks the signal itself, apart
        // from what the device measures.
        EXPECT_EQ(r.doc.at({"probe", "freq"})->real, c.hz);
        EXPECT_FALSE(r.doc.at({"probe", "over_range"})->boolean);
        // Its two levels, 0 V on the ground row and 3.3 V 82 rows above it at 1V/Div.
        const std::vector<int> rows = trace_of(r.doc);
        ASSERT_EQ(rows.size(), 300u);
        // 0 V is the ground row exactly. One row is 40 mV at 1V/Div, so 3.3 V is 82.5 rows up and
        // may be drawn at 142 or 143, hence the tolerance of 1 on the high level.
        EXPECT_EQ(*std::min_element(rows.begin(), rows.end()), 60);
        EXPECT_NEAR(*std::max_element(rows.begin(), rows.end()), 60 + 82.5, 1);
    }
}

TEST(ProbeTime, TheSameOptionsGiveTheSameScreen) {
    const ScratchDir dir;
    std::vector<std::vector<std::uint8_t>> dumps;
    // Noise makes this a strict test: its values depend on seed and instant, so one capture taken
    // at another instant would change the picture. 25 passes give such a shift time to show.
    for (int k = 0; k < 2; ++k) {
        const std::string file = dir.file("lcd" + std::to_string(k));
        const SimResult r =
            run_sim({"--headless", "--clock", CLOCK, "--probe", "noise:noise=0.3,seed=9",
                     "--passes", "25", "--lcd-dump", file});
        // A failed run ends the test here, before the dump it may not have written is read below.
        ASSERT_EQ(r.status, 0) << r.err;
        dumps.push_back(*read_bytes(file));
    }
    EXPECT_EQ(dumps[0], dumps[1]);
}

TEST(ProbeRecording, CsvSquareReadsOneKilohertzAndHalfDuty) {
    const std::string csv = "csv:" + FIXTURES + "square-1khz.csv";
    const ProbeRun f = run_probe(csv, measure_keys(0, 0, MEAS_FREQN));
    EXPECT_EQ(f.doc.at({"readouts", "measurement", "number"})->text, " 1.00");
    EXPECT_EQ(f.doc.at({"readouts", "measurement", "unit"})->text, "KC");
    // 400 samples 10 us apart are 4 ms, four whole periods, so the repetition has no seam.
    EXPECT_EQ(f.doc.at({"probe", "samples"})->number, 400);
    const ProbeRun d = run_probe(csv, measure_keys(0, 0, MEAS_DUTY));
    EXPECT_EQ(d.doc.at({"readouts", "measurement", "number"})->text, " 50.0");
}

TEST(ProbeRecording, AShortRecordingLoopsWithoutASeamOrHoldsItsLastValue) {
    // 2.4 periods of a 1 kHz square; the whole file looped joins two highs.
    const std::string csv = "csv:" + FIXTURES + "square-2.4-periods.csv";
    // Looped whole, the last 0.4 ms of high runs into the first 0.5 ms, one pulse of 0.9 ms in
    // every 2.4 ms, which must not read as 1 kHz. Cut to two periods the edges stay evenly spaced.
    struct Case {
        const char* loop;
        const char* says;
        bool reads_1khz;
        bool flat;  // the capture, long after the file's end, holds one value
    };
    const std::vector<Case> cases = {
        {"", "a period of 1 ms; it loops every 2 periods, 2 ms of its 2.4 ms", true, false},
        {",loop=period", "it loops every 2 periods", true, false},
        {",loop=whole", "it loops whole, every 2.4 ms (loop=whole)", false, false},
        {",loop=off", "it plays once (2.39 ms), then holds its last value (loop=off)", false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        const ProbeRun r = run_probe(csv + c.loop, measure_keys(0, 0, MEAS_FREQN));
        EXPECT_NE(r.result.err.find(c.says), std::string::npos) << r.result.err;
        // The loop note is the only line on the error stream; a second one would be an unexpected
        // warning.
        EXPECT_EQ(std::count(r.result.err.begin(), r.result.err.end(), '\n'), 1);
        const double hz = measured(r);
        if (c.reads_1khz) {
            EXPECT_NEAR(hz, 1000.0, 10.0);
        } else {
            // Written as a negation so that a missing reading passes: NAN makes the comparison
            // false, and a held level has no frequency to show.
            EXPECT_FALSE(std::abs(hz - 1000.0) <= 10.0) << hz;
        }
        // Only the recording that plays once gives a trace without any step; every looped one must
        // show its edges.
        EXPECT_EQ(largest_step(trace_of(r.doc)) == 0, c.flat);
    }
}

TEST(ProbeRecording, UnitsInTheHeaderScaleTimeAndVolts) {
    // 1 kHz and 2 Vpp, written in milliseconds and millivolts: 3 periods of 100 samples.
    const ScratchDir dir;
    {
        // The stream lives in its own block so that the file is closed and complete before the
        // simulator opens it.
        std::ofstream csv(dir.file("ms-mv.csv"));
        csv << "Time (ms),CH1 (mV)\n";
        for (int i = 0; i < 300; ++i)
            csv << i * 0.01 << "," << 1000 * std::sin(2 * std::numbers::pi * i / 100) << "\n";
    }
    // Ignoring the time unit would put the frequency off by 1000, and ignoring the voltage unit
    // would do the same to the peak-to-peak value. The tolerance for the latter is one row of 20
    // mV at 0.5V/Div.
    const std::string probe = "csv:" + dir.file("ms-mv.csv");
    EXPECT_NEAR(measured(run_probe(probe, measure_keys(0, 0, MEAS_FREQN))), 1000.0, 10.0);
    EXPECT_NEAR(measured(run_probe(probe, measure_keys(0, 0, MEAS_VPP))), 2.0, 0.02 * 1.001);
}

struct WavFormat {
    const char* name;
    std::uint16_t tag;  // 1 PCM, 3 float
    std::uint16_t bits;
};

// One second of a 440 Hz sine at 44.1 kHz (whole periods, so the repetition is seamless) at
// half of full scale, in the given format; channel 2 of 2 holds it, channel 1 is silent.
void write_wav(const std::string& path, const WavFormat& f, int channels) {
    const int rate = 44100;
    const int bytes = f.bits / 8;
    std::string data;
    for (int i = 0; i < rate; ++i) {
        const double s = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * i / rate);
        for (int c = 0; c < channels; ++c) {
            // The sine goes into the last channel: channel 1 of a mono file, channel 2 of a stereo
            // one. Reading the wrong channel therefore gives silence, not a plausible result.
            const double v = c == channels - 1 ? s : 0.0;
            std::uint64_t word = 0;
            if (f.tag == 3 && f.bits == 64) {
                // memcpy takes over the bit pattern of the float; a cast would convert the value,
                // and a pointer cast would break the aliasing rules.
                std::memcpy(&word, &v, 8);
            } else if (f.tag == 3) {
                const float x = static_cast<float>(v);
                std::uint32_t bits = 0;
                std::memcpy(&bits, &x, 4);
                word = bits;
            } else if (f.bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128, so 0.5 becomes 191.5,
                // rounded to 192.
                word = static_cast<std::uint32_t>(std::lround(128 + v * 127));
            } else {
                // Wider samples are signed: 0.5 in 16 bits is 16383.5, rounded to 16384. The cast
                // keeps a negative number in two's complement, and the loop below writes only its
                // low bytes, which is all that 16 or 24 bits need.
                word = static_cast<std::uint32_t>(std::lround(v * ((1u << (f.bits - 1)) - 1)));
            }
            // Lowest byte first, as WAV requires.
            for (int b = 0; b < bytes; ++b) data += static_cast<char>(word >> (8 * b));
        }
    }
    auto le = [](std::uint32_t v, int n) {
        std::string s;
        for (int b = 0; b < n; ++b) s += static_cast<char>(v >> (8 * b));
        return s;
    };
    // The size after RIFF leaves out its first 8 bytes: a 44-byte header less 8 is 36, plus the
    // data. This layout puts the format tag at byte 20 and the block align at byte 32, the two
    // places that BadWavFilesNameTheByte overwrites.
    std::string file = "RIFF" + le(36 + data.size(), 4) + "WAVEfmt " + le(16, 4) + le(f.tag, 2) +
                       le(channels, 2) + le(rate, 4) + le(rate * channels * bytes, 4) +
                       le(channels * bytes, 2) + le(f.bits, 2) + "data" + le(data.size(), 4) + data;
    std::ofstream(path, std::ios::binary) << file;
}

TEST(ProbeRecording, WavSineReads440HertzInEveryFormat) {
    const std::vector<WavFormat> formats = {
        {"pcm8", 1, 8}, {"pcm16", 1, 16}, {"pcm24", 1, 24}, {"pcm32", 1, 32}, {"float32", 3, 32},
        {"float64", 3, 64}};
    const ScratchDir dir;
    for (const WavFormat& f : formats) {
        for (const int channels : {1, 2}) {
            SCOPED_TRACE(std::string(f.name) + " channels " + std::to_string(channels));
            // Mono and stereo use the same name; the second write replaces the first file.
            const std::string path = dir.file(std::string(f.name) + ".wav");
            write_wav(path, f, channels);
            // fullscale=2 makes the largest sample 2 V, so the half-scale sine swings 1 V either
            // way. Without channel=2 a stereo file would give its silent channel 1.
            const std::string probe_text =
                "wav:" + path + ",fullscale=2" + (channels == 2 ? ",channel=2" : "");
            const double hz = measured(run_probe(probe_text, measure_keys(0, 0, MEAS_FREQN)));
            // The tolerance is 1 % of 440 Hz.
            EXPECT_NEAR(hz, 440.0, 4.4);
            // Half of a 2 V full scale: 2 Vpp, to a row (two with 8-bit samples).
            const double row = f.bits == 8 ? 0.04 : 0.02;
            EXPECT_NEAR(measured(run_probe(probe_text, measure_keys(0, 0, MEAS_VPP))), 2.0,
                        row * 1.001);
        }
    }
}

TEST(ProbeRecording, MalformedFilesAreRefusedNamingTheLine) {
    struct Bad {
        const char* name;
        std::string content;
        const char* says;
    };
    const std::vector<Bad> cases = {
        {"letters.csv", "Time,CH1\n0,1\n1e-5,2\n2e-5,abc\n", "line 4: 'abc' is not a number"},
        {"falling-time.csv", "Time,CH1\n0,1\n2e-5,2\n1e-5,3\n",
         "line 4: time '1e-5' does not rise"},
        {"broken-pair.csv", "Time,CH1\n0,1\n0,2\n1e-5,3\n2e-5,4\n",
         "line 5: time '2e-5' is not its pair's"},
        {"short-row.csv", "Time,CH1\n0,1\n1e-5\n", "line 3: no value in column 2"},
        {"no-increment.csv", "X,CH1,Start,Increment\nSequence,Volt,0\n0,1\n",
         "line 2: no Start and Increment values"},
        {"bad-increment.csv", "X,CH1,Start,Increment\nSequence,Volt,0,-1\n0,1\n",
         "line 2: Increment '-1' is not a positive number"},
        {"binary.csv", std::string("# rate 1k\n1\n2\x01\xff\n", 16), "line 3: '2\\x01\\xff'"},
        {"nul.csv", std::string("# rate 1k\n1\n\0\n", 14), "line 3: a binary byte"},
        {"no-rate.csv", "1\n2\n3\n", "no sample rate"},
        {"only-timing.csv", "Start,Increment\n0,1e-6\n", "line 1: no value column"},
        {"only-names.csv", "# rate 1k\nTime,CH1\n", "line 2: no line of values after this one"},
        {"infinite-interval.csv", "Time,CH1\n-1e308,1\n1e308,2\n",
         "no finite sample interval (1e-12 to 1000 s between values, rates 0.001 to 1e+12 Hz)"},
        {"tiny-interval.csv", "Time,CH1\n0,1\n5e-324,2\n",
         "the sample interval 4.94066e-324 s is out of range (1e-12 to 1000 s"},
        {"tiny-increment.csv", "X,CH1,Start,Increment\nSequence,Volt,0,1e-320\n0,1\n1,2\n",
         "s is out of range (1e-12 to 1000 s"},
        {"huge-interval.csv", "# interval: 1e5\n1\n2\n", "interval 100000 s is out of range"},
        {"huge-rate.csv", "# sample rate: 1e308\n1\n2\n",
         "the sample rate 1e+308 Hz is out of range"},
        {"sample-numbers-only.csv", "Index,CH1\n0,1\n1,2\n",
         "line 1: no time column, no sample rate: name a time column or give '# sample rate: N'"},
        {"huge-value.csv", "# rate 1k\n1\n1e300\n", "line 3: '1e300' is beyond 1e+09 V"},
        {"odd-utf-16.csv", std::string("\xFF\xFE" "1\0\n", 5),
         "UTF-16 text of an odd number of bytes"},
    };
    const ScratchDir dir;
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.name);
        // Written in binary by a stream that closes at the end of the statement, so the reader
        // meets exactly these bytes.
        std::ofstream(dir.file(b.name), std::ios::binary) << b.content;
        const SimResult r = run_sim({"--headless", "--probe", "csv:" + dir.file(b.name)});
        EXPECT_TRUE(refused(r, b.says));
        // A control byte from the file may be quoted only as the text \x01; sent raw, it would
        // reach the user's terminal.
        EXPECT_EQ(r.err.find('\x01'), std::string::npos);
    }
}

TEST(ProbeRecording, BadWavFilesNameTheByte) {
    const ScratchDir dir;
    std::ofstream(dir.file("text.wav")) << "not a wave file at all";
    EXPECT_TRUE(refused(run_sim({"--headless", "--probe", "wav:" + dir.file("text.wav")}),
                        "byte 0: not a RIFF WAVE file"));
    write_wav(dir.file("mono.wav"), {"pcm16", 1, 16}, 1);
    EXPECT_TRUE(
        refused(run_sim({"--headless", "--probe", "wav:" + dir.file("mono.wav") + ",channel=2"}),
                "no channel 2 (the file has 1)"));
    const auto mono = read_bytes(dir.file("mono.wav"));
    // The copies below are built from these bytes, so a failed read has to stop the test here.
    ASSERT_TRUE(mono.has_value());
    std::string alaw(mono->begin(), mono->end());
    alaw[20] = 6;  // A-law
    std::ofstream(dir.file("alaw.wav"), std::ios::binary) << alaw;
    EXPECT_TRUE(refused(run_sim({"--headless", "--probe", "wav:" + dir.file("alaw.wav")}),
                        "byte 20: format 6"));
    // 24-bit samples said to lie 4 bytes apart.
    write_wav(dir.file("pcm24.wav"), {"pcm24", 1, 24}, 1);
    const auto pcm24 = read_bytes(dir.file("pcm24.wav"));
    ASSERT_TRUE(pcm24.has_value());
    std::string spread(pcm24->begin(), pcm24->end());
    // Byte 32 is the low byte of the block align, and 4 replaces the 3 bytes a mono 24-bit sample
    // takes. The reader has to compare it with channels and bits, or it would step through the
    // data at the wrong width.
    spread[32] = 4;
    std::ofstream(dir.file("spread.wav"), std::ios::binary) << spread;
    EXPECT_TRUE(refused(run_sim({"--headless", "--probe", "wav:" + dir.file("spread.wav")}),
                        "byte 32: block align 4 is not 3, the bytes of 1 channel of 24-bit"));
}

TEST(ProbeRecording, LongExportsLoadAndFifosAreRefusedWithoutBlocking) {
    const ScratchDir dir;
    {
        // Times use a decimal point and voltages a decimal comma, which the semicolon between the
        // columns makes possible. The stream prints six significant digits, enough for 59,999 *
        // 1e-6 = 0.059999, so the times rise evenly.
        std::ofstream csv(dir.file("long.csv"));
        csv << "Time (s);Voltage (V)\n";
        for (int i = 0; i < 60000; ++i)
            csv << i * 1e-6 << ";" << (i % 1000 < 500 ? "0,5" : "-0,5") << "\n";
    }
    const ProbeRun r = run_probe("csv:" + dir.file("long.csv"), "1");
    EXPECT_EQ(r.doc.at({"probe", "samples"})->number, 60000);
    EXPECT_NEAR(r.doc.at({"probe", "interval"})->real, 1e-6, 1e-12);

    // Nothing ever writes to this FIFO, so an ordinary open for reading would wait for ever; the
    // kind of file must be known before that. /dev/zero below is the opposite case, a file that
    // never ends.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_TRUE(refused(run_sim({"--headless", "--probe", "csv:" + dir.file("fifo")}),
                        "not a regular file (a FIFO)"));
    EXPECT_TRUE(refused(run_sim({"--headless", "--probe", "wav:/dev/zero"}),
                        "not a regular file (a character device)"));
}

// The largest files a reader takes, filled with the most samples they can hold: the run's peak
// memory stays within twice those samples as 32-bit values.
TEST(ProbeRecording, TheLargestFilesStayWithinTheirMemory) {
    // 256 MiB, or 268,435,456 bytes; the cast comes before the shift so that it is done in size_t.
    constexpr std::size_t FILE_BYTES = std::size_t{256} << 20;
    struct Case {
        const char* name;
        std::string head;
        std::string fill;  // repeated to the end
        std::size_t samples;
        const char* says;
    };
    const auto le32 = [](std::uint32_t v) {
        std::string s;
        for (int b = 0; b < 4; ++b) s += static_cast<char>(v >> (8 * b));
        return s;
    };
    // What remains after the 44-byte header. At one byte a sample this is also the number of
    // samples, 268,435,412.
    const std::uint32_t data = FILE_BYTES - 44;
    // The two short strings contain zero bytes and so need their length. They say PCM with one
    // channel, then one byte per sample frame and 8 bits; with 8000 samples a second the byte rate
    // is 8000 as well.
    const std::string wav_head = "RIFF" + le32(FILE_BYTES - 8) + "WAVEfmt " + le32(16) +
                                 std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(8000) +
                                 std::string("\x01\x00\x08\x00", 4) + "data" + le32(data);
    // A line of a digit and a line end takes 2 bytes, the least a value can, so the CSV holds
    // about half as many values as it has bytes. Both files go far past the limit of 16,777,216
    // and have to be refused without first storing everything.
    const std::vector<Case> cases = {
        {"values.csv", "# sample rate: 1k\n", "1\n", FILE_BYTES / 2,
         "more than 16777216 values, the most a recording holds"},
        {"eight-bit.wav", wav_head, std::string(1, '\x80'), data,
         "268435412 samples a channel, more than 16777216, the most a recording holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir dir;
        {
            std::ofstream f(dir.file(c.name), std::ios::binary);
            f << c.head;
            // Writing blocks of at least 1 MiB avoids one call per sample.
            std::string block;
            while (block.size() < (1u << 20)) block += c.fill;
            for (std::size_t left = FILE_BYTES - c.head.size(); left > 0;) {
                // The last block is cut to what is left, so the file comes out at exactly
                // FILE_BYTES and agrees with the sizes in the WAV header.
                const std::size_t n = std::min(left, block.size());
                f.write(block.data(), static_cast<std::streamsize>(n));
                left -= n;
            }
        }
        const std::string kind = std::string(c.name).ends_with(".wav") ? "wav:" : "csv:";
        // Started without waiting, because wait4 below collects the exit status and the memory use
        // of this one child together.
        const int pid = start_sim({"--headless", "--probe", kind + dir.file(c.name)},
                                  dir.file("out"), dir.file("err"));
        ASSERT_GT(pid, 0);
        int status = 0;
        struct rusage usage {};
        ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
        SimResult r;
        // A run ended by a signal has no exit code and is given -1, so it is told apart from an
        // ordinary refusal.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const auto err = read_bytes(dir.file("err"));
        if (err) r.err.assign(err->begin(), err->end());
        EXPECT_TRUE(refused(r, c.says));
        // Linux reports ru_maxrss in KiB.
        const double peak = static_cast<double>(usage.ru_maxrss) * 1024;
        // Twice the samples at 4 bytes each: 1 GiB for the CSV and just under 2 GiB for the WAV
        // file.
        EXPECT_LE(peak, 2.0 * 4.0 * static_cast<double>(c.samples));
        std::printf("%s: peak %.0f MiB\n", c.name, peak / (1 << 20));
    }
}

TEST(ProbeOption, BadSpecsAreRefusedBeforeAnythingRuns) {
    struct Bad {
        const char* probe_text;
        const char* says;
    };
    // Each message names the part at fault, so the checks have to run in a fixed order. x.csv is
    // not created here, yet the complaint is about the loop value: the parameters are judged
    // before the file. The lower end of the frequency range is excluded, so 0 is refused.
    const std::vector<Bad> cases = {
        {"", "empty --probe value"},
        {"cosine", "unknown probe kind 'cosine'"},
        {"sine:", "no probe parameters"},
        {"sine:freq", "'freq' needs a value"},
        {"sine:freq=fast", "freq='fast' is not a number"},
        {"sine:freq=0", "freq='0' is out of range"},
        {"sine:freq=1k,freq=2k", "'freq' is given twice"},
        {"sine:duty=20", "'duty' does not belong to sine"},
        {"square:duty=100", "duty='100' is out of range"},
        {"dc:vpp=1", "'vpp' does not belong to dc"},
        {"fo:vpp=5", "'vpp' does not belong to fo (noise, seed)"},
        {"noise:seed=1.5", "seed='1.5' is not a whole number"},
        {"sine:vpp=1x", "vpp='1x' is not a number"},
        {"sine:freq=1k,,vpp=1", "empty probe parameter"},
        {"csv:", "csv:PATH needs a path"},
        {"wav", "wav:PATH needs a path"},
        {"csv:/nonexistent/x.csv", "cannot read probe file '/nonexistent/x.csv'"},
        {"csv:x.csv,loop=sometimes", "loop='sometimes' is not period, whole or off"},
        {"sine:loop=off", "'loop' does not belong to sine"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.probe_text);
        EXPECT_TRUE(refused(run_sim({"--headless", "--probe", b.probe_text}), b.says));
    }
}

TEST(ProbeOption, NumbersInEveryFormAnEngineerTypes) {
    struct Good {
        const char* probe_text;
        const char* key;
        double value;
    };
    // The number travels the whole way here, from the command line through the probe to the state
    // file.
    const std::vector<Good> cases = {
        {"sine:freq=1000", "freq", 1000},     {"sine:freq=1k", "freq", 1000},
        {"sine:freq=2.5M", "freq", 2.5e6},    {"sine:vpp=100m", "vpp", 0.1},
        {"sine:freq=1e3", "freq", 1000},      {"sine:vpp=0.25", "vpp", 0.25},
        {"sine:offset=-1.5", "offset", -1.5}, {"sine:vpp=10u", "vpp", 1e-5},
    };
    for (const Good& g : cases) {
        SCOPED_TRACE(g.probe_text);
        const ProbeRun r = run_probe(g.probe_text, "0");
        // One name serves as both the option's parameter and the field in the state.
        const JsonValue* v = r.doc.at({"probe", g.key});
        ASSERT_NE(v, nullptr);
        EXPECT_DOUBLE_EQ(v->real, g.value);
    }
}

}  // namespace

// Saved-state files: a run split in two at any pass (saved, loaded, carried on) ends with the
// same LCD dump, picture, state document and state as the run in one piece, over random key
// scripts with signals, probes, calendar holds and capture starts; a damaged, truncated or
// foreign file is refused with one line and nothing written.
#include "host/common/files/state_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/core.h"
#include "host/common/files/png_writer.h"
#include "host/common/options/probe_option.h"
#include "host/common/files/state_json.h"
#include "host/runner/headless_run.h"
#include "host/runner_support.h"

namespace {

// What the outputs of a run are made from, and the state it ends in.
struct RunEnd {
    std::vector<std::uint8_t> dump;
    std::vector<std::uint8_t> picture;
    std::string document;
    std::string state;
    std::uint64_t passes = 0;
};

RunEnd run_end(bool embed) {
    RunEnd end;
    static LcdDump dump;
    static ScreenRgb rgb;
    lcd_dump_bytes(dump);
    host_bitmap_to_rgb(rgb);
    end.dump.assign(dump.begin(), dump.end());
    end.picture.assign(rgb.begin(), rgb.end());
    end.document = state_json();
    end.passes = headless_pass_count();
    end.state = state_file_bytes(saved_state_now(end.passes), embed);
    return end;
}

std::uint32_t passes_of(const ScriptStep& step) {
    return step.key != KEY_NONE ? 1 : step.passes;
}

// A random script of keys and idle passes, with now and then a calendar hold, a capture start,
// a new signal or a new probe.
std::vector<ScriptStep> random_script(std::mt19937& rng, HostOptions& options) {
    std::vector<ScriptStep> steps;
    const int length = std::uniform_int_distribution<int>(1, 40)(rng);
    for (int i = 0; i < length; ++i) {
        ScriptStep step;
        const int pick = std::uniform_int_distribution<int>(0, 19)(rng);
        if (pick < 12) {
            step.key = static_cast<KeyCode>(1 + pick % 6);
            step.passes = 1;
        } else if (pick < 16) {
            step.passes = std::uniform_int_distribution<std::uint32_t>(0, 30)(rng);
        } else if (pick == 16) {
            step.clock = std::uniform_int_distribution<std::int64_t>(0, 1'000'000)(rng);
            step.clock_read = std::uniform_int_distribution<std::uint32_t>(0, 200)(rng);
        } else if (pick == 17) {
            step.probe_start = std::uniform_int_distribution<std::int64_t>(0, 5'000'000'000)(rng);
        } else if (pick == 18) {
            SignalSource s;
            s.kind = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 5)(rng));
            s.period = std::uniform_int_distribution<std::uint16_t>(20, 900)(rng);
            options.signals.push_back(s);
            step.new_signal = static_cast<std::uint32_t>(options.signals.size());
        } else if (options.probe != nullptr) {
            // The probe taken off and put back: its time starts again from 0.
            options.probes.push_back(options.probe);
            step.new_probe = static_cast<std::uint32_t>(options.probes.size());
        } else {
            continue;
        }
        steps.push_back(step);
    }
    return steps;
}

// The script cut after pass k: a step of idle passes across the cut is split in two, and
// the steps that run no pass at the cut go to the half keep_at_cut says.
void split_script(const std::vector<ScriptStep>& steps, std::uint64_t k, bool keep_at_cut,
                  std::vector<ScriptStep>& first, std::vector<ScriptStep>& second) {
    std::uint64_t done = 0;
    for (const ScriptStep& step : steps) {
        const std::uint32_t n = passes_of(step);
        if (done + n <= k && !(n == 0 && done == k && !keep_at_cut)) {
            first.push_back(step);
        } else if (done < k) {
            ScriptStep head = step;
            head.passes = static_cast<std::uint32_t>(k - done);
            ScriptStep tail = step;
            tail.passes = static_cast<std::uint32_t>(done + n - k);
            first.push_back(head);
            second.push_back(tail);
        } else {
            second.push_back(step);
        }
        done += n;
    }
}

TEST(StateFile, ARunSplitAnywhereEndsAsTheRunInOnePiece) {
    ScratchDir dir;
    const std::string csv = dir.file("take.csv");
    {
        std::ofstream out(csv);
        out << "# sample rate: 200k\n";
        for (int i = 0; i < 3000; ++i) out << (i % 97) * 0.03 - 1.2 << "\n";
    }
    ProbeSignal recording;
    ASSERT_FALSE(parse_probe_option("csv:" + csv + ",noise=0.05", recording));
    ProbeSignal sine;
    ASSERT_FALSE(parse_probe_option("sine:freq=2.5k,vpp=3,noise=0.1,seed=7", sine));
    // The Fo output follows the menu; the large square clips, so its over-range flag travels.
    ProbeSignal fout;
    ASSERT_FALSE(parse_probe_option("fo", fout));
    ProbeSignal clipped;
    ASSERT_FALSE(parse_probe_option("square:freq=700,vpp=9,offset=2", clipped));
    const std::shared_ptr<const ProbeSignal> probes[] = {
        nullptr, std::make_shared<const ProbeSignal>(sine),
        std::make_shared<const ProbeSignal>(recording), std::make_shared<const ProbeSignal>(fout),
        std::make_shared<const ProbeSignal>(clipped)};

    constexpr int SCRIPTS = 50;
    constexpr int CUTS = 4;  // split points a script, the first and last pass among them
    std::mt19937 rng(20240611);
    for (int n = 0; n < SCRIPTS; ++n) {
        HostOptions whole;
        whole.power_on.signal.kind =
            static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 5)(rng));
        whole.power_on.battery = static_cast<std::uint16_t>(n % 5);
        whole.probe = probes[(n / 2) % std::size(probes)];
        whole.script = random_script(rng, whole);
        whole.passes = std::uniform_int_distribution<std::uint32_t>(0, 30)(rng);
        const std::int64_t t0 = 1'700'000'000 + n * 7919;
        std::uint64_t total = whole.passes;
        for (const ScriptStep& s : whole.script) total += passes_of(s);
        const bool embed = n % 2 == 1;

        ASSERT_TRUE(headless_run(whole, t0));
        const RunEnd expected = run_end(embed);
        ASSERT_EQ(expected.passes, total);

        for (int c = 0; c < CUTS; ++c) {
            const std::uint64_t k =
                c == 0   ? 0
                : c == 1 ? total
                         : std::uniform_int_distribution<std::uint64_t>(0, total)(rng);
            // The further passes go on the script's end, so the cut may fall among them.
            std::vector<ScriptStep> steps = whole.script;
            steps.push_back({KEY_NONE, whole.passes});
            HostOptions first = whole;
            HostOptions second = whole;
            first.script.clear();
            first.passes = 0;
            second.script.clear();
            second.passes = 0;
            split_script(steps, k, c % 2 == 0, first.script, second.script);
            SCOPED_TRACE("script " + std::to_string(n) + ", cut after pass " + std::to_string(k));

            ASSERT_TRUE(headless_run(first, t0));
            const std::string file =
                state_file_bytes(saved_state_now(headless_pass_count()), embed);
            // Another life in between, which the load must leave no trace of.
            HostOptions other;
            other.script = {{KEY_LEFT, 1}, {KEY_PLUS, 1}, {KEY_NONE, 25}};
            other.probe = probes[1];
            ASSERT_TRUE(headless_run(other, 5));
            SavedState loaded;
            const auto err = state_file_parse(file, "split.state", loaded);
            ASSERT_FALSE(err) << *err;
            ASSERT_TRUE(headless_run(second, 0, nullptr, &loaded));
            const RunEnd got = run_end(embed);
            ASSERT_EQ(got.passes, expected.passes);
            ASSERT_TRUE(got.dump == expected.dump);
            ASSERT_TRUE(got.picture == expected.picture);
            ASSERT_EQ(got.document, expected.document);
            ASSERT_TRUE(got.state == expected.state);
        }
    }
}

TEST(StateFile, ARecordingThatChangedIsRefusedUnlessEmbedded) {
    ScratchDir dir;
    const std::string csv = dir.file("take.csv");
    const auto write_csv = [&csv](double scale) {
        std::ofstream out(csv);
        out << "# sample rate: 1M\n";
        for (int i = 0; i < 500; ++i) out << (i % 50) * scale << "\n";
    };
    write_csv(0.01);
    HostOptions options;
    ProbeSignal probe;
    ASSERT_FALSE(parse_probe_option("csv:" + csv, probe));
    options.probe = std::make_shared<const ProbeSignal>(probe);
    options.script = {{KEY_NONE, 20}};
    ASSERT_TRUE(headless_run(options, 1));
    const SavedState now = saved_state_now(headless_pass_count());
    const std::string named = state_file_bytes(now, false);
    const std::string embedded = state_file_bytes(now, true);
    EXPECT_GT(embedded.size(), named.size());
    write_csv(0.02);
    SavedState loaded;
    const auto err = state_file_parse(named, "s", loaded);
    ASSERT_TRUE(err);
    EXPECT_NE(err->find("is not the one the state was saved with"), std::string::npos) << *err;
    EXPECT_FALSE(state_file_parse(embedded, "s", loaded));
    ASSERT_NE(loaded.probe, nullptr);
    EXPECT_EQ(loaded.probe->recording.volts, probe.recording.volts);
}

// The probe samples at the virtual clock in nanoseconds: a file whose clock has slept longer
// than 64 signed bits of them hold is damaged, one at the most they hold is taken.
TEST(StateFile, AClockPastWhatTheProbesNanosecondsHoldIsRefused) {
    HostOptions options;
    options.script = {{KEY_NONE, 5}};
    ASSERT_TRUE(headless_run(options, 1));
    SavedState now = saved_state_now(headless_pass_count());
    const std::uint64_t most = std::numeric_limits<std::int64_t>::max() / 1'000'000;
    for (const auto& [ms, taken] : {std::pair{most, true}, std::pair{most + 1, false},
                                    std::pair{~std::uint64_t{0}, false}}) {
        SCOPED_TRACE(ms);
        now.clock.virtual_ms = ms;
        SavedState loaded;
        const auto err = state_file_parse(state_file_bytes(now, false), "s", loaded);
        EXPECT_EQ(!err, taken) << err.value_or("");
        if (err) {
            EXPECT_NE(err->find("is damaged"), std::string::npos) << *err;
        }
    }
}

// The command line: a state file and a picture taken with --embed-state resume a run; a file
// that is not a whole state of this version is refused in one line, nothing written.
TEST(StateFile, TheRunnerResumesAndRefusesBadFiles) {
    ScratchDir dir;
    const std::string state = dir.file("a.state");
    const std::string shot = dir.file("a.png");
    const std::string plain = dir.file("plain.png");
    ASSERT_EQ(run_sim({"--headless", "--quiet", "--screenshot", plain}).status, 0);
    ASSERT_EQ(run_sim({"--headless", "--quiet", "--clock", "99", "--keys", "LEFT PLUS 40",
                       "--save-state", state, "--screenshot", shot, "--embed-state"})
                  .status,
              0);
    const SimResult whole = run_sim({"--headless", "--quiet", "--clock", "99", "--keys",
                                     "LEFT PLUS 40 M 9", "--lcd-dump", "-"});
    for (const std::string& from : {state, shot}) {
        const SimResult resumed = run_sim(
            {"--headless", "--quiet", "--load-state", from, "--keys", "M 9", "--lcd-dump", "-"});
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_TRUE(resumed.out == whole.out) << from;
    }

    const std::vector<std::uint8_t> good = *read_bytes(state);
    const auto variant = [&](const std::string& name, auto change) {
        std::vector<std::uint8_t> bytes = good;
        change(bytes);
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const struct {
        std::string path;
        const char* says;
    } bad[] = {
        {variant("short", [](auto& b) { b.resize(b.size() - 1); }), "is truncated"},
        {variant("head", [](auto& b) { b.resize(9); }), "is truncated"},
        {variant("flipped", [](auto& b) { b[b.size() / 2] ^= 0x10; }), "is damaged (checksum)"},
        {variant("longer", [](auto& b) { b.push_back(0); }), "is damaged"},
        {variant("version", [](auto& b) { b[8] = 2; }),
         "is of format version 2; this build reads version 1"},
        {variant("foreign", [](auto& b) { b[1] = 'X'; }), "is not a state file"},
        {dir.file("missing"), "cannot read state file"},
        {plain, "holds no saved state"},
    };
    for (const auto& c : bad) {
        const std::vector<std::string> before = dir.entries();
        const SimResult r = run_sim({"--headless", "--load-state", c.path, "--lcd-dump",
                                     dir.file("out.dump"), "--save-state", state});
        EXPECT_TRUE(refused(r, c.says, dir, before)) << c.path;
        EXPECT_EQ(*read_bytes(state), good);
    }
    for (const char* option : {"--signal=sine", "--probe=sine", "--battery=2", "--clock=5"}) {
        EXPECT_TRUE(refused(run_sim({"--headless", "--load-state", state, option}),
                            "cannot go with --load-state"))
            << option;
    }
    EXPECT_TRUE(refused(run_sim({"--headless", "--embed-state"}), "--embed-state"));
    EXPECT_TRUE(refused(run_sim({"--headless", "--save-state", dir.file("s.png")}),
                        "--save-state writes a state file"));
}

}  // namespace

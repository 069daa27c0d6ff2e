// The window's --signal, --probe and --battery options: parsed like the headless runner's, errors
// in one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/options/command_line.h"
#include "host/common/workbench/window_help.h"
#include "host/error_line.h"

namespace {

// Builds a real argv from the list, with the program name first. The pointers are taken only after
// the insert, which may move the strings, and they point into the by-value args, so they hold just
// until the call returns.
bool parse(std::vector<std::string> args, HostOptions& options, std::string& error) {
    args.insert(args.begin(), "hr7413-sim");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return parse_host_args(static_cast<int>(argv.size()), argv.data(), FRONT_SDL, options, error);
}

TEST(DesktopSignalOptions, SignalAndBatteryReachTheOptions) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--signal", "square:period=200,duty=25", "--battery=0"}, o, error)) << error;
    EXPECT_EQ(o.power_on.signal.kind, SIGNAL_SQUARE);
    EXPECT_EQ(o.power_on.signal.period, 200);
    EXPECT_EQ(o.power_on.signal.duty, 25);
    EXPECT_EQ(o.power_on.signal.min, 740);  // a key left out keeps its default
    EXPECT_EQ(o.power_on.battery, 0);

    // Given twice, the last one counts, from the defaults again.
    HostOptions again;
    // Mixes the "--name value" and "--name=value" forms on purpose. The duty of 25 belongs to the
    // first signal only: the second one brings it back to 50.
    ASSERT_TRUE(
        parse({"--signal", "square:duty=25", "--signal=sine", "--battery", "3", "--battery", "4"},
              again, error))
        << error;
    EXPECT_EQ(again.power_on.signal.kind, SIGNAL_SINE);
    EXPECT_EQ(again.power_on.signal.duty, 50);
    EXPECT_EQ(again.power_on.battery, 4);

    const HostOptions plain;
    EXPECT_EQ(plain.power_on.signal.kind, SIGNAL_TRIANGLE);
    EXPECT_EQ(plain.power_on.signal.period, 120);
    EXPECT_EQ(plain.power_on.battery, 4);
}

TEST(DesktopSignalOptions, BadValuesSayWhatIsWrongInOneLine) {
    const struct {
        std::vector<std::string> args;
        // A fragment the message must contain, mostly the offending value itself, so that the user
        // can see which argument was refused.
        const char* in_error;
    } cases[] = {
        {{"--signal", "wobble"}, "unknown signal kind 'wobble'"},
        {{"--signal", "sine:period=1"}, "out of range"},
        {{"--signal", "file:/no/such/file"}, "cannot read"},
        {{"--signal"}, "needs a value"},
        {{"--battery", "5"}, "'5'"},
        {{"--battery", "x"}, "'x'"},
        {{"--battery="}, "--battery"},
    };
    for (const auto& c : cases) {
        HostOptions o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error)) << c.args[0];
        EXPECT_TRUE(says_in_one_line(error, c.in_error)) << c.args[0];
        // A refused value must leave the options at their defaults, battery 4 and the triangle,
        // rather than half applied. Battery takes 0 and 4 but not 5.
        EXPECT_EQ(o.power_on.battery, 4);
        EXPECT_EQ(o.power_on.signal.kind, SIGNAL_TRIANGLE);
    }
}

TEST(DesktopSignalOptions, TheWindowTakesAProbeAndRefusesABadOneInOneLine) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--probe", "square:freq=2.5k,vpp=100m,duty=20"}, o, error)) << error;
    // Stops the test here on null, since the checks below dereference the probe.
    ASSERT_NE(o.probe, nullptr);
    EXPECT_EQ(o.probe->kind, PROBE_SQUARE);
    // The suffixes scale the number: 2.5k becomes 2500 and 100m becomes 0.1.
    EXPECT_DOUBLE_EQ(o.probe->freq, 2500);
    EXPECT_DOUBLE_EQ(o.probe->vpp, 0.1);
    EXPECT_DOUBLE_EQ(o.probe->duty, 20);

    HostOptions bad;
    EXPECT_FALSE(parse({"--probe", "sine:freq=-1"}, bad, error));
    EXPECT_TRUE(says_in_one_line(error, "freq='-1' is out of range"));
    // The probe pointer is null until a valid spec has been parsed, so a refused one leaves no
    // probe behind.
    EXPECT_EQ(bad.probe, nullptr);
}

TEST(DesktopSignalOptions, UsageDocumentsTheOptionsAndTheSnapshotChunk) {
    const std::string usage = window_usage(FRONT_SDL);
    // Plain substring searches: the wording of the help may change as long as these words stay in
    // it.
    for (const char* word : {"--signal SPEC", "--probe SPEC", "--battery N", "file:PATH",
                             "wav:PATH", "sawtooth", "1..99", "hr7413:state"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
}

}  // namespace

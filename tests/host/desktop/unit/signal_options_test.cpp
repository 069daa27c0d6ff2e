// The window's --signal and --battery options: parsed like the headless runner's, errors in
// one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/desktop/options.h"
#include "host/error_line.h"

namespace {

bool parse(std::vector<std::string> args, DesktopOptions& options, std::string& error) {
    args.insert(args.begin(), "hr7413-sim");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return parse_desktop_args(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(DesktopSignalOptions, SignalAndBatteryReachTheOptions) {
    DesktopOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--signal", "square:period=200,duty=25", "--battery=0"}, o, error)) << error;
    EXPECT_EQ(o.signal.kind, SIGNAL_SQUARE);
    EXPECT_EQ(o.signal.period, 200);
    EXPECT_EQ(o.signal.duty, 25);
    EXPECT_EQ(o.signal.min, 740);  // a key left out keeps its default
    EXPECT_EQ(o.battery, 0);

    // Given twice, the last one counts, from the defaults again.
    DesktopOptions again;
    ASSERT_TRUE(
        parse({"--signal", "square:duty=25", "--signal=sine", "--battery", "3", "--battery", "4"},
              again, error))
        << error;
    EXPECT_EQ(again.signal.kind, SIGNAL_SINE);
    EXPECT_EQ(again.signal.duty, 50);
    EXPECT_EQ(again.battery, 4);

    const DesktopOptions plain;
    EXPECT_EQ(plain.signal.kind, SIGNAL_TRIANGLE);
    EXPECT_EQ(plain.signal.period, 120);
    EXPECT_EQ(plain.battery, 4);
}

TEST(DesktopSignalOptions, BadValuesSayWhatIsWrongInOneLine) {
    const struct {
        std::vector<std::string> args;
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
        DesktopOptions o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error)) << c.args[0];
        EXPECT_TRUE(says_in_one_line(error, c.in_error)) << c.args[0];
        EXPECT_EQ(o.battery, 4);
        EXPECT_EQ(o.signal.kind, SIGNAL_TRIANGLE);
    }
}

TEST(DesktopSignalOptions, UsageDocumentsTheOptionsAndTheSnapshotChunk) {
    const std::string usage = desktop_usage();
    for (const char* word :
         {"--signal SPEC", "--battery N", "file:PATH", "sawtooth", "1..99", "hr7413:state"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
}

}  // namespace

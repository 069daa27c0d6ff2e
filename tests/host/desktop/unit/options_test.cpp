/*
 * Checks how a command line becomes HostOptions or an error text, and that the usage text names
 * the options and keys. The parse helper builds an argument list as main would get it and returns
 * all results together, so the tests only compare tables. Each call starts from fresh options, so
 * one case cannot affect the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/options/command_line.h"
#include "host/common/workbench/window_help.h"
#include "host/error_line.h"

namespace {

struct Parsed {
    bool ok;
    HostOptions options;
    std::string error;
};

// The program name goes in before the pointers are taken, as inserting moves the strings. The
// pointers lead into args, this function's own copy, and serve only during the call.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "hr7413-sim");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    Parsed p;
    p.ok =
        parse_host_args(static_cast<int>(argv.size()), argv.data(), FRONT_SDL, p.options, p.error);
    return p;
}

// A value may follow as its own word or after an equals sign, and the last of a repeated option
// wins: --scale 2 then --scale 1 gives 1.
TEST(HostOptions, ValidCommandLines) {
    struct Case {
        std::vector<std::string> args;
        int scale;
        std::uint32_t pass_ms;
        bool log_keys;
        bool help;
    };
    const Case cases[] = {
        {{}, 1, 40, false, false},
        {{"--scale", "3"}, 3, 40, false, false},
        {{"--scale=6", "--pass-ms=0"}, 6, 0, false, false},
        {{"--pass-ms", "100", "--log-keys"}, 1, 100, true, false},
        {{"--scale", "2", "--scale", "1"}, 1, 40, false, false},
        {{"--help"}, 1, 40, false, true},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.scale, c.scale);
        EXPECT_EQ(p.options.pass_ms, c.pass_ms);
        EXPECT_EQ(p.options.log_keys, c.log_keys);
        EXPECT_EQ(p.options.help, c.help);
    }
}

TEST(HostOptions, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* in_error;
    };
    const Case cases[] = {
        {{"--scale", "0"}, "--scale"},        {{"--scale", "7"}, "--scale"},
        {{"--scale", "2x"}, "'2x'"},          {{"--scale", "-1"}, "--scale"},
        {{"--scale"}, "needs a value"},       {{"--pass-ms", "10001"}, "--pass-ms"},
        {{"--pass-ms", ""}, "--pass-ms"},     {{"--log-keys=1"}, "takes no value"},
        {{"--fullscreen"}, "'--fullscreen'"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        // The label needs at least one argument in every case; the empty command line stands only
        // in the valid table.
        EXPECT_FALSE(p.ok) << c.args[0];
        EXPECT_TRUE(says_in_one_line(p.error, c.in_error)) << c.args[0];
    }
}

TEST(HostOptions, UsageListsEveryOptionAndTheKeyMap) {
    const std::string usage = window_usage(FRONT_SDL);
    for (const char* word : {"--scale", "--pass-ms", "--log-keys", "--headless", "--help", "Space",
                             "Up", "Down", "Left", "Right", "Tab", "F12", "<<", ">>"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
}

}  // namespace

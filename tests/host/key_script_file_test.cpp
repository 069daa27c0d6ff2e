#include "host/common/key_script_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/error_line.h"

namespace {

TEST(KeyScriptFile, CommentsLinesOptionsAndCalendarHolds) {
    HostOptions o;
    std::string error;
    const char* text =
        "# a demo\n"
        "--signal sine:period=80   # the probe on the generator\n"
        "--battery 2\n"
        "--clock 1700000000\n"
        "\n"
        "RIGHT + 3   # raise\n"
        "  clock=1700000005 CLOCK=1700000006@17 space\r\n"
        "UP Down 10";
    ASSERT_TRUE(parse_key_script_text(text, "demo.keys", o, error)) << error;
    EXPECT_EQ(o.signal_text, "sine:period=80");
    EXPECT_EQ(o.power_on.signal.kind, SIGNAL_SINE);
    EXPECT_EQ(o.power_on.battery, 2);
    EXPECT_EQ(o.clock, 1700000000);
    const std::vector<ScriptStep> expected = {
        {KEY_RIGHT, 1},
        {KEY_PLUS, 1},
        {KEY_NONE, 3},
        {KEY_NONE, 0, 1700000005, 0},
        {KEY_NONE, 0, 1700000006, 17},
        {KEY_P, 1},
        {KEY_PLUS, 1},
        {KEY_MINUS, 1},
        {KEY_NONE, 10},
    };
    EXPECT_EQ(o.script, expected);

    // The window keeps the real calendar: --clock is passed over, the rest applies.
    HostOptions w;
    w.front = FRONT_SDL;
    ASSERT_TRUE(parse_key_script_text(text, "demo.keys", w, error)) << error;
    EXPECT_FALSE(w.clock.has_value());
    EXPECT_EQ(w.power_on.battery, 2);
}

TEST(KeyScriptFile, ABadLineNamesTheFileAndLineAndChangesNothing) {
    const struct {
        const char* text;
        const char* in_error;
    } cases[] = {
        {"M\n+ PLUSS", "f.keys:2: unknown token 'PLUSS'"},
        {"--screenshot x.png", "f.keys:1: a key script file may set"},
        {"M\n\n--battery 9", "f.keys:3: bad number '9' for --battery"},
        {"--signal wobble", "f.keys:1:"},
        {"CLOCK=", "f.keys:1: unknown token 'CLOCK='"},
        {"CLOCK=5@", "f.keys:1: unknown token"},
        {"CLOCK=x", "f.keys:1: unknown token"},
    };
    for (const auto& c : cases) {
        HostOptions o;
        o.script = {{KEY_M, 1}};
        std::string error;
        EXPECT_FALSE(parse_key_script_text(c.text, "f.keys", o, error)) << c.text;
        EXPECT_TRUE(says_in_one_line(error, c.in_error)) << error;
        EXPECT_EQ(o.script.size(), 1u) << c.text;
        EXPECT_EQ(o.power_on.battery, 4) << c.text;
    }
}

TEST(KeyScriptFile, KeysAtFileOnTheCommandLine) {
    const std::string path = testing::TempDir() + "/script.keys";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("# two keys\nM\n>>\n", f);
    std::fclose(f);
    std::string arg = std::string("@").append(path);
    std::vector<std::string> args = {"hr7413-sim", "--keys", arg, "--battery", "1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    HostOptions o;
    std::string error;
    ASSERT_TRUE(
        parse_host_args(static_cast<int>(argv.size()), argv.data(), FRONT_HEADLESS, o, error))
        << error;
    EXPECT_EQ(o.script, (std::vector<ScriptStep>{{KEY_M, 1}, {KEY_RIGHT, 1}}));
    EXPECT_EQ(o.power_on.battery, 1);

    std::string missing = std::string("@").append(testing::TempDir()).append("/no-such.keys");
    args = {"hr7413-sim", "--keys", missing};
    argv.clear();
    for (std::string& a : args) argv.push_back(a.data());
    EXPECT_FALSE(parse_host_args(3, argv.data(), FRONT_HEADLESS, o, error));
    EXPECT_TRUE(says_in_one_line(error, "cannot read key script")) << error;
}

}  // namespace

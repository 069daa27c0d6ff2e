/*
 * Checks how key scripts become host options, both from text handed straight to
 * parse_key_script_text and from a file named as @path after --keys, which goes through
 * parse_host_args. Keys, waits, clock settings, probe settings and --drop become ScriptStep
 * entries in the order written, while options such as --signal and --battery set fields of
 * HostOptions. The tests compare those steps and fields, or the one-line error when parsing fails.
 * Tests that need real files make them in a temporary folder first.
 */
#include "host/common/options/key_script_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/error_line.h"
#include "host/runner_support.h"

namespace {

// Names match in any case, and one key can have several spellings: both + and UP give KEY_PLUS,
// and space gives KEY_P. A bare number is a wait, so "RIGHT + 3" makes two key steps and then
// KEY_NONE with 3. The text also holds an empty line, a line ending in CR LF and a last line with
// no line end.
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
    // The number after @ goes into the fourth field, 17 here, and is 0 when the token has no @.
    // The three option lines add no steps.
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
    // The front has to be set before parsing, as the parser decides by it whether --clock applies.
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
        {"PROBE=-1", "f.keys:1: unknown token"},
        {"--signal \"file:a#b", "f.keys:1: --signal: no closing quote"},
        {"--signal \"file:a\\qb\"", "f.keys:1: --signal: a backslash in quotes"},
        {"--signal \"file:ab\"c", "f.keys:1: --signal: text after the closing quote"},
        {"--drop", "f.keys:1: --drop needs a file name"},
    };
    for (const auto& c : cases) {
        HostOptions o;
        // A step already in place shows whether a failed parse leaks: "M" and "+" come before the
        // bad PLUSS, and appending them would make the size 3 instead of 1.
        o.script = {{KEY_M, 1}};
        std::string error;
        EXPECT_FALSE(parse_key_script_text(c.text, "f.keys", o, error)) << c.text;
        EXPECT_TRUE(says_in_one_line(error, c.in_error)) << error;
        EXPECT_EQ(o.script.size(), 1u) << c.text;
        // 4 is the battery value of untouched options.
        EXPECT_EQ(o.power_on.battery, 4) << c.text;
    }
}

// Any path survives the file's syntax: written with key_file_value, read back the same, a
// comment after it or not.
TEST(KeyScriptFile, AQuotedValueKeepsWhatTheLineWouldOtherwiseTake) {
    const std::string dir = testing::TempDir();
    for (const std::string name : {"take#2.txt", "say \"hi\".txt", "back\\slash.txt",
                                   "line\nbreak\x1b[1m.txt", " blank ends ", "plain.txt"}) {
        const std::string path = dir + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << name;
        std::fputs("100 3000 100 3000\n", f);
        std::fclose(f);
        const std::string value = key_file_value("file:" + path);
        // A raw line break would end the --signal line early, so it has to be written in an
        // escaped form.
        EXPECT_EQ(value.find('\n'), std::string::npos) << value;
        // Only plain.txt goes unquoted. The value holds the whole path, so this also relies on the
        // temporary folder's own path needing no quotes.
        EXPECT_EQ(value.front() == '"', name != "plain.txt") << value;
        const std::string text = "--signal " + value + "  # the file\nM\n--drop " +
                                 key_file_value(path) + "\nPROBE=12 probe=0 +\n";
        HostOptions o;
        std::string error;
        ASSERT_TRUE(parse_key_script_text(text, "q.keys", o, error)) << error << "\n" << text;
        EXPECT_EQ(o.signal_text, "file:" + path);
        // M, --drop, the two probe settings and + make five steps. --drop takes its place among
        // the keys, while --signal on the first line adds none.
        ASSERT_EQ(o.script.size(), 5u) << text;
        EXPECT_EQ(o.script[1].new_signal, 1u);
        EXPECT_EQ(o.script[2].probe_start, 12);
        EXPECT_EQ(o.script[3].probe_start, 0);
        EXPECT_EQ(o.script[4].key, KEY_PLUS);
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
    // argv points into the strings of args, so args must stay alive and unchanged until the parse
    // is done.
    for (std::string& a : args) argv.push_back(a.data());
    HostOptions o;
    std::string error;
    ASSERT_TRUE(
        parse_host_args(static_cast<int>(argv.size()), argv.data(), FRONT_HEADLESS, o, error))
        << error;
    // The comment line gives no step, and >> is another spelling of KEY_RIGHT.
    EXPECT_EQ(o.script, (std::vector<ScriptStep>{{KEY_M, 1}, {KEY_RIGHT, 1}}));
    EXPECT_EQ(o.power_on.battery, 1);

    std::string missing = std::string("@").append(testing::TempDir()).append("/no-such.keys");
    args = {"hr7413-sim", "--keys", missing};
    // Assigning args anew leaves the old pointers stale, so argv is rebuilt before the second
    // parse.
    argv.clear();
    for (std::string& a : args) argv.push_back(a.data());
    EXPECT_FALSE(parse_host_args(3, argv.data(), FRONT_HEADLESS, o, error));
    EXPECT_TRUE(says_in_one_line(error, "cannot read key script")) << error;
}

// Only a regular file up to the cap is read, for either front: a FIFO would wait for a writer
// for ever, /dev/zero never ends and a folder reads as nothing. The file is not changed in
// any case and the options keep their script.
TEST(KeyScriptFile, OnlyARegularFileUpToTheCapIsRead) {
    const ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // M, the cap less two blanks and a line end come to exactly the cap; the next file, M and a
    // full cap of blanks, is one byte over. The inner braces close each stream, so the bytes are
    // on disk before the parser reads them.
    const std::string at_cap = dir.file("at-cap.keys");
    { std::ofstream(at_cap) << "M" << std::string(KEY_SCRIPT_FILE_MAX_BYTES - 2, ' ') << "\n"; }
    const std::string over = dir.file("over.keys");
    { std::ofstream(over) << "M" << std::string(KEY_SCRIPT_FILE_MAX_BYTES, ' '); }
    const std::string cap =
        "more than " + std::to_string(KEY_SCRIPT_FILE_MAX_BYTES) + " bytes, the most it may hold";
    const struct {
        std::string path;
        std::string reason;  // empty: read
    } cases[] = {
        {dir.file("fifo"), "not a regular file (a FIFO)"},
        {"/dev/zero", "not a regular file (a character device)"},
        {dir.file("folder"), "Is a directory"},
        {dir.file("missing.keys"), "No such file or directory"},
        {over, cap},
        {at_cap, ""},
    };
    for (const FrontEnd front : {FRONT_HEADLESS, FRONT_SDL}) {
        for (const auto& c : cases) {
            std::string arg = "@" + c.path;
            std::vector<std::string> args = {"hr7413-sim", "--keys", arg};
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            // Fresh options for each case, so a script read in one cannot pass for the result of
            // another.
            HostOptions o;
            std::string error;
            const bool read = parse_host_args(3, argv.data(), front, o, error);
            if (c.reason.empty()) {
                EXPECT_TRUE(read) << error;
                EXPECT_EQ(o.script, (std::vector<ScriptStep>{{KEY_M, 1}}));
            } else {
                EXPECT_FALSE(read) << c.path;
                // The whole message is compared, so the path as given and the exact reason both
                // matter.
                EXPECT_EQ(error, "cannot read key script '" + c.path + "': " + c.reason);
            }
        }
    }
}

}  // namespace

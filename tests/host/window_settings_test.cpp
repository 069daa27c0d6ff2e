/*
 * Exercises the window's kept settings from file to use: the path comes from the environment, a
 * file there is read or turned down as damaged, its values are filled in behind the command
 * line's, and the close writes the run's choices back. The file tests share a fixture that gives
 * each a folder of its own under /tmp. Most cases sit in tables whose row name or input is printed
 * with a failure. One test changes XDG_CONFIG_HOME and HOME for the whole process, so it has to
 * put both back at its end.
 */
#include "host/common/workbench/window_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/common/workbench/window_start.h"
#include "host/error_line.h"

namespace {

// A fresh folder for one test's files, removed after it.
class WindowSettingsFile : public ::testing::Test {
   protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so name has to be a writable array and not a
        // pointer to a literal. If it fails, the fatal check leaves SetUp with dir still empty and
        // gtest skips the test body.
        char name[] = "/tmp/hr7413-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

// Values that a careless writer or reader would lose: a negative x, a pass time of 0 that still
// counts as set, and text that needs quoting. signal is not set here; the round trip test gives it
// a WindowSettings of its own.
WindowSettings everything() {
    WindowSettings s;
    s.scale = 3;
    s.has_position = true;
    s.x = -40;  // a screen left of the first
    s.y = 120;
    s.has_pass_ms = true;
    s.pass_ms = 0;
    s.probe = "wav:/data/take #2.wav";  // '#' and a blank: written quoted
    s.pictures = "/home/u/Bilder/\xe7\xa4\xba\xe6\xb3\xa2 \"scope\"";
    return s;
}

TEST_F(WindowSettingsFile, WhatIsWrittenReadsBackTheSameThroughAFolderMadeForIt) {
    // Neither config nor hr7413-sim exists in the fresh folder, so the first write has to make
    // both levels. The second write finds the file of the first and must replace it whole, or the
    // default settings would read back with leftovers.
    const std::string path = dir + "/config/hr7413-sim/settings";
    for (const WindowSettings& kept : {everything(), WindowSettings{}}) {
        std::string error;
        ASSERT_TRUE(write_window_settings(path, kept, error)) << error;
        WindowSettings read;
        read.scale = 5;  // every field is replaced, none kept from before
        ASSERT_EQ(read_window_settings(path, read, error), SettingsFile::READ) << error;
        EXPECT_EQ(read, kept) << window_settings_text(kept);
    }
    WindowSettings signal_only;
    signal_only.signal = "file:/tmp/wave.txt";
    WindowSettings read;
    std::string error;
    ASSERT_TRUE(parse_window_settings(window_settings_text(signal_only), read, error)) << error;
    EXPECT_EQ(read, signal_only);
}

TEST_F(WindowSettingsFile, AMissingFileIsAFirstStartAndADamagedOneIsOneLineAndNothingRead) {
    // Filled beforehand, so that a read which clears or changes its target without success is
    // noticed.
    WindowSettings read = everything();
    std::string error;
    EXPECT_EQ(read_window_settings(dir + "/none/settings", read, error), SettingsFile::ABSENT);
    EXPECT_EQ(read, everything());

    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"scale 3\nscale 9\n", "line 2: scale is 1..6"},
        {"position 10\n", "line 1: position is two whole numbers X Y"},
        {"position 10 x\n", "line 1: position is two whole numbers X Y"},
        {"pass-ms -1\n", "line 1: pass-ms is 0..10000"},
        {"pictures \"/a\n", "line 1: no closing quote"},
        {"signal\n", "line 1: signal needs a value"},
        {"\x89PNG\r\n\x1a\n", "line 1: not a setting"},
        {"# ok\nScale 2\n", "line 2: not a setting"},
    };
    const std::string path = dir + "/settings";
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary) << c.text;
        // Filled again for each row, so a row's check doesn't depend on what the row before left
        // behind.
        read = everything();
        ASSERT_EQ(read_window_settings(path, read, error), SettingsFile::DAMAGED) << c.text;
        EXPECT_EQ(read, everything()) << c.text;
        EXPECT_TRUE(says_in_one_line(error, "damaged settings file '" + path + "' (" + c.reason +
                                                "); the settings are ignored and written anew "
                                                "at the close"))
            << error;
    }
    // A folder where the file should be is damaged too, not fatal.
    std::filesystem::create_directory(dir + "/folder");
    EXPECT_EQ(read_window_settings(dir + "/folder", read, error), SettingsFile::DAMAGED);
    // A later version's setting is skipped, what is known still read.
    ASSERT_TRUE(parse_window_settings("theme dark\r\nscale 2\r\n", read, error)) << error;
    // The carriage return of a "\r\n" line end is not taken as part of the value: "scale 2\r\n"
    // gives 2.
    EXPECT_EQ(read.scale, 2);
}

// A window run from its start to its close: what the file held, what the command line gave,
// where the window stood and the folder chosen, and what the file holds after.
TEST_F(WindowSettingsFile, AtTheCloseTheRunsChoicesAreKeptButNotAScaleTheWindowChose) {
    const std::string path = dir + "/hr7413-sim/settings";
    const struct {
        const char* name;
        const char* before;  // nullptr: no file
        bool scale_given;
        bool no_config;
        const char* pictures;  // chosen during the run; "" none
        const char* after;     // nullptr: no file written
    } cases[] = {
        {"a first start", nullptr, false, false, "",
         "position 10 -20\n"},  // the scale it fitted itself to is not kept, nor a pace
        {"a first start with --scale and a folder", nullptr, true, false, "/p",
         "scale 2\nposition 10 -20\npictures /p\n"},
        {"the kept ones come back", "scale 3\nposition 1 1\npass-ms 20\npictures /q\n", false,
         false, "", "scale 3\nposition 10 -20\npass-ms 20\npictures /q\n"},
        {"the command line wins", "scale 3\npictures /q\n", true, false, "/p",
         "scale 2\nposition 10 -20\npictures /p\n"},
        {"--no-config", nullptr, true, true, "/p", nullptr},
    };
    for (const auto& c : cases) {
        // The rows share one path; without this the file written by one row would be the next
        // one's, and "a first start" would not be one.
        std::filesystem::remove_all(dir + "/hr7413-sim");
        if (c.before != nullptr) {
            std::string error;
            WindowSettings kept;
            ASSERT_TRUE(parse_window_settings(c.before, kept, error)) << c.name;
            // The row's text goes through the parser and the writer, so the file opened below has
            // the form that a real close leaves.
            ASSERT_TRUE(write_window_settings(path, kept, error)) << error;
        }
        HostOptions options;
        options.front = FRONT_SDL;
        options.no_config = c.no_config;
        if (c.scale_given) {
            options.scale = 2;
            options.scale_given = true;
        }
        // What the opening returns is handed to the close with the same options. In the row "the
        // kept ones come back" the stored position 1 1 gives way to 10 -20, while scale 3, pass-ms
        // 20 and, as no folder was chosen, /q stay.
        const WindowStart start = window_settings_open(path, options);
        EXPECT_EQ(start.first_start, c.before == nullptr && !c.no_config) << c.name;
        window_settings_close(start, options, 10, -20, c.pictures);
        std::ifstream in(path);
        const std::string written((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        if (c.after == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        } else {
            // The file's first line is left out of the comparison. Without any newline find gives
            // npos, npos + 1 wraps to 0 and the whole text is compared, so a missing file fails
            // here and does not throw.
            EXPECT_EQ(written.substr(written.find('\n') + 1), c.after) << c.name;
        }
    }
}

TEST(WindowSettings, ThePathFollowsXdgConfigHomeThenHome) {
    const char* saved_config = std::getenv("XDG_CONFIG_HOME");
    const char* saved_home = std::getenv("HOME");
    // Copied now, because setenv and unsetenv may invalidate what getenv returned. Afterwards the
    // two pointers only tell whether the variable was set at all.
    const std::string old_config = saved_config ? saved_config : "";
    const std::string old_home = saved_home ? saved_home : "";
    const struct {
        const char* config;  // nullptr: unset
        const char* home;
        const char* path;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/hr7413-sim/settings"},
        {nullptr, "/home/u", "/home/u/.config/hr7413-sim/settings"},
        {"relative/cfg", "/home/u", "/home/u/.config/hr7413-sim/settings"},
        {"", "/home/u", "/home/u/.config/hr7413-sim/settings"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // An empty or relative XDG_CONFIG_HOME counts as none and HOME is used; with neither
        // variable set the path is empty.
        c.config ? ::setenv("XDG_CONFIG_HOME", c.config, 1) : ::unsetenv("XDG_CONFIG_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(window_settings_path(), c.path) << (c.config ? c.config : "(unset)");
    }
    saved_config ? ::setenv("XDG_CONFIG_HOME", old_config.c_str(), 1)
                 : ::unsetenv("XDG_CONFIG_HOME");
    saved_home ? ::setenv("HOME", old_home.c_str(), 1) : ::unsetenv("HOME");
}

// What the window would run with: the command line read, then the settings filled in.
HostOptions with_settings(std::vector<const char*> args, const WindowSettings& s,
                          std::vector<std::string>& problems) {
    // The parser expects main's layout, with the program name at index 0. args is a copy, so the
    // caller's table keeps its rows as they are.
    args.insert(args.begin(), "hr7413-sim");
    HostOptions options;
    std::string error;
    EXPECT_TRUE(parse_host_args(static_cast<int>(args.size()), const_cast<char**>(args.data()),
                                FRONT_SDL, options, error))
        << error;
    // Has to come after the parsing: only then do the options tell what the command line gave and
    // the settings must leave alone.
    apply_window_settings(s, options, problems);
    return options;
}

TEST(WindowSettings, TheCommandLineWinsOverEverySetting) {
    WindowSettings kept;
    kept.scale = 3;
    kept.has_pass_ms = true;
    kept.pass_ms = 10;
    kept.probe = "sine:freq=1k";
    // kept holds scale 3, pass-ms 10 and a probe. A 0 given on the command line is a value, not an
    // absence: "--pass-ms 0" ends as 0, not as the kept 10.
    const struct {
        std::vector<const char*> args;
        int scale;
        std::uint32_t pass_ms;
        const char* signal;
        const char* probe;
    } cases[] = {
        {{}, 3, 10, "", "sine:freq=1k"},
        {{"--scale", "1", "--pass-ms", "40"}, 1, 40, "", "sine:freq=1k"},
        {{"--pass-ms", "0"}, 3, 0, "", "sine:freq=1k"},
        // Naming a signal names no probe: the kept probe stays off.
        {{"--signal", "square"}, 3, 10, "square", ""},
        {{"--probe", "dc:offset=1"}, 3, 10, "", "dc:offset=1"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> problems;
        const HostOptions o = with_settings(c.args, kept, problems);
        const std::string line = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_TRUE(problems.empty()) << line;
        EXPECT_EQ(o.scale, c.scale) << line;
        // True in the first row as well, where no argument names a scale: a kept scale counts as
        // given.
        EXPECT_TRUE(o.scale_given) << line;
        EXPECT_EQ(o.pass_ms, c.pass_ms) << line;
        EXPECT_EQ(o.signal_text, c.signal) << line;
        EXPECT_EQ(o.probe_text, c.probe) << line;
        EXPECT_EQ(o.probe != nullptr, c.probe[0] != '\0') << line;
    }
    // Nothing kept: the window fits itself and runs at the default pace.
    std::vector<std::string> problems;
    const HostOptions plain = with_settings({}, WindowSettings{}, problems);
    EXPECT_FALSE(plain.scale_given);
    EXPECT_EQ(plain.pass_ms, DEFAULT_PASS_MS);
}

TEST(WindowSettings, AKeptSignalThatNoLongerReadsIsLeftOutWithOneLine) {
    WindowSettings kept;
    kept.scale = 2;
    kept.signal = "file:/nonexistent/wave.txt";
    std::vector<std::string> problems;
    const HostOptions o = with_settings({}, kept, problems);
    // Fatal, because problems[0] is read next and must exist.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with("the last signal is left out: ")) << problems[0];
    EXPECT_EQ(problems[0].find('\n'), std::string::npos);
    EXPECT_EQ(o.signal_text, "");
    EXPECT_EQ(o.scale, 2);  // the rest still applies
}

TEST(WindowSettings, APositionCountsAsShownWhileATitleBarsWorthIsOnAScreen) {
    // Each screen is x, y, width, height; the window tried is 464 by 256. At x -400 there are 464
    // - 400 = 64 pixels left on the screen, which is enough; at 1920 + 1280 - 63 there are 63,
    // which is not.
    const ScreenRect two[] = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const struct {
        int x, y;
        bool shown;
    } cases[] = {
        {100, 100, true},   {2500, 900, true},             // on either screen
        {1900, 500, true},  {-400, 10, true},              // across the edge, the strip still there
        {-420, 10, false},  {1920 + 1280 - 63, 0, false},  // too little left on screen
        {100, -10, false},  {100, 1070, false},            // the top strip off the top, the bottom
        {3300, 100, false}, {2500, 1030, false},           // off every screen, below the second
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_position_shown(c.x, c.y, 464, 256, two), c.shown) << c.x << "," << c.y;
    }
    // With no screens at all, no position counts as shown.
    EXPECT_FALSE(window_position_shown(0, 0, 464, 256, {}));
}

}  // namespace

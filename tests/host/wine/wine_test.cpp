// hr7413-sim.exe under Wine. Its resources (icon, version, manifest) and its subsystem are
// those of a Windows GUI program. Headless, every output is the Linux build's byte for byte
// and every golden frame's pixels come out; windowed, on a private Xvfb, every button and key
// acts as in the headless runner, a held button repeats, --scale 2 stays crisp, the scale
// follows the DPI, the workbench's keys act, the messages other programs may send are
// served, and every way of closing ends with status 0 and exactly "Start ... \nend.\n". The
// installer installs it for the user, with its Start menu entry, and the uninstaller leaves
// nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/workbench/window_help.h"
#include "host/common/workbench/window_title.h"
#include "host/png_text.h"
#include "lcd_expectation.h"
#include "panel_buttons.h"
#include "window_session.h"
#include "x11_harness.h"

namespace {

// The title in the user's interface language, which Wine takes from the locale: the device's
// Chinese title under a Chinese one, the English words otherwise.
const std::string TITLE(window_title(posix_message_language()));

std::string from_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Set by scripts/test-windows; WINEPREFIX and WINEDEBUG reach every child through the
// inherited environment.
const std::string WINE = from_env("WINE");
const std::string EXE = from_env("HR7413_EXE");
const std::string SEND_MESSAGE = from_env("HR7413_SEND_MESSAGE");
const std::string INSTALLER = from_env("HR7413_INSTALLER");

struct RunResult {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// A GUI program joins Wine's desktop even headless: one joined without a display would stand
// in the way of the next window, so every run gets the test's display (Windows always has a
// desktop).
RunResult run(std::vector<std::string> argv) {
    const std::string dir = temp_dir();
    Child child;
    RunResult r;
    if (!child.start(argv, {"DISPLAY=" + from_env("HR7413_DISPLAY")}, dir + "/out", dir + "/err")) {
        return r;
    }
    r.status = child.wait(60000);
    r.out = read_file(dir + "/out");
    r.err = read_file(dir + "/err");
    std::filesystem::remove_all(dir);
    return r;
}

std::vector<std::string> exe(std::vector<std::string> args) {
    args.insert(args.begin(), {WINE, EXE});
    return args;
}

std::vector<std::string> linux_sim(std::vector<std::string> args) {
    static const std::string sim = HR7413_SIM;
    args.insert(args.begin(), sim);
    return args;
}

// Paths as the Windows program sees the same files: the Unix root is drive Z:.
std::string windows_path(const std::string& path) {
    std::string p = "Z:" + path;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

class WineEnvironment : public ::testing::Environment {
   public:
    void SetUp() override {
        ASSERT_FALSE(WINE.empty() || EXE.empty() || SEND_MESSAGE.empty() || INSTALLER.empty())
            << "run through scripts/test-windows (WINE, HR7413_EXE, HR7413_SEND_MESSAGE, "
               "HR7413_INSTALLER)";
        // scripts/test-windows brings its own Xvfb; otherwise one is started here.
        display = from_env("HR7413_DISPLAY");
        if (!display.empty()) return;
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        display = server.display();
    }
    void TearDown() override { server.stop(); }
    XServer server;
    std::string display;
};

WineEnvironment* wine_env = nullptr;

// ---- the file ------------------------------------------------------------------------

TEST(Executable, AGuiProgramWithItsIconVersionAndManifest) {
    const auto headers = run_output({"x86_64-w64-mingw32-objdump", "-p", EXE}, "");
    ASSERT_TRUE(headers);
    EXPECT_NE(headers->find("(Windows GUI)"), std::string::npos) << "not a GUI program";
    const auto headers_of_sections = run_output({"x86_64-w64-mingw32-objdump", "-h", EXE}, "");
    ASSERT_TRUE(headers_of_sections);
    EXPECT_EQ(headers_of_sections->find(".debug_"), std::string::npos) << "debug data shipped";
    EXPECT_NE(headers_of_sections->find(".gnu_debuglink"), std::string::npos);

    const auto resources = run_output({"x86_64-w64-mingw32-windres", "-i", EXE, "-O", "rc"}, "");
    ASSERT_TRUE(resources);
    const std::string& rc = *resources;
    // One group of the emblem at every size of the Linux icons (256 is written 0).
    EXPECT_NE(rc.find("Has 7 elements."), std::string::npos) << rc.substr(0, 2000);
    for (const char* size : {"\\020\\020", "\\030\\030", "\\040\\040", "\\060\\060", "\\100\\100",
                             "\\200\\200", "\\000\\000"}) {
        EXPECT_NE(rc.find(std::string("\"") + size + "\\000\\000\", 1, 32,"), std::string::npos)
            << "no icon of size " << size;
    }
    const std::string version = HR7413_VERSION;
    for (const std::string& text :
         {"VALUE \"FileVersion\", \"" + version + "\"",
          "VALUE \"ProductVersion\", \"" + version + "\"",
          std::string("VALUE \"ProductName\", \"HR7413 simulator\""),
          std::string("VALUE \"FileDescription\", \"HR7413 pocket oscilloscope simulator\""),
          std::string("PerMonitorV2"), std::string("Microsoft.Windows.Common-Controls"),
          std::string("version=\"\"6.0.0.0\"\"")}) {
        EXPECT_NE(rc.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(count_lines(rc, "1 24 /* RT_MANIFEST */"), 1) << "not exactly one manifest";
}

// ---- headless --------------------------------------------------------------------------

struct GoldenCase {
    std::string name, keys;
    std::vector<std::string> options;  // the runner options of the case's first line
};

// The check cases of tests/golden: NAME.keys, its first line "# options: ...", then keys
// (and comments).
std::vector<GoldenCase> golden_cases() {
    std::vector<GoldenCase> cases;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(HR7413_GOLDEN_DIR)) {
        if (entry.path().extension() == ".keys") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        GoldenCase c;
        c.name = file.stem().string();
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string word;
            if (line.rfind("# options:", 0) == 0) {
                words >> word >> word;  // "#" "options:"
                while (words >> word) c.options.push_back(word);
                continue;
            }
            // '#' starts a comment, as in any key script file.
            words.str(line.substr(0, line.find('#')));
            while (words >> word) c.keys += (c.keys.empty() ? "" : " ") + word;
        }
        cases.push_back(c);
    }
    return cases;
}

TEST(Headless, GoldenFramesAndEveryOutputAsTheLinuxBuildWritesThem) {
    const std::vector<GoldenCase> cases = golden_cases();
    ASSERT_GE(cases.size(), 5u);
    const std::string dir = temp_dir();
    for (const GoldenCase& c : cases) {
        std::vector<std::string> session = {"--headless", "--keys", c.keys};
        session.insert(session.end(), c.options.begin(), c.options.end());
        const auto outputs = [&](const std::string& prefix, bool windows) {
            const auto path = [&](const char* ext) {
                const std::string p = dir + "/" + prefix + "-" + c.name + ext;
                return windows ? windows_path(p) : p;
            };
            std::vector<std::string> args = session;
            args.insert(args.end(), {"--lcd-dump", path(".bin"), "--screenshot", path(".png"),
                                     "--state-json", path(".json")});
            return args;
        };
        const RunResult w = run(exe(outputs("exe", true)));
        const RunResult l = run(linux_sim(outputs("linux", false)));
        ASSERT_EQ(w.status, 0) << c.name << ": " << w.err;
        ASSERT_EQ(l.status, 0) << c.name << ": " << l.err;
        EXPECT_EQ(w.out, "Start ... \nend.\n") << c.name;
        EXPECT_EQ(w.err, "") << c.name;
        for (const char* ext : {".bin", ".png", ".json"}) {
            const std::string mine = read_file(dir + "/exe-" + c.name + ext);
            EXPECT_FALSE(mine.empty()) << c.name << ext;
            EXPECT_TRUE(mine == read_file(dir + "/linux-" + c.name + ext))
                << c.name << ext << " differs from the Linux build's";
        }
        RgbImage shot, golden;
        ASSERT_TRUE(read_png(dir + "/exe-" + c.name + ".png", shot)) << c.name;
        ASSERT_TRUE(read_png(std::string(HR7413_GOLDEN_DIR "/") + c.name + ".png", golden));
        EXPECT_EQ(shot.width, golden.width);
        EXPECT_EQ(shot.height, golden.height);
        EXPECT_TRUE(shot.rgb == golden.rgb) << c.name << ": not the golden frame's pixels";
    }
    std::filesystem::remove_all(dir);
}

// The same bytes on both sides for what the command line itself prints or refuses.
TEST(Headless, UsageSignalsAndRefusalsAsOnLinux) {
    const std::vector<std::vector<std::string>> command_lines = {
        {"--headless", "--help"},
        {"--help"},
        {"--version"},
        {"--headless", "--signal", "square:period=200,min=500,max=3500", "--battery", "1", "--keys",
         "RIGHT P 12", "--clock", "1700000000", "--state-json", "NUL"},
        {"--headless", "--passes", "x"},
        {"--headless", "--keys", "UP"},
        {"--headless", "--signal", "sine:period=1"},
        {"--scale", "7"},
        {"--pass-ms", "10001"},
    };
    for (const auto& args : command_lines) {
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        std::vector<std::string> linux_args = args;
        // NUL is the null device on Windows: written directly, as /dev/null is here.
        std::replace(linux_args.begin(), linux_args.end(), std::string("NUL"),
                     std::string("/dev/null"));
        const RunResult w = run(exe(args));
        const RunResult l = run(linux_sim(linux_args));
        ASSERT_TRUE(w.status.has_value()) << shown;
        EXPECT_EQ(w.status, l.status) << shown;
        EXPECT_EQ(w.err, l.err) << shown;
        // The window's --help is the table's for the Windows window: its options and keys.
        if (args.front() == "--help") {
            EXPECT_EQ(w.out, window_usage(FRONT_WIN32));
        } else {
            EXPECT_EQ(w.out, l.out) << shown;
        }
    }
}

// Options of the common table that the Windows window does not carry out are refused with
// the command line's usual error rather than taken and ignored.
TEST(Window, OptionsItDoesNotCarryOutAreRefused) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--passes", "3"}, {"--lcd-dump", "d.bin"}, {"--quiet"}}) {
        const RunResult w = run(exe(args));
        EXPECT_EQ(w.status, 2) << args[0];
        EXPECT_EQ(w.out, "");
        EXPECT_EQ(w.err, "hr7413-sim: unknown option '" + args[0] + "' (see --help)\n");
    }
}

// ---- the window ------------------------------------------------------------------------

// The prefix's own user folder (drive_c/users/NAME), empty when the prefix has none.
std::filesystem::path wine_user_folder() {
    const std::filesystem::path users =
        std::filesystem::path(from_env("WINEPREFIX")) / "drive_c" / "users";
    std::error_code ec;
    for (const auto& user : std::filesystem::directory_iterator(users, ec)) {
        if (user.path().filename() != "Public" &&
            std::filesystem::is_directory(user.path() / "AppData" / "Roaming", ec)) {
            return user.path();
        }
    }
    return {};
}

// Where the .exe keeps its settings: %APPDATA%\hr7413-sim\settings; empty when the prefix
// has no user folder.
std::string settings_file() {
    const std::filesystem::path user = wine_user_folder();
    return user.empty() ? "" : (user / "AppData" / "Roaming" / "hr7413-sim" / "settings").string();
}

// The prefix is one for the whole run: a session starts without settings, so that none sees
// what another left, unless the test shares them between its sessions.
std::vector<std::string> settings_for(std::vector<std::string> args, bool shared_settings) {
    if (!shared_settings) {
        std::error_code ignored;
        std::filesystem::remove(settings_file(), ignored);
    }
    return args;
}

// How long a change the window was asked for may take to show: Wine on a loaded machine may
// take seconds. Each wait ends as soon as the change shows.
constexpr int SHOWS_WITHIN_MS = 10000;

// A running hr7413-sim.exe with its window found and painted. Its folder goes with it unless
// the test failed. Wine may take long to show a first window on a loaded machine: the wait
// ends as soon as it shows, so only a window that never comes costs the whole of it.
class Session : public WindowSession {
   public:
    explicit Session(std::vector<std::string> args = {}, bool shared_settings = false,
                     const std::string& cwd = {})
        : WindowSession(exe(settings_for(std::move(args), shared_settings)), {}, display(),
                        HR7413_SIM, 40000, cwd) {}
    ~Session() {
        if (child().pid() >= 0) child().signal(SIGKILL);
        if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir());
    }

    static const std::string& display() { return wine_env->display; }

    // The message tool, run in the same prefix; its standard output.
    std::string send(std::vector<std::string> args) {
        args.insert(args.begin(), {WINE, SEND_MESSAGE});
        const std::optional<std::string> out = run_output(args, display());
        EXPECT_TRUE(out.has_value()) << "send_message " << args[2];
        return out.value_or("");
    }
    std::optional<int> wait_exit() { return child().wait(15000); }
};

TEST(Window, TitleClientAreaAndPanelOfAFixedWindow) {
    Session s;
    ASSERT_TRUE(s.ready()) << s.err();
    EXPECT_EQ(s.x().title(s.window()), TITLE);
    int w = 0, h = 0;
    ASSERT_TRUE(s.x().fixed_size(s.window(), w, h)) << "the window is resizable";
    std::istringstream client(s.send({"client"}));
    int cx = -1, cy = -1, cw = 0, ch = 0;
    client >> cx >> cy >> cw >> ch;
    EXPECT_EQ(cw, 464);
    EXPECT_EQ(ch, 240);
    const RgbImage image = s.capture();
    ASSERT_EQ(image.width, 464);
    ASSERT_EQ(image.height, 240);
    // The panel strip is one colour wherever no button is; each button differs from it.
    for (const auto& [x, y] : {std::pair{320, 0}, {463, 239}, {380, 110}, {330, 20}}) {
        EXPECT_EQ(image.at(x, y), s.panel_colour()) << x << ", " << y;
    }
    for (const Button& b : BUTTONS) {
        // The caption: pixels inside the edges that are not the button's face.
        const std::uint32_t face = image.at(b.x + 4, b.y + 4);
        int caption_pixels = 0;
        for (int y = b.y + 4; y < b.y + 36; ++y) {
            for (int x = b.x + 4; x < b.x + 36; ++x) caption_pixels += image.at(x, y) != face;
        }
        EXPECT_GE(caption_pixels, 4) << b.caption << " has no caption";
        // The common controls v6 draw a frame around the face (the classic style had a light
        // and a dark edge).
        EXPECT_NE(image.at(b.x, b.y + 20), face) << b.caption << " has no frame";
        EXPECT_NE(image.at(b.x + 39, b.y + 20), face) << b.caption << " has no frame";
        EXPECT_NE(image.at(b.x - 1, b.y + 20), image.at(b.x + 39, b.y + 20)) << b.caption;
    }
    s.send({"command", "1000"});
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Window, EveryButtonAndKeyActsAsInTheHeadlessRunner) {
    Session s({"--log-keys"});
    ASSERT_TRUE(s.ready()) << s.err();
    expect_every_button_and_key_as_headless(s, 10000, [&s] {
        s.key("alt+F4");
        return s.wait_exit();
    });
}

TEST(Window, AHeldButtonRepeatsAndAFastSecondClickCounts) {
    Session s({"--log-keys"});
    ASSERT_TRUE(s.ready()) << s.err();
    ASSERT_EQ(s.wait_for(s.expect_after(""), 10000), 0);
    const Button& b = BUTTON_PLUS;
    s.xdotool(pointer_over(b, s.window()));
    const RgbImage raised = s.capture();
    const RgbImage held = s.hold(b);
    sleep_ms(300);
    int changed_while_held = 0;
    for (int y = b.y; y < b.y + 40; ++y) {
        for (int x = b.x; x < b.x + 40; ++x) changed_while_held += held.at(x, y) != raised.at(x, y);
    }
    EXPECT_GT(changed_while_held, 20) << "the held button does not look pressed";
    expect_a_held_plus_pushed_as_often_as_it_repeats(s);

    // Two quick clicks, which Windows reports as a click and a double click: two pushes.
    std::vector<std::string> twice = pointer_over(BUTTON_M, s.window());
    twice.insert(twice.end(), {"click", "--repeat", "2", "--delay", "80", "1"});
    s.xdotool(twice);
    // Held while a keyboard key goes down: the key ends the repeat.
    std::vector<std::string> keyed = pointer_over(BUTTON_MINUS, s.window());
    keyed.insert(keyed.end(),
                 {"mousedown", "1", "sleep", "0.4", "key", "Left", "sleep", "0.5", "mouseup", "1"});
    s.xdotool(keyed);
    sleep_ms(300);
    s.x().request_close(s.window());
    EXPECT_EQ(s.wait_exit(), 0);
    const std::string err = s.err();
    EXPECT_EQ(count_lines(err, "key 2 "), 2) << err;
    EXPECT_GE(count_lines(err, "key 4 "), 3) << err;  // 0, 250, 317, 384 ms
    EXPECT_LE(count_lines(err, "key 4 "), 5) << err;
    EXPECT_EQ(count_lines(err, "key 5 "), 1) << err;
    EXPECT_EQ(err.substr(err.rfind("key ", err.size() - 2), 6), "key 5 ") << err;
}

TEST(Window, ScaledWindowKeepsTheLcdPixelsCrisp) {
    Session s({"--scale", "2"});
    ASSERT_TRUE(s.ready()) << s.err();
    const RgbImage first = s.capture();
    ASSERT_EQ(first.width, 928);
    ASSERT_EQ(first.height, 480);
    ASSERT_EQ(s.wait_for(s.expect_after(""), 10000, 2), 0);
    s.click(BUTTON_PLUS, 2);
    ASSERT_EQ(s.wait_for(s.expect_after("+"), 5000, 2), 0) << "a click on the scaled button";
    const RgbImage image = s.capture();
    int blurred = 0;
    for (int y = 0; y < 480; y += 2) {
        for (int x = 0; x < 640; x += 2) {
            const std::uint32_t v = image.at(x, y);
            blurred +=
                image.at(x + 1, y) != v || image.at(x, y + 1) != v || image.at(x + 1, y + 1) != v;
        }
    }
    EXPECT_EQ(blurred, 0);
    s.x().request_close(s.window());
    EXPECT_EQ(s.wait_exit(), 0);
}

// --probe reaches the window, and the title says "over range" while the signal goes past the
// ADC's reach: 10 V at 0.5V/Div is, and at 5V/Div it is not.
TEST(Window, AProbeSignalPastTheAdcsReachShowsInTheTitleWhileItLasts) {
    Session s({"--probe", "dc:offset=10"});
    ASSERT_TRUE(s.ready()) << s.err();
    expect_over_range_only_while_it_lasts(s, TITLE);
    s.x().request_close(s.window());
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Window, F12SavesTheLcdWithItsStateInTheWorkingFolder) {
    Session s({"--signal", "square:period=200,min=500,max=3500", "--battery", "1"});
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    s.key("space");  // HOLD: the picture and the window agree
    const Expectation e = [&] {
        Expectation x;
        EXPECT_TRUE(headless_expectation(HR7413_SIM, "P", s.dir(), x));
        return x;
    }();
    s.key("F12");
    std::string err;
    for (const std::int64_t end = now_ms() + 5000; now_ms() < end; sleep_ms(10)) {
        err = s.err();
        if (err.find(".png\n") != std::string::npos) break;
    }
    std::string saved_path;
    for (const auto& entry : std::filesystem::directory_iterator(s.dir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("hr7413-", 0) == 0 && name.size() == 26 && name.ends_with(".png")) {
            saved_path = entry.path().string();
            EXPECT_NE(err.find(name), std::string::npos) << err;
        }
    }
    ASSERT_FALSE(saved_path.empty()) << err;
    const std::string state = png_chunk_text(saved_path, "hr7413:state");
    EXPECT_NE(state.find("\"battery\": 1,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"kind\": \"square\""), std::string::npos) << state;
    RgbImage saved;
    ASSERT_TRUE(read_png(saved_path, saved));
    EXPECT_EQ(saved.width, 320);
    EXPECT_EQ(saved.height, 240);
    s.send({"command", "1000"});
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.out(), "Start ... \nend.\n");
}

// Started in a folder nobody may write into (even root: /proc), F12 saves into the user's
// Pictures folder, and the window said so at the start.
TEST(Window, F12FromAFolderThatCannotBeWrittenSavesIntoThePicturesFolder) {
    Session s({}, false, "/proc");
    ASSERT_TRUE(s.ready()) << s.err();
    const std::string said = s.err_holding("pictures go to ");
    EXPECT_NE(said.find("the working folder cannot be written; pictures go to "), std::string::npos)
        << said;
    EXPECT_NE(said.find("Pictures"), std::string::npos) << said;
    s.point_at_lcd();
    s.key("F12");
    const std::string err = s.err_holding(".png\n");
    const std::filesystem::path pictures = wine_user_folder() / "Pictures";
    std::string saved;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(pictures, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("hr7413-", 0) == 0 && name.ends_with(".png") &&
            err.find(name) != std::string::npos) {
            saved = entry.path().string();
        }
    }
    ASSERT_FALSE(saved.empty()) << "no picture named in '" << err << "' in " << pictures;
    RgbImage image;
    EXPECT_TRUE(read_png(saved, image));
    EXPECT_EQ(image.width, 320);
    std::filesystem::remove(saved, ec);
    s.x().request_close(s.window());
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Window, PutPixelRequestsFromAnotherProgramReachTheWindow) {
    Session s;
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    // A key given before the window shows its first frame may be lost, and a pass in RUN may
    // draw over the corner: the pixel is put only once the window holds the HOLD frame.
    ASSERT_EQ(s.wait_for(s.expect_after(""), 10000), 0);
    s.key("space");  // HOLD: nothing redraws the corner
    ASSERT_EQ(s.wait_for(s.expect_after("P"), 10000), 0) << "HOLD was not taken";
    // Host colour 0x0000FF is red; row 239 is the top line.
    s.send({"put-pixel", "0x0000FF", "239", "0"});
    s.send({"put-pixel", "0x00FF00", "240", "0"});  // off the screen: ignored
    s.send({"put-pixel", "0x00FF00", "0", "320"});  // off the screen: ignored
    bool red = false;
    for (const std::int64_t end = now_ms() + SHOWS_WITHIN_MS; !red && now_ms() < end;
         sleep_ms(10)) {
        red = s.capture().at(0, 0) == 0xFF0000;
    }
    EXPECT_TRUE(red);
    const RgbImage image = s.capture();
    EXPECT_NE(image.at(0, 239), 0x00FF00u);
    s.send({"command", "1000"});
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Window, EveryWayOfClosingEndsWithStatusZero) {
    // A GUI program has no console of its own, so Ctrl+C reaches it only in a command
    // prompt's console it attached to; Wine gives a program started from a shell none.
    enum Way { CLOSE_BOX, ALT_F4, CLOSE_COMMAND };
    struct Case {
        const char* name;
        Way way;
    };
    for (const Case& c : {Case{"close box", CLOSE_BOX}, Case{"Alt+F4", ALT_F4},
                          Case{"close command", CLOSE_COMMAND}}) {
        Session s;
        ASSERT_TRUE(s.ready()) << c.name << ": " << s.err();
        sleep_ms(1200);
        const std::int64_t asked = now_ms();
        switch (c.way) {
            case CLOSE_BOX:
                s.x().request_close(s.window());
                break;
            case ALT_F4:
                s.point_at_lcd();
                s.key("alt+F4");
                break;
            case CLOSE_COMMAND:
                // A notification code other than 0 is not the close command.
                s.send({"command", std::to_string(1 << 16 | 1000)});
                sleep_ms(500);
                EXPECT_FALSE(s.child().wait(0).has_value()) << "closed by a notification";
                s.send({"command", "1000"});
                break;
        }
        expect_clean_end(s, s.wait_exit(), c.name, asked);
    }
}

// ---- the workbench ---------------------------------------------------------------------

std::string title_of(Session& s) {
    return s.x().title(s.window());
}

// The file a "saved NAME" line names, in the session's folder, ending in ending.
std::string saved_file(Session& s, const std::string& ending) {
    const std::string err = s.err_holding(ending + "\n");
    const std::size_t end = err.find(ending + "\n");
    if (end == std::string::npos) return "";
    const std::size_t start = err.rfind(' ', end) + 1;
    std::string name = err.substr(start, end + ending.size() - start);
    if (!name.starts_with("Z:\\")) return s.dir() + "/" + name;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name.substr(2);  // the Unix root is drive Z:
}

std::optional<int> close_window(Session& s) {
    s.send({"command", "1000"});
    return s.wait_exit();
}

TEST(Window, F1AndQuestionMarkShowTheKeyListAndAnyKeyOrClickClosesIt) {
    Session s({"--log-keys"});
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    ASSERT_EQ(s.wait_for(s.expect_after(""), 10000), 0);
    const RgbImage plain = s.capture();
    const struct {
        const char* opens;
        const char* closes;  // a key, or nullptr for a click where a button was
    } cases[] = {{"F1", "a"}, {"question", "space"}, {"F1", nullptr}};
    for (const auto& c : cases) {
        s.key(c.opens);
        RgbImage shown;
        for (const std::int64_t end = now_ms() + SHOWS_WITHIN_MS; now_ms() < end; sleep_ms(20)) {
            shown = s.capture();
            if (shown.at(463, 0) != s.panel_colour()) break;
        }
        // Over the panel and the LCD alike: the buttons give way to the list.
        EXPECT_NE(shown.at(463, 0), s.panel_colour()) << c.opens;
        int changed = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 320; x < 464; ++x) changed += shown.at(x, y) != plain.at(x, y);
        }
        EXPECT_GT(changed, 144 * 240 / 2) << c.opens;
        EXPECT_TRUE(s.close_key_list(c.closes)) << c.opens;
    }
    EXPECT_EQ(close_window(s), 0);
    // The keys and the click that closed the list went nowhere else.
    EXPECT_EQ(count_lines(s.err(), "key "), 0) << s.err();
}

TEST(Window, PauseHoldsThePassesAndF6RunsOneWhileTheKeysWait) {
    Session s({"--log-keys"});
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    ASSERT_EQ(s.wait_for(s.expect_after(""), 10000), 0);
    s.key("F5");
    EXPECT_NE(s.title_holding("paused").find("paused"), std::string::npos);
    sleep_ms(100);
    const RgbImage paused = s.capture();
    s.key("Up");    // waits in the queue
    sleep_ms(600);  // more than a blink period
    EXPECT_TRUE(s.capture().rgb == paused.rgb) << "a pass ran";
    s.key("F6");  // the pass that takes the key
    s.key("F6");  // and the one that draws it
    const Expectation raised = s.expect_after("+");
    bool drawn = false;
    for (const std::int64_t end = now_ms() + SHOWS_WITHIN_MS; !drawn && now_ms() < end;
         sleep_ms(20)) {
        drawn = !(s.capture().rgb == paused.rgb);
    }
    EXPECT_TRUE(drawn) << "F6 ran no pass";
    s.key("Pause");
    EXPECT_EQ(s.wait_for(raised, 5000), 0);
    std::string title;
    for (const std::int64_t end = now_ms() + SHOWS_WITHIN_MS; title != TITLE && now_ms() < end;) {
        title = title_of(s);
        sleep_ms(20);
    }
    EXPECT_EQ(title, TITLE);
    EXPECT_EQ(close_window(s), 0);
    EXPECT_EQ(count_lines(s.err(), "key 3 "), 1) << s.err();
}

TEST(Window, AKeyScriptPlaysThenARecordedSessionReplaysHeadlessToTheF12Picture) {
    Session s({"--record", "session.keys", "--keys", "RIGHT UP"});
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    ASSERT_EQ(s.wait_for(s.expect_after("RIGHT UP"), 10000), 0) << "the script did not play";
    s.xdotool({"key", "--delay", "40", "Up", "m", "Down"});
    sleep_ms(400);
    s.key("F12");
    const std::string png = saved_file(s, ".png");
    ASSERT_FALSE(png.empty()) << s.err();
    // The title says so too, for a user without a console.
    EXPECT_NE(s.title_holding(" - saved ").find(" - saved "), std::string::npos) << title_of(s);
    expect_replayed_to_the_picture(s, png);
    EXPECT_EQ(close_window(s), 0) << s.err();
    const std::string whole = expect_whole_session_replays(s);
    EXPECT_NE(whole.find(">>"), std::string::npos) << "the script's keys: " << whole;
}

TEST(Window, F9AndF8StartAndStopARecordingAndAGif) {
    Session s;
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    ASSERT_EQ(s.wait_for(s.expect_after(""), 10000), 0);
    s.key("F9");
    s.key("F8");
    EXPECT_NE(s.title_holding("recording, GIF").find("recording, GIF"), std::string::npos);
    s.xdotool({"key", "--delay", "40", "Right", "Up", "Up", "Down"});
    sleep_ms(500);
    s.key("F8");
    s.key("F9");
    const std::string keys = saved_file(s, ".keys");
    const std::string err = s.err_holding("saved GIF with ");
    const std::string gif_line = "recording GIF ";
    const std::size_t at = err.find(gif_line);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string gif =
        s.dir() + "/" + err.substr(at + gif_line.size(), err.find('\n', at) - at - gif_line.size());
    const std::string text = read_file(gif);
    EXPECT_TRUE(text.starts_with("GIF89a") && text.size() > 1000) << gif;
    const std::string recording = read_file(keys);
    const std::size_t mark = recording.find("# F9: recording started");
    ASSERT_NE(mark, std::string::npos) << recording;
    std::string pressed;
    std::istringstream words(recording.substr(mark));
    for (std::string w; words >> w;) {
        if (w == ">>" || w == "+" || w == "-") pressed += w + " ";
    }
    EXPECT_EQ(pressed, ">> + + - ") << recording;
    EXPECT_EQ(close_window(s), 0);
}

TEST(Window, TheScaleFollowsTheScreenAndItsDpi) {
    const auto client_width = [](Session& s) {
        std::istringstream client(s.send({"client"}));
        int x = 0, y = 0, w = 0, h = 0;
        client >> x >> y >> w >> h;
        return std::pair{w, h};
    };
    {
        // The test server's screen is 1280 x 800: 6 does not fit, 2 does.
        Session s({"--scale", "6"});
        ASSERT_TRUE(s.ready()) << s.err();
        EXPECT_EQ(client_width(s), (std::pair{928, 480}));
        EXPECT_EQ(s.err(),
                  "hr7413-sim: --scale 6 does not fit the screen (1280 x 800 usable); the "
                  "window opens at --scale 2\n");
        EXPECT_NE(title_of(s).find("does not fit"), std::string::npos) << title_of(s);
        EXPECT_EQ(close_window(s), 0);
    }
    Session s;
    ASSERT_TRUE(s.ready()) << s.err();
    EXPECT_EQ(client_width(s), (std::pair{464, 240})) << "96 dpi: half the screen takes 1";
    // At 200 % a window of scale 1 would be half the size the user expects.
    s.send({"dpi", "192"});
    std::pair<int, int> size;
    for (const std::int64_t end = now_ms() + SHOWS_WITHIN_MS; now_ms() < end; sleep_ms(20)) {
        size = client_width(s);
        if (size.first != 464) break;
    }
    EXPECT_EQ(size, (std::pair{928, 480}));
    ASSERT_EQ(s.wait_for(s.expect_after(""), 10000, 2), 0) << "the LCD at scale 2";
    s.send({"dpi", "96"});
    for (const std::int64_t end = now_ms() + SHOWS_WITHIN_MS; now_ms() < end; sleep_ms(20)) {
        size = client_width(s);
        if (size.first == 464) break;
    }
    EXPECT_EQ(size, (std::pair{464, 240}));
    EXPECT_EQ(close_window(s), 0);
    EXPECT_EQ(s.err(), "");
}

// Ctrl+O's dialog takes a signal file as a drop does, and the title says what happened.
TEST(Window, TheFileDialogOpensASignalFile) {
    Session s;
    ASSERT_TRUE(s.ready()) << s.err();
    const std::string file = s.dir() + "/steps.txt";
    {
        std::ofstream out(file);
        for (int i = 0; i < 300; ++i) out << (i % 60 < 20 ? 3200 : 900) << "\n";
    }
    s.point_at_lcd();
    ASSERT_EQ(s.wait_for(s.expect_after(""), 10000), 0);
    s.key("ctrl+o");
    std::optional<std::string> dialog;
    for (const std::int64_t end = now_ms() + 10000; now_ms() < end; sleep_ms(100)) {
        dialog = run_output({"xdotool", "search", "--name", "Open a signal or capture file"},
                            Session::display());
        if (dialog && !dialog->empty()) break;
    }
    ASSERT_TRUE(dialog && !dialog->empty()) << "no file dialog";
    sleep_ms(500);
    s.xdotool({"type", "--delay", "10", windows_path(file)});
    s.key("Return");
    const std::string err = s.err_holding("the signal is now ", 10000);
    EXPECT_NE(err.find("the signal is now " + windows_path(file)), std::string::npos) << err;
    EXPECT_NE(s.title_holding("the signal is now").find("steps.txt"), std::string::npos);
    EXPECT_EQ(close_window(s), 0);
}

// The settings across runs, as the SDL window keeps its own: the scale and the pace given,
// the place where the window stood while a screen still shows it; the command line wins,
// --no-config leaves the file alone, a damaged one is one line and written anew.
TEST(Window, SettingsBringBackScalePlaceAndPaceTheCommandLineWinsAndNoConfigLeavesThemAlone) {
    const std::string file = settings_file();
    ASSERT_FALSE(file.empty()) << "no AppData folder in the wine prefix " << from_env("WINEPREFIX");
    {
        Session s({"--scale", "2", "--pass-ms", "20"});
        ASSERT_TRUE(s.ready()) << s.err();
        ASSERT_EQ(close_window(s), 0) << s.err();
        EXPECT_EQ(s.err(), "");
    }
    const std::string first = read_file(file);
    for (const char* line : {"\nscale 2\n", "\npass-ms 20\n", "\nposition "}) {
        EXPECT_NE(first.find(line), std::string::npos) << line << " not in\n" << first;
    }
    // Where the window stands with no place kept: the client area's corner at the close.
    const std::size_t at = first.find("\nposition ");
    const std::string default_place = first.substr(at, first.find('\n', at + 1) - at + 1);
    // A place of the test's own: the window stands there, and says so at the close.
    const auto write_settings = [&file](const std::string& text) {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr) << file;
        std::fputs(text.c_str(), out);
        std::fclose(out);
    };
    ASSERT_NO_FATAL_FAILURE(write_settings("scale 2\nposition 100 80\npass-ms 20\n"));
    const struct {
        std::vector<std::string> args;
        int width;
        const char* kept_after;  // lines of the file after the close; nullptr: untouched
    } cases[] = {
        {{}, 928, "\nscale 2\nposition 100 80\npass-ms 20\n"},
        {{"--no-config"}, 464, nullptr},  // the test's screen fits itself at 1
        {{"--scale", "1", "--pass-ms", "30"}, 464, "\nscale 1\nposition 100 80\npass-ms 30\n"},
    };
    for (const auto& c : cases) {
        const std::string line = c.args.empty() ? "(no options)" : c.args[0];
        const std::string before = read_file(file);
        Session s(c.args, true);
        ASSERT_TRUE(s.ready()) << line << ": " << s.err();
        EXPECT_EQ(s.capture().width, c.width) << line;
        ASSERT_EQ(close_window(s), 0) << line << ": " << s.err();
        EXPECT_EQ(s.err(), "") << line;
        if (c.kept_after == nullptr) {
            EXPECT_EQ(read_file(file), before) << line;
        } else {
            EXPECT_NE(read_file(file).find(c.kept_after), std::string::npos) << line << ":\n"
                                                                             << read_file(file);
        }
    }

    // A place no screen shows any more: the window opens where it would without one.
    ASSERT_NO_FATAL_FAILURE(write_settings("position 5000 4000\n"));
    {
        Session s({}, true);
        ASSERT_TRUE(s.ready()) << s.err();
        ASSERT_EQ(close_window(s), 0) << s.err();
        EXPECT_NE(read_file(file).find(default_place), std::string::npos)
            << default_place << " not in\n"
            << read_file(file);
    }

    // A damaged file: one line, the window as without settings, the file made whole again.
    ASSERT_NO_FATAL_FAILURE(write_settings("scale 2\nposition 50\n"));
    {
        Session s({}, true);
        ASSERT_TRUE(s.ready()) << s.err();
        EXPECT_EQ(s.capture().width, 464);
        ASSERT_EQ(close_window(s), 0);
        EXPECT_EQ(count_lines(s.err(), "hr7413-sim: damaged settings file "), 1) << s.err();
        EXPECT_EQ(s.err().find('\n'), s.err().size() - 1) << s.err();
        EXPECT_EQ(read_file(file).find("position 50\n"), std::string::npos) << read_file(file);
    }
    std::filesystem::remove(file);
}

// ---- the installer ---------------------------------------------------------------------

TEST(Installer, InstallsForTheUserWithAMenuEntryAndUninstallsLeavingNothing) {
    const std::string dir = temp_dir();
    // No blank in it: Wine would quote the argument, and NSIS takes /D= unquoted only.
    const std::string target = dir + "/hr7413-sim";
    const std::string prefix = from_env("WINEPREFIX");
    const auto menu_entry = [&prefix]() -> std::string {
        for (const auto& e :
             std::filesystem::recursive_directory_iterator(prefix + "/drive_c/users")) {
            if (e.path().filename() == "HR7413 simulator.lnk") return e.path().string();
        }
        return "";
    };
    const RunResult installed = run({WINE, INSTALLER, "/S", "/D=" + windows_path(target)});
    ASSERT_EQ(installed.status, 0) << installed.err;
    for (const char* name : {"hr7413-sim.exe", "README.txt", "uninstall.exe"}) {
        EXPECT_TRUE(std::filesystem::exists(target + "/" + name)) << name;
    }
    const std::string entry = menu_entry();
    ASSERT_FALSE(entry.empty()) << "no Start menu entry";
    EXPECT_NE(read_file(entry).find("hr7413-sim.exe"), std::string::npos);
    // The installed program runs a golden case to its frame.
    const std::vector<GoldenCase> cases = golden_cases();
    ASSERT_FALSE(cases.empty());
    const GoldenCase& c = cases.front();
    std::vector<std::string> args = {WINE, target + "/hr7413-sim.exe", "--headless", "--keys",
                                     c.keys};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--screenshot", windows_path(dir + "/shot.png")});
    const RunResult ran = run(args);
    ASSERT_EQ(ran.status, 0) << ran.err;
    RgbImage shot, golden;
    ASSERT_TRUE(read_png(dir + "/shot.png", shot));
    ASSERT_TRUE(read_png(std::string(HR7413_GOLDEN_DIR "/") + c.name + ".png", golden));
    EXPECT_TRUE(shot.rgb == golden.rgb) << c.name;

    // The uninstaller runs a copy of itself and returns at once: its work is waited for.
    const RunResult removed = run({WINE, target + "/uninstall.exe", "/S"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    for (const std::int64_t end = now_ms() + 20000;
         std::filesystem::exists(target) && now_ms() < end;) {
        sleep_ms(100);
    }
    EXPECT_FALSE(std::filesystem::exists(target)) << "the program's folder stays";
    EXPECT_EQ(menu_entry(), "") << "the Start menu entry stays";
    const auto key =
        run_output({WINE, "reg", "query",
                    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\hr7413-sim"},
                   "");
    EXPECT_TRUE(!key || key->find("DisplayName") == std::string::npos) << *key;
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wine_env = new WineEnvironment;
    ::testing::AddGlobalTestEnvironment(wine_env);  // owned by gtest from here on
    return RUN_ALL_TESTS();
}

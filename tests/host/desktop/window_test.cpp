// hr7413-sim's window in a real X server: a private Xvfb, input through xdotool, and the
// window's own pixels compared with the headless runner's screenshot of the same keys.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/workbench/window_layout.h"
#include "host/png_text.h"
#include "lcd_expectation.h"
#include "panel_buttons.h"
#include "window_session.h"
#include "x11_harness.h"

namespace {

// The title under the language every session here runs in (sim_env), and under Chinese.
const char* const TITLE = "HR7413 pocket oscilloscope - interface evaluation demo V1.01";
const char* const CHINESE_TITLE =
    "HR7413\u8896\u73cd\u793a\u6ce2\u5668\u64cd\u4f5c\u754c\u9762\u8bc4\u4f30\u6f14\u793a"
    "\u7248V1.01";
// The client area: the LCD and the panel, and the status line under both.
constexpr int CLIENT_HEIGHT = 256;

// The panel as the host draws it: its light grey, and the raised face of a button.
constexpr std::uint32_t PANEL_COLOUR = 0xE3E3E3;
constexpr std::uint32_t FACE_COLOUR = 0xF0F0F0;

// The environment of every hr7413-sim started here besides the display: for a build under
// LeakSanitizer, the system libraries' own leaks suppressed; an English language whatever
// the test's own; and extra, which may set the language again.
std::vector<std::string> sim_env(const std::vector<std::string>& extra = {}) {
    const char* lsan = std::getenv("LSAN_OPTIONS");
    std::string options = lsan != nullptr && lsan[0] != '\0' ? std::string(lsan) + ":" : "";
    options += "print_suppressions=0:suppressions=" HR7413_LSAN_SUPPRESSIONS;
    std::vector<std::string> env = {"LSAN_OPTIONS=" + options};
    // The language variables the extra leaves out are emptied, so that the one it gives
    // decides; without any, LC_ALL does.
    const auto given = [&extra](const char* name) {
        return std::any_of(extra.begin(), extra.end(), [name](const std::string& e) {
            return e.starts_with(std::string(name) + "=");
        });
    };
    const bool any_given = given("LC_ALL") || given("LC_MESSAGES") || given("LANG");
    for (const char* name : {"LC_MESSAGES", "LANG"}) {
        if (!given(name)) env.push_back(std::string(name) + "=");
    }
    if (!given("LC_ALL")) env.push_back(any_given ? "LC_ALL=" : "LC_ALL=C.UTF-8");
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<std::string> sim_args(std::vector<std::string> args) {
    args.insert(args.begin(), HR7413_SIM);
    return args;
}

// One Xvfb for the whole test program.
class XvfbEnvironment : public ::testing::Environment {
   public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
    }
    void TearDown() override { server.stop(); }
    XServer server;
};

XvfbEnvironment* xvfb = nullptr;

// A running hr7413-sim with its window found.
class Session : public WindowSession {
   public:
    // On the test program's server, or on the one whose display is given.
    explicit Session(std::vector<std::string> args = {}, const std::string& on = {},
                     const std::vector<std::string>& env = {})
        : WindowSession(sim_args(std::move(args)), sim_env(env), on.empty() ? display() : on,
                        HR7413_SIM, 10000) {}

    static const std::string& display() { return xvfb->server.display(); }

    // Presses F12 and waits for the picture's path on standard error; empty when none
    // appears within five seconds.
    std::string press_f12() {
        key("F12");
        std::string text;
        for (const std::int64_t end = now_ms() + 5000; now_ms() < end; sleep_ms(10)) {
            text = err();
            if (text.find(".png\n") != std::string::npos) break;
        }
        const std::size_t at = text.find(dir() + "/hr7413-");
        if (at == std::string::npos) return "";
        return text.substr(at, text.find('\n', at) - at);
    }

    // Closes the window the way a window manager does and waits for the exit status.
    std::optional<int> close() {
        x().request_close(window());
        return child().wait(10000);
    }
};

TEST(Window, TitleSizeAndPanelOfAFixedWindow) {
    Session s;
    ASSERT_TRUE(s.ready()) << s.err();
    EXPECT_EQ(s.x().title(s.window()), TITLE);
    int w = 0, h = 0;
    ASSERT_TRUE(s.x().fixed_size(s.window(), w, h)) << "the window is resizable";
    EXPECT_EQ(w, 464);
    EXPECT_EQ(h, CLIENT_HEIGHT);
    const RgbImage image = s.capture();
    ASSERT_EQ(image.width, 464);
    ASSERT_EQ(image.height, CLIENT_HEIGHT);
    // The panel strip between the LCD and the buttons, and below the cross.
    EXPECT_EQ(image.at(320, 0), PANEL_COLOUR);
    EXPECT_EQ(image.at(463, 239), PANEL_COLOUR);
    EXPECT_EQ(image.at(380, 110), PANEL_COLOUR);  // the empty centre of the cross
    for (const Button& b : BUTTONS) {
        EXPECT_EQ(image.at(b.x + 3, b.y + 3), FACE_COLOUR) << b.caption;
        EXPECT_NE(image.at(b.x, b.y), image.at(b.x + 39, b.y + 39)) << b.caption << " looks flat";
        int caption_pixels = 0;
        for (int y = b.y + 4; y < b.y + 36; ++y) {
            for (int x = b.x + 4; x < b.x + 36; ++x) caption_pixels += image.at(x, y) == 0;
        }
        EXPECT_GE(caption_pixels, 4) << b.caption << " has no caption";
    }
    ASSERT_EQ(s.close(), 0);
}

// The title in both of its X11 names, WM_NAME in the encoding its type says, and the class
// the desktop entry names for docks to match.
TEST(Window, TheTitleFollowsTheLanguageInBothNamesAndTheEntryNamesItsClass) {
    const std::string entry = read_file(HR7413_DESKTOP_ENTRY);
    const std::size_t at = entry.find("\nStartupWMClass=");
    ASSERT_NE(at, std::string::npos) << entry;
    const std::string wm_class = entry.substr(at + 16, entry.find('\n', at + 1) - at - 16);
    const struct {
        const char* language;
        const char* title;
        const char* legacy_type;
    } cases[] = {
        {"LANG=zh_CN.UTF-8", CHINESE_TITLE, "COMPOUND_TEXT"},
        {"LANG=de_DE.UTF-8", TITLE, "STRING"},
    };
    for (const auto& c : cases) {
        Session s({}, {}, {c.language});
        ASSERT_TRUE(s.ready()) << c.language << ": " << s.err();
        // xprop decodes COMPOUND_TEXT into its own locale's encoding.
        const auto names =
            run_output({"env", "LC_ALL=C.UTF-8", "xprop", "-id", std::to_string(s.window()),
                        "WM_NAME", "_NET_WM_NAME", "WM_CLASS"},
                       Session::display());
        ASSERT_TRUE(names) << "xprop failed";
        EXPECT_EQ(*names, std::string("WM_NAME(") + c.legacy_type + ") = \"" + c.title +
                              "\"\n_NET_WM_NAME(UTF8_STRING) = \"" + c.title +
                              "\"\nWM_CLASS(STRING) = \"" + wm_class + "\", \"" + wm_class + "\"\n")
            << c.language;
        EXPECT_EQ(s.close(), 0);
    }
}

// The rightmost column of the status line that is not the panel's grey, -1 for an empty line;
// in window pixels at scale 1.
int status_extent(const RgbImage& image) {
    const int scale = image.width / WINDOW_WIDTH;
    int right = -1;
    for (int y = WINDOW_HEIGHT * scale; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) != PANEL_COLOUR) right = std::max(right, x / scale);
        }
    }
    return right;
}

// Polls the window until its status line's extent passes the test; the last extent.
int wait_for_status(Session& s, bool (*wanted)(int), int timeout_ms) {
    int extent = -2;
    for (const std::int64_t end = now_ms() + timeout_ms; now_ms() < end; sleep_ms(20)) {
        extent = status_extent(s.capture());
        if (wanted(extent)) break;
    }
    return extent;
}

TEST(Window, TheStatusLineShowsTheHintThenAMessageForAFewSecondsAndTheLcdStaysExact) {
    Session s;  // a first start: its settings folder is empty
    ASSERT_TRUE(s.ready()) << s.err();
    // "F1: keys", eight characters from the line's margin.
    const int hint = wait_for_status(
        s, [](int x) { return x >= 0; }, 2000);
    EXPECT_GT(hint, 4 + 5 * 8);
    EXPECT_LT(hint, 4 + 8 * 8);
    s.point_at_lcd();
    s.key("space");  // HOLD, so that the picture and the window agree
    const Expectation e = s.expect_after("P");
    ASSERT_EQ(s.wait_for(e, 5000), 0) << s.dir();
    const std::string path = s.press_f12();
    ASSERT_FALSE(path.empty()) << s.err();
    // "saved /tmp/.../hr7413-....png", elided to the line's width.
    const int saved = wait_for_status(
        s, [](int x) { return x > 400; }, 2000);
    EXPECT_GT(saved, 400);
    EXPECT_EQ(s.wait_for(e, 1000), 0) << "the message reached the LCD " << s.dir();
    RgbImage picture;
    ASSERT_TRUE(read_png(path, picture)) << path;
    EXPECT_EQ(mismatches(picture, e), 0);
    // Gone after its few seconds, with nothing else to show.
    EXPECT_EQ(wait_for_status(
                  s, [](int x) { return x < 0; }, 6000),
              -1);
    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(count_lines(s.err(), "hr7413-sim: saved "), 1) << s.err();
}

// Where a window stands, from xdotool.
bool window_place(Session& s, int& x, int& y) {
    const auto geometry = run_output({"xdotool", "getwindowgeometry", std::to_string(s.window())},
                                     Session::display());
    if (!geometry) return false;
    const std::size_t at = geometry->find("Position: ");
    return at != std::string::npos &&
           std::sscanf(geometry->c_str() + at, "Position: %d,%d", &x, &y) == 2;
}

TEST(Window, SettingsBringBackScalePlaceAndPaceTheCommandLineWinsAndNoConfigIgnoresThem) {
    const std::string config = temp_dir();
    const std::string file = config + "/hr7413-sim/settings";
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config};
    {
        Session s({"--scale", "2", "--pass-ms", "20"}, {}, env);
        ASSERT_TRUE(s.ready()) << s.err();
        s.xdotool({"windowmove", std::to_string(s.window()), "50", "60"});
        int x = -1, y = -1;
        for (const std::int64_t end = now_ms() + 2000; now_ms() < end && x != 50; sleep_ms(20)) {
            ASSERT_TRUE(window_place(s, x, y));
        }
        sleep_ms(200);  // the window hears of its move
        ASSERT_EQ(s.close(), 0) << s.err();
    }
    const std::string kept = read_file(file);
    for (const char* line : {"\nscale 2\n", "\nposition 50 60\n", "\npass-ms 20\n"}) {
        EXPECT_NE(kept.find(line), std::string::npos) << line << " not in\n" << kept;
    }
    const struct {
        std::vector<std::string> args;
        int width;
        bool placed;             // where the settings put it
        const char* kept_after;  // the scale line after the close; nullptr: the file untouched
    } cases[] = {
        {{}, 928, true, "\nscale 2\n"},
        {{"--no-config"}, 464, false, nullptr},        // the test server's screen fits itself at 1
        {{"--scale", "1"}, 464, true, "\nscale 1\n"},  // and is kept for the next start
    };
    for (const auto& c : cases) {
        const std::string line = c.args.empty() ? "(no options)" : c.args[0];
        const std::string before = read_file(file);
        Session s(c.args, {}, env);
        ASSERT_TRUE(s.ready()) << line << ": " << s.err();
        EXPECT_EQ(s.capture().width, c.width) << line;
        int x = -1, y = -1;
        ASSERT_TRUE(window_place(s, x, y));
        EXPECT_EQ(x == 50 && y == 60, c.placed) << line << ": at " << x << "," << y;
        EXPECT_EQ(status_extent(s.capture()), -1) << line << ": not a first start";
        ASSERT_EQ(s.close(), 0) << s.err();
        EXPECT_EQ(s.err(), "") << line;
        if (c.kept_after == nullptr) {
            EXPECT_EQ(read_file(file), before) << line;
        } else {
            EXPECT_NE(read_file(file).find(c.kept_after), std::string::npos) << read_file(file);
        }
    }

    // A damaged file: one line, the window as without settings, the file made whole again.
    std::FILE* damaged = std::fopen(file.c_str(), "wb");
    ASSERT_NE(damaged, nullptr);
    std::fputs("scale 2\nposition 50\n", damaged);
    std::fclose(damaged);
    Session s({}, {}, env);
    ASSERT_TRUE(s.ready()) << s.err();
    EXPECT_EQ(s.capture().width, 464);
    ASSERT_EQ(s.close(), 0);
    EXPECT_EQ(count_lines(s.err(), "hr7413-sim: damaged settings file "), 1) << s.err();
    EXPECT_EQ(s.err().find('\n'), s.err().size() - 1) << s.err();
    EXPECT_EQ(read_file(file).find("position 50\n"), std::string::npos) << read_file(file);
}

TEST(Window, EveryButtonAndKeyActsAsInTheHeadlessRunner) {
    Session s({"--log-keys"});
    ASSERT_TRUE(s.ready()) << s.err();
    expect_every_button_and_key_as_headless(s, 5000, [&s] { return s.close(); });
}

TEST(Window, AHeldButtonRepeatsAndLooksPressed) {
    Session s({"--log-keys"});
    ASSERT_TRUE(s.ready()) << s.err();
    ASSERT_EQ(s.wait_for(s.expect_after(""), 5000), 0) << s.dir();
    const RgbImage raised = s.capture();
    const Button& b = BUTTON_PLUS;
    const RgbImage held = s.hold(b);
    sleep_ms(200);
    const RgbImage released = s.capture();
    int changed_while_held = 0, changed_after = 0;
    for (int y = b.y; y < b.y + 40; ++y) {
        for (int x = b.x; x < b.x + 40; ++x) {
            changed_while_held += held.at(x, y) != raised.at(x, y);
            changed_after += released.at(x, y) != raised.at(x, y);
        }
    }
    EXPECT_GT(changed_while_held, 100) << "the held button does not look pressed";
    EXPECT_EQ(changed_after, 0) << "the released button does not look raised again";

    expect_a_held_plus_pushed_as_often_as_it_repeats(s);
    EXPECT_EQ(s.close(), 0);
}

// The keys in --log-keys order.
std::vector<int> logged_keys(const std::string& err) {
    std::vector<int> keys;
    for (std::size_t at = 0; (at = err.find("key ", at)) != std::string::npos; at += 4) {
        if (at == 0 || err[at - 1] == '\n') keys.push_back(std::atoi(err.c_str() + at + 4));
    }
    return keys;
}

TEST(Window, EveryPressCountsAndReleaseOrAKeyEndsTheRepeat) {
    Session s({"--log-keys"});
    ASSERT_TRUE(s.ready()) << s.err();
    const std::string id = std::to_string(s.window());
    const auto at = [&s](const Button& b) { return pointer_over(b, s.window()); };
    // A fast second click is a press like the first. (Right after the window maps, one of
    // two quick synthetic clicks can go missing in the X server before SDL sees any event
    // of it; a moment's pause keeps that out of this test.)
    sleep_ms(300);
    std::vector<std::string> twice = at(BUTTON_M);
    twice.insert(twice.end(), {"click", "--repeat", "2", "--delay", "80", "1"});
    s.xdotool(twice);
    // Held, dragged off the button and out of the window, released there: the repeat runs
    // until the release.
    std::vector<std::string> drag = at(BUTTON_RIGHT);
    drag.insert(drag.end(), {"mousedown", "1", "sleep", "0.2", "mousemove", "--window", id, "600",
                             "300", "sleep", "0.4", "mouseup", "1"});
    s.xdotool(drag);
    sleep_ms(400);
    // Held while a keyboard key goes down: the key ends the repeat.
    std::vector<std::string> held = at(BUTTON_MINUS);
    held.insert(held.end(),
                {"mousedown", "1", "sleep", "0.4", "key", "Left", "sleep", "0.5", "mouseup", "1"});
    s.xdotool(held);
    sleep_ms(300);
    EXPECT_EQ(s.close(), 0);

    const std::vector<int> keys = logged_keys(s.err());
    const auto count = [&keys](int k) { return std::count(keys.begin(), keys.end(), k); };
    EXPECT_EQ(count(2), 2) << s.err();  // M, M
    EXPECT_GE(count(6), 5) << s.err();  // 0, 250, 317, ... ~600 ms
    EXPECT_LE(count(6), 8) << s.err();
    EXPECT_GE(count(4), 3) << s.err();  // 0, 250, 317, 384
    EXPECT_LE(count(4), 5) << s.err();
    ASSERT_EQ(count(5), 1) << s.err();
    EXPECT_EQ(keys.back(), 5) << "the hold went on repeating after the key\n" << s.err();
}

TEST(Window, F12SavesTheLcdAsAPngInTheWorkingFolder) {
    Session s;  // runs in its own folder
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    s.key("space");  // HOLD, so that the picture and the window agree
    const Expectation e = s.expect_after("P");
    ASSERT_EQ(s.wait_for(e, 5000), 0) << s.dir();
    const std::string path = s.press_f12();
    ASSERT_FALSE(path.empty()) << s.err();
    EXPECT_EQ(path.size(), s.dir().size() + std::string("/hr7413-YYYYMMDD-HHMMSS.png").size())
        << path;
    RgbImage saved;
    ASSERT_TRUE(read_png(path, saved)) << path;
    ASSERT_EQ(saved.width, 320);
    ASSERT_EQ(saved.height, 240);
    EXPECT_EQ(mismatches(saved, e), 0);  // the right way up, as the window shows it
    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(s.out(), "Start ... \nend.\n");
}

// The line of a state document that holds a top-level member (one per line; the names
// asked for here appear nowhere else).
std::string member_line(const std::string& doc, const std::string& name) {
    const std::size_t at = doc.find("\"" + name + "\": ");
    if (at == std::string::npos) return "<no " + name + ">";
    const std::size_t start = doc.rfind('\n', at);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return doc.substr(from, doc.find('\n', at) - from);
}

// --signal and --battery reach the window's firmware, and its F12 picture carries the state:
// with no key pressed, every RUN pass draws the same sweep, so the settings, readouts, signal
// and trace rows agree with a headless run of the same options.
TEST(Window, SignalBatteryAndTheStateInTheF12Picture) {
    const std::vector<std::string> options = {"--signal", "square:period=200,min=500,max=3500",
                                              "--battery", "1"};
    Session s(options);
    ASSERT_TRUE(s.ready()) << s.err();
    std::vector<std::string> headless = {HR7413_SIM, "--headless",   "--passes",
                                         "3",        "--screenshot", s.dir() + "/headless.png"};
    headless.insert(headless.end(), options.begin(), options.end());
    ASSERT_TRUE(run_output(headless, ""));
    const std::string expected = png_chunk_text(s.dir() + "/headless.png", "hr7413:state");
    ASSERT_FALSE(expected.empty());

    RgbImage shot;
    ASSERT_TRUE(read_png(s.dir() + "/headless.png", shot));
    // The battery symbol never blinks: its pixels are the headless run's once the first pass
    // has drawn it.
    const auto battery_as_headless = [&shot](const RgbImage& image) {
        for (int line = 239 - 237; line <= 239 - 224; ++line) {
            for (int x = 292; x <= 316; ++x) {
                if (image.at(x, line) != shot.at(x, line)) return false;
            }
        }
        return true;
    };
    bool drawn = false;
    for (const std::int64_t end = now_ms() + 5000; !drawn && now_ms() < end; sleep_ms(10)) {
        drawn = battery_as_headless(s.capture());
    }
    ASSERT_TRUE(drawn) << "the window never showed battery state 1";

    s.point_at_lcd();
    const std::string path = s.press_f12();
    ASSERT_FALSE(path.empty()) << s.err();
    const std::string state = png_chunk_text(path, "hr7413:state");
    ASSERT_FALSE(state.empty()) << path;
    for (const char* member : {"schema", "settings", "readouts", "signal", "trace_shown"}) {
        EXPECT_EQ(member_line(state, member), member_line(expected, member)) << member;
    }
    EXPECT_NE(state.find("\"battery\": 1,"), std::string::npos);

    RgbImage saved;
    ASSERT_TRUE(read_png(path, saved));
    ASSERT_EQ(saved.width, 320);
    EXPECT_TRUE(battery_as_headless(saved));
    EXPECT_EQ(s.close(), 0);
}

// The integer after "key": in a state document's line; -1 when it is not there.
long long number_after(const std::string& line, const std::string& key) {
    const std::size_t at = line.find("\"" + key + "\": ");
    if (at == std::string::npos) return -1;
    return std::stoll(line.substr(at + key.size() + 4));
}

// --probe reaches the window: its passes capture the signal again and again, each capture
// starting after the previous one ended (82.92 ms of signal at 500uS/Div with the re-arm).
TEST(Window, AProbeIsCapturedAfreshWithoutOverlap) {
    Session s({"--probe", "sine:freq=1.1k,vpp=2"});
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    sleep_ms(1500);  // past the start-up's one-second wait
    const std::string first = member_line(png_chunk_text(s.press_f12(), "hr7413:state"), "probe");
    sleep_ms(500);
    // press_f12 gives the first picture named on standard error; the second is the last one.
    s.key("F12");
    const std::string saved = "saved " + s.dir() + "/";
    std::string err;
    for (const std::int64_t end = now_ms() + 5000; now_ms() < end; sleep_ms(10)) {
        err = s.err();
        if (count_lines(err, "hr7413-sim: " + saved) >= 2 && err.back() == '\n') break;
    }
    const std::size_t at = err.rfind(saved);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string second_path =
        err.substr(at + 6, err.find('\n', at) - at - 6);  // after "saved "
    const std::string second = member_line(png_chunk_text(second_path, "hr7413:state"), "probe");
    EXPECT_NE(first.find("\"kind\": \"sine\""), std::string::npos) << first;
    const long long c1 = number_after(first, "captures");
    const long long c2 = number_after(second, "captures");
    EXPECT_GT(c1, 0) << first;
    EXPECT_GT(c2, c1) << second;
    const long long t1 = number_after(first, "last_capture_ns");
    const long long t2 = number_after(second, "last_capture_ns");
    EXPECT_GE(t2 - t1, (c2 - c1) * 82'920'000LL);
    EXPECT_EQ(s.close(), 0);
}

// --probe reaches the window, and the title says "over range" while the signal goes past the
// ADC's reach: 10 V at 0.5V/Div is, and at 5V/Div it is not.
TEST(Window, AProbeSignalPastTheAdcsReachShowsInTheTitleWhileItLasts) {
    Session s({"--probe", "dc:offset=10"});
    ASSERT_TRUE(s.ready()) << s.err();
    expect_over_range_only_while_it_lasts(s, TITLE);
    EXPECT_EQ(s.close(), 0);
}

TEST(Window, UncoveredLcdIsRepaintedFromTheBitmap) {
    Session s;
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    s.key("space");  // HOLD: the screen holds still while covered
    const Expectation e = s.expect_after("P");
    ASSERT_EQ(s.wait_for(e, 5000), 0) << s.dir();
    s.x().cover(s.window(), 20, 20, 300, 200);
    sleep_ms(200);
    const RgbImage covered = s.capture();
    EXPECT_GT(mismatches(covered, e), 0) << "the cover did not reach the capture";
    s.x().uncover();
    EXPECT_EQ(s.wait_for(e, 2000), 0) << s.dir();
    EXPECT_EQ(s.close(), 0);
}

// Whole-pixel blocks at every scale, the odd ones and the largest included: the LCD as the
// runner shows it, each pixel a scale x scale block of one colour.
TEST(Window, ScaledWindowKeepsTheLcdPixelsCrisp) {
    // A screen of its own on which even --scale 6 fits.
    XServer large;
    std::string error;
    ASSERT_TRUE(large.start(error, "2800x1600x24")) << error;
    for (const int scale : {2, 3, 6}) {
        SCOPED_TRACE(scale);
        Session s({"--scale", std::to_string(scale)}, large.display());
        ASSERT_TRUE(s.ready()) << s.err();
        const Expectation e = s.expect_after("");
        ASSERT_EQ(s.wait_for(e, 5000, scale), 0) << s.dir();
        const RgbImage image = s.capture();
        ASSERT_EQ(image.width, WINDOW_WIDTH * scale);
        ASSERT_EQ(image.height, CLIENT_HEIGHT * scale);
        int blurred = 0;
        for (int y = 0; y < image.height; y += scale) {
            for (int x = 0; x < image.width; x += scale) {
                const std::uint32_t v = image.at(x, y);
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) blurred += image.at(x + dx, y + dy) != v;
                }
            }
        }
        EXPECT_EQ(blurred, 0);
        EXPECT_EQ(image.at(scale * (BUTTON_P.x + 3), scale * (BUTTON_P.y + 3)), FACE_COLOUR);
        EXPECT_EQ(s.close(), 0);
    }
}

TEST(Window, EveryWayOfClosingEndsCleanly) {
    struct Case {
        const char* name;
        int signal;  // 0: the window manager's close request
        bool during_start_up;
    };
    const Case cases[] = {
        {"close box", 0, false},
        {"close box during the start-up wait", 0, true},
        {"SIGTERM", SIGTERM, false},
        {"SIGINT", SIGINT, false},
        {"SIGHUP (the terminal closed)", SIGHUP, false},
    };
    for (const Case& c : cases) {
        Session s({"--record", "session.keys"});
        ASSERT_TRUE(s.ready()) << c.name << ": " << s.err();
        if (c.during_start_up) {
            // Once the start-up screen is up, the one-second wait runs.
            int lit = 0;
            for (const std::int64_t end = now_ms() + 900; lit == 0 && now_ms() < end;) {
                const RgbImage image = s.capture();
                for (int y = 0; y < 240; ++y) {
                    for (int x = 0; x < 320; ++x) lit += image.at(x, y) != 0;
                }
            }
            EXPECT_GT(lit, 0) << "no start-up pixels yet";
        } else {
            sleep_ms(1500);
        }
        const std::int64_t asked = now_ms();
        std::optional<int> status;
        if (c.signal == 0) {
            status = s.close();
        } else {
            s.child().signal(c.signal);
            status = s.child().wait(10000);
        }
        expect_clean_end(s, status, c.name, asked);
        // Every way of closing writes the recording whole.
        const std::string recording = read_file(s.dir() + "/session.keys");
        EXPECT_NE(recording.find("passes after the start-up"), std::string::npos) << c.name;
        EXPECT_TRUE(
            run_output({HR7413_SIM, "--headless", "--keys", "@" + s.dir() + "/session.keys"}, ""))
            << c.name << ":\n"
            << recording;
    }
}

// A --record place that cannot take the recording ends the program at once, before the
// window opens, rather than losing the session at the close.
TEST(Window, ARecordPlaceThatCannotBeWrittenIsRefusedBeforeTheWindowOpens) {
    const std::string dir = temp_dir();
    const std::string places[] = {"/nonexistent/x.keys", dir, "/dev/full"};
    for (const std::string& place : places) {
        Child child;
        std::vector<std::string> env = sim_env();
        env.push_back("DISPLAY=" + Session::display());
        ASSERT_TRUE(
            child.start({HR7413_SIM, "--record", place}, env, dir + "/out", dir + "/err", dir));
        const std::optional<int> status = child.wait(5000);
        if (!status) child.signal(SIGKILL);
        EXPECT_EQ(status, 2) << place;
        const std::string err = read_file(dir + "/err");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << place << ": " << err;
        EXPECT_EQ(err.find("hr7413-sim: "), 0u) << err;
        EXPECT_EQ(read_file(dir + "/out"), "") << place << ": the window opened";
    }
}

TEST(Window, WithoutADisplayItSaysSoAndPointsToHeadless) {
    for (const char* display : {"", ":999"}) {
        const std::string dir = temp_dir();
        Child child;
        std::vector<std::string> env = sim_env();
        env.insert(env.end(),
                   {std::string("DISPLAY=") + display, "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="});
        ASSERT_TRUE(child.start({HR7413_SIM}, env, dir + "/out", dir + "/err"));
        EXPECT_EQ(child.wait(10000), 1) << display;
        const std::string err = read_file(dir + "/err");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("--headless"), std::string::npos) << err;
        EXPECT_NE(err.find("display"), std::string::npos) << err;
        EXPECT_EQ(read_file(dir + "/out"), "");
    }
}

// Hundreds of key events and clicks while the firmware draws; run under ThreadSanitizer
// too, where any report ends the process with a non-zero status.
TEST(InputFlood, KeysAndClicksWhileTheFirmwareDrawsThenACleanEnd) {
    Session s({"--pass-ms", "5"});
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    std::vector<std::string> keys = {"key", "--delay", "1"};
    const char* names[] = {"Up", "Right", "Down", "Left", "m", "space"};
    for (int i = 0; i < 300; ++i) keys.push_back(names[i % 6]);
    s.xdotool(keys);
    for (const Button& b : {BUTTON_PLUS, BUTTON_RIGHT, BUTTON_MINUS, BUTTON_LEFT}) {
        std::vector<std::string> args = pointer_over(b, s.window());
        args.insert(args.end(), {"click", "--repeat", "25", "--delay", "4", "1"});
        s.xdotool(args);
    }
    s.xdotool({"mousedown", "1", "sleep", "0.5", "mouseup", "1"});  // repeats too
    s.point_at_lcd();
    s.xdotool(keys);
    EXPECT_EQ(s.close(), 0) << s.err();
    EXPECT_EQ(s.out(), "Start ... \nend.\n");
    EXPECT_EQ(s.err().find("ThreadSanitizer"), std::string::npos) << s.err();
}

// The key codes --log-keys wrote, one a line.
int logged_count(const std::string& err, int key) {
    return count_lines(err, "key " + std::to_string(key) + " ");
}

// Pixels of the window that differ between two captures of the same size.
int changed_pixels(const RgbImage& a, const RgbImage& b, int x0 = 0, int y0 = 0, int w = 464,
                   int h = 240) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) n += a.at(x, y) != b.at(x, y);
    }
    return n;
}

TEST(Window, TheNaturalKeysPushWhatTheirNamesSay) {
    Session s({"--log-keys"});
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    const struct {
        const char* xdotool_name;
        int key;  // KeyCode
    } cases[] = {
        {"p", 1},       {"Return", 2},  {"KP_Enter", 2}, {"equal", 3},
        {"KP_Add", 3},  {"KP_Up", 3},   {"minus", 4},    {"KP_Subtract", 4},
        {"KP_Down", 4}, {"KP_Left", 5}, {"KP_Right", 6},
    };
    std::string expected;
    for (const auto& c : cases) {
        s.key(c.xdotool_name);
        sleep_ms(60);
    }
    EXPECT_EQ(s.close(), 0);
    const std::vector<int> keys = logged_keys(s.err());
    std::vector<int> wanted;
    for (const auto& c : cases) wanted.push_back(c.key);
    EXPECT_EQ(keys, wanted) << s.err();
}

TEST(Window, F1AndQuestionMarkShowTheKeyListAndAnyKeyOrClickClosesIt) {
    Session s({"--log-keys"});
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    ASSERT_EQ(s.wait_for(s.expect_after(""), 5000), 0) << s.dir();
    const RgbImage plain = s.capture();
    const struct {
        const char* opens;
        const char* closes;  // a key, or nullptr for a click on a button
    } cases[] = {{"F1", "a"}, {"question", "space"}, {"F1", nullptr}};
    for (const auto& c : cases) {
        s.key(c.opens);
        RgbImage shown;
        for (const std::int64_t end = now_ms() + 3000; now_ms() < end; sleep_ms(10)) {
            shown = s.capture();
            if (shown.at(463, 0) != PANEL_COLOUR) break;
        }
        // Over the panel and the LCD alike, with light text on it.
        EXPECT_NE(shown.at(463, 0), PANEL_COLOUR) << c.opens;
        EXPECT_GT(changed_pixels(plain, shown, 320, 0, 144, 240), 144 * 240 / 2) << c.opens;
        write_png(s.dir() + "/help.png", shown);
        EXPECT_TRUE(s.close_key_list(c.closes)) << c.opens;
    }
    EXPECT_EQ(s.close(), 0);
    // The keys and the click that closed the list went nowhere else.
    EXPECT_EQ(count_lines(s.err(), "key "), 0) << s.err();
}

TEST(Window, RestingOnAButtonNamesItsKeysInTheMiddleOfTheCross) {
    Session s;
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    sleep_ms(200);
    const RgbImage before = s.capture();
    EXPECT_EQ(changed_pixels(before, before, 372, 100, 40, 40), 0);
    for (int x = 372; x < 412; ++x) ASSERT_EQ(before.at(x, 120), PANEL_COLOUR);
    s.xdotool(pointer_over(BUTTON_P, s.window()));
    int hint = 0;
    for (const std::int64_t end = now_ms() + 3000; hint == 0 && now_ms() < end; sleep_ms(10)) {
        hint = changed_pixels(before, s.capture(), 372, 100, 40, 40);
    }
    EXPECT_GT(hint, 20) << "no hint for P";
    s.point_at_lcd();
    int left = -1;
    for (const std::int64_t end = now_ms() + 3000; left != 0 && now_ms() < end; sleep_ms(10)) {
        left = changed_pixels(before, s.capture(), 372, 100, 40, 40);
    }
    EXPECT_EQ(left, 0) << "the hint stayed";
    EXPECT_EQ(s.close(), 0);
}

TEST(Window, PauseHoldsThePassesAndF6RunsOneWhileTheKeysWait) {
    Session s({"--log-keys"});
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    ASSERT_EQ(s.wait_for(s.expect_after(""), 5000), 0) << s.dir();
    s.key("F5");
    for (const std::int64_t end = now_ms() + 3000;
         s.x().title(s.window()).find("paused") == std::string::npos && now_ms() < end;) {
        sleep_ms(10);
    }
    EXPECT_NE(s.x().title(s.window()).find("paused"), std::string::npos);
    sleep_ms(100);
    const RgbImage paused = s.capture();
    s.key("Up");    // waits in the queue
    sleep_ms(600);  // more than a blink period
    EXPECT_EQ(changed_pixels(paused, s.capture(), 0, 0, 320, 240), 0) << "a pass ran";
    s.key("F6");  // the pass that takes the key
    s.key("F6");  // and the one that draws it
    const Expectation raised = s.expect_after("+");
    bool drawn = false;
    for (const std::int64_t end = now_ms() + 3000; !drawn && now_ms() < end; sleep_ms(10)) {
        drawn = mismatches(s.capture(), raised) < mismatches(paused, raised);
    }
    EXPECT_TRUE(drawn) << "F6 ran no pass";
    s.key("Pause");
    EXPECT_EQ(s.wait_for(raised, 5000), 0) << s.dir();
    EXPECT_EQ(s.x().title(s.window()), TITLE);
    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(logged_count(s.err(), 3), 1) << s.err();
}

// While paused, F12 saves the frame the window shows, and F9 stops the recording there: at
// once, not after the next pass.
TEST(Window, F12AndF9WhilePausedTakeThePausedFrameAtOnce) {
    Session s({"--signal", "square:period=150"});
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    sleep_ms(1300);
    s.key("F9");
    s.xdotool({"key", "--delay", "30", "Left", "Left", "Left", "Down", "Down"});  // free-running
    sleep_ms(400);
    s.key("F5");
    for (const std::int64_t end = now_ms() + 3000;
         s.x().title(s.window()).find("paused") == std::string::npos && now_ms() < end;) {
        sleep_ms(10);
    }
    sleep_ms(100);
    const RgbImage paused = s.capture();
    Expectation shown;  // every pixel of the saved picture must match the paused window
    shown.stable.assign(320 * 240, true);
    shown.stable_count = 320 * 240;

    const std::string png = s.press_f12();
    ASSERT_FALSE(png.empty()) << "no picture while paused: " << s.err();
    ASSERT_TRUE(read_png(png, shown.image));
    EXPECT_EQ(mismatches(paused, shown), 0) << png;

    s.key("F9");
    const std::string err = s.err_holding(".keys\n");
    const std::size_t at = err.rfind(s.dir() + "/hr7413-");
    ASSERT_NE(at, std::string::npos) << "no recording while paused: " << err;
    const std::string keys = err.substr(at, err.find('\n', at) - at);
    const std::string replayed = s.dir() + "/replayed.png";
    ASSERT_TRUE(
        run_output({HR7413_SIM, "--headless", "--keys", "@" + keys, "--screenshot", replayed}, ""));
    ASSERT_TRUE(read_png(replayed, shown.image));
    EXPECT_EQ(mismatches(paused, shown), 0) << read_file(keys);
    EXPECT_NE(s.x().title(s.window()).find("paused"), std::string::npos);
    EXPECT_EQ(s.close(), 0);
}

TEST(Window, AKeyScriptPlaysAtThePassPeriodThenTheKeysAreTheUsers) {
    const std::string dir = temp_dir();
    const std::string file = dir + "/demo.keys";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "# a demo\n--clock 5   # the window keeps the real calendar\n"
        "RIGHT PLUS 5   # the time base\nPLUS\n",
        f);
    std::fclose(f);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--keys", ">> + 5 +"},
                                                 std::vector<std::string>{"--keys", "@" + file}}) {
        Session s(args);
        ASSERT_TRUE(s.ready()) << s.err();
        s.point_at_lcd();
        const std::string script = ">> + 5 +";
        Expectation e;
        ASSERT_TRUE(headless_expectation(HR7413_SIM, script, s.dir(), e)) << script;
        EXPECT_EQ(s.wait_for(e, 5000), 0) << args[1] << "; " << s.dir();
        s.key("Down");  // and now the user's
        Expectation after;
        ASSERT_TRUE(headless_expectation(HR7413_SIM, script + " 30 -", s.dir(), after));
        EXPECT_EQ(s.wait_for(after, 5000), 0) << args[1] << "; " << s.dir();
        EXPECT_EQ(s.close(), 0);
    }
}

// Recorded in the window, replayed headless: the F12 picture and the replay's screenshot
// are the same, in the free-running mode that follows the calendar too, and check passes the
// pair as a case.
TEST(Window, ARecordedSessionReplaysHeadlessToTheF12Picture) {
    // A signal file whose name holds the comment sign.
    const std::string files = temp_dir();
    const std::string take = files + "/take#2.txt";
    {
        std::FILE* f = std::fopen(take.c_str(), "w");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 300; ++i) std::fprintf(f, "%d\n", i % 60 < 20 ? 3200 : 900);
        std::fclose(f);
    }
    struct Case {
        std::vector<std::string> options;
        bool free_running;
        std::string recorded;  // the option line the recording must hold
    };
    const Case cases[] = {
        {{"--signal", "square:period=150"}, false, "--signal square:period=150"},
        {{"--signal", "square:period=150"}, true, "--signal square:period=150"},
        {{"--probe", "sine:freq=1k,noise=0.05"}, false, "--probe sine:freq=1k,noise=0.05"},
        {{"--probe", "square:freq=3k"}, true, "--probe square:freq=3k"},
        {{"--signal", "file:" + take}, false, "--signal \"file:" + take + "\""},
    };
    for (const Case& c : cases) {
        const bool free_running = c.free_running;
        std::vector<std::string> args = {"--record", "session.keys"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Session s(args);
        ASSERT_TRUE(s.ready()) << s.err();
        s.point_at_lcd();
        // Keys during the start-up's wait would fill the queue and be dropped (and recorded
        // so); this test wants them all.
        sleep_ms(1300);
        if (free_running)
            s.xdotool({"key", "--delay", "30", "Left", "Left", "Left", "Down", "Down"});
        s.xdotool({"key", "--delay", "15", "Right", "Up", "Up", "m", "Down", "Up", "Up", "Up"});
        sleep_ms(free_running ? 1500 : 300);  // past a change of the second
        const std::string png = s.press_f12();
        ASSERT_FALSE(png.empty()) << s.err();
        const std::string recording = expect_replayed_to_the_picture(s, png);
        EXPECT_NE(recording.find(c.recorded + "\n"), std::string::npos) << recording;
        if (free_running) {
            EXPECT_NE(recording.find("CLOCK="), recording.rfind("CLOCK=")) << recording;
        }
        const std::string keys = png.substr(0, png.size() - 4) + ".keys";
        // The F12 picture and the recording beside it are a case check takes as they are.
        const auto checked = run_output({HR7413_SIM, "check", keys}, "");
        EXPECT_EQ(checked.value_or("(check failed)"), "1 passed, 0 failed\n") << recording;
        EXPECT_EQ(s.close(), 0) << s.err();
        EXPECT_GT(expect_whole_session_replays(s).size(), recording.size() / 2);
    }
}

TEST(Window, F9AndF8StartAndStopARecordingAndAGif) {
    Session s;
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    ASSERT_EQ(s.wait_for(s.expect_after(""), 5000), 0) << s.dir();
    s.key("F9");
    s.key("F8");
    for (const std::int64_t end = now_ms() + 3000;
         s.x().title(s.window()).find("GIF") == std::string::npos && now_ms() < end;) {
        sleep_ms(10);
    }
    EXPECT_NE(s.x().title(s.window()).find("recording, GIF"), std::string::npos)
        << s.x().title(s.window());
    s.xdotool({"key", "--delay", "40", "Right", "Up", "Up", "Down"});
    sleep_ms(500);
    s.key("F8");
    s.key("F9");
    // The two stops may land in one pass, the recording's first: wait for both files.
    s.err_holding(".keys\n");
    const std::string err = s.err_holding("saved GIF with ");
    EXPECT_NE(err.find("saved GIF with "), std::string::npos) << err;
    bool gif = false, keys = false;
    for (const char* line_end : {".gif", ".keys"}) {
        const std::size_t end = err.find(std::string(line_end) + "\n");
        ASSERT_NE(end, std::string::npos) << err;
        const std::size_t start = err.rfind(' ', end) + 1;
        const std::string name = err.substr(start, end + std::strlen(line_end) - start);
        const std::string text = read_file(name[0] == '/' ? name : s.dir() + "/" + name);
        if (std::string(line_end) == ".gif") gif = text.starts_with("GIF89a") && text.size() > 1000;
        if (std::string(line_end) == ".keys") {
            // The keys after the mark, without the idle pass counts between them.
            const std::size_t mark = text.find("# F9: recording started");
            std::string pressed;
            std::istringstream words(mark == std::string::npos ? "" : text.substr(mark));
            for (std::string w; words >> w;) {
                if (w == ">>" || w == "+" || w == "-") pressed += w + " ";
            }
            keys = pressed == ">> + + - ";
            if (!keys) std::printf("%s\n", text.c_str());
        }
    }
    EXPECT_TRUE(gif) << err;
    EXPECT_TRUE(keys) << err;
    // The host thread renames the window on its next look at the workbench.
    for (const std::int64_t end = now_ms() + 3000;
         s.x().title(s.window()) != TITLE && now_ms() < end;) {
        sleep_ms(10);
    }
    EXPECT_EQ(s.x().title(s.window()), TITLE);
    EXPECT_EQ(s.close(), 0);
}

TEST(Window, AScaleTooLargeForTheScreenBecomesTheLargestThatFitsWithOneLine) {
    Session s({"--scale", "6"});  // the test server's screen is 1280 x 800
    ASSERT_TRUE(s.ready()) << s.err();
    const RgbImage image = s.capture();
    EXPECT_EQ(image.width, 928);
    EXPECT_EQ(image.height, CLIENT_HEIGHT * 2);
    EXPECT_EQ(s.err(),
              "hr7413-sim: --scale 6 does not fit the screen (1280 x 800 usable); the window "
              "opens at --scale 2\n");
    const auto geometry = run_output({"xdotool", "getwindowgeometry", std::to_string(s.window())},
                                     Session::display());
    ASSERT_TRUE(geometry);
    int x = -1, y = -1, w = 0, h = 0;
    const std::size_t at = geometry->find("Position: ");
    ASSERT_NE(at, std::string::npos) << *geometry;
    ASSERT_EQ(std::sscanf(geometry->c_str() + at, "Position: %d,%d", &x, &y), 2) << *geometry;
    const std::size_t size_at = geometry->find("Geometry: ");
    ASSERT_EQ(std::sscanf(geometry->c_str() + size_at, "Geometry: %dx%d", &w, &h), 2);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 1280);
    EXPECT_LE(y + h, 800);
    ASSERT_EQ(s.wait_for(s.expect_after(""), 5000, 2), 0) << s.dir();
    EXPECT_EQ(s.close(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    xvfb = new XvfbEnvironment;
    ::testing::AddGlobalTestEnvironment(xvfb);  // owned by gtest from here on
    return RUN_ALL_TESTS();
}

// F2 saves the device in the settings folder and F3 brings it back; a held Backspace goes
// back pass by pass, as far as the state loaded, where the history starts again.
TEST(Window, F2SavesF3LoadsAndAHeldBackspaceRewinds) {
    const std::string config = temp_dir();
    const std::string state = config + "/hr7413-sim/state.hr7413";
    Session s({}, {}, {"XDG_CONFIG_HOME=" + config});
    ASSERT_TRUE(s.ready()) << s.err();
    s.point_at_lcd();
    const Expectation start = s.expect_after("");
    const Expectation raised = s.expect_after("+");
    ASSERT_EQ(s.wait_for(start, 5000), 0) << s.dir();
    s.key("F2");
    s.err_holding("state saved to ");
    EXPECT_NE(s.err().find("state saved to " + state), std::string::npos) << s.err();
    ASSERT_FALSE(read_file(state).empty());

    s.key("Up");
    ASSERT_EQ(s.wait_for(raised, 5000), 0) << s.dir();
    s.key("F3");
    s.err_holding("state loaded from ");
    EXPECT_EQ(s.wait_for(start, 5000), 0) << "F3 did not bring the saved frame back";

    s.key("Up");
    ASSERT_EQ(s.wait_for(raised, 5000), 0) << s.dir();
    s.xdotool({"keydown", "BackSpace"});
    s.err_holding("rewind: no earlier pass kept");
    EXPECT_NE(s.x().title(s.window()).find("rewinding"), std::string::npos);
    s.xdotool({"keyup", "BackSpace"});
    EXPECT_EQ(s.wait_for(start, 5000), 0) << "the rewind did not reach the loaded state";
    s.key("Up");  // and the session goes on from there
    EXPECT_EQ(s.wait_for(raised, 5000), 0) << s.dir();
    EXPECT_EQ(s.close(), 0);
}

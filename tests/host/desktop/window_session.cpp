/*
 * Runs a simulator window as a child process and checks its pixels against headless runs of the
 * same key script. The constructor starts the program, finds its window and waits for paint; a
 * failure leaves ready() false, so callers test that first. Input goes out through xdotool, and
 * the polling methods then read the window, its title or its log until a deadline. push_steps
 * joins both halves: it extends one script, gets the expectation, pushes and waits. The free
 * functions are checks built on a session; those that count logged keys need it started with
 * --log-keys.
 */
#include "window_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "host/png_text.h"

namespace {

// Most steps change something that holds still on the screen. The others move the
// selection or change the selected item, which blinks and is not compared; the next
// steps prove them, when the changed item is drawn plainly again.
const PushStep EVERY_STEP[] = {
    {"+", &BUTTON_PLUS, nullptr, true},  {">>", &BUTTON_RIGHT, nullptr, false},
    {"+", &BUTTON_PLUS, nullptr, false}, {"<<", &BUTTON_LEFT, nullptr, false},
    {"M", &BUTTON_M, nullptr, true},     {"-", &BUTTON_MINUS, nullptr, true},
    {"P", &BUTTON_P, nullptr, true},     {"P", nullptr, "space", true},
    {"+", nullptr, "Up", true},          {">>", nullptr, "Right", false},
    {"-", nullptr, "Down", false},       {"<<", nullptr, "Left", false},
    {"M", nullptr, "m", true},           {"M", nullptr, "shift+m", true},
};

}  // namespace

const std::span<const PushStep> EVERY_BUTTON_AND_KEY = EVERY_STEP;

WindowSession::WindowSession(std::vector<std::string> argv, std::vector<std::string> env,
                             const std::string& display, const std::string& runner,
                             int find_timeout_ms, const std::string& cwd)
    : dir_(temp_dir()), display_(display), runner_(runner) {
    env.insert(env.begin(), "DISPLAY=" + display_);
    // Settings of its own, unless the test shares some between sessions: the user's stay as
    // they are, and no session sees what another left.
    const auto named = [&env](const std::string& name) {
        // The "=" belongs to the match, so a longer variable name with the same beginning does not
        // count as given.
        return std::any_of(env.begin(), env.end(),
                           [&](const std::string& e) { return e.starts_with(name + "="); });
    };
    if (!named("XDG_CONFIG_HOME")) env.push_back("XDG_CONFIG_HOME=" + dir_ + "/config");
    started_ = child_.start(argv, env, dir_ + "/out", dir_ + "/err", cwd.empty() ? dir_ : cwd);
    // Returning here leaves window_ and panel_colour_ at 0.
    if (!started_ || !x_.open(display_)) return;
    if (auto w = x_.find_window(child_.pid(), "HR7413", find_timeout_ms)) window_ = *w;
    // Mapped is not yet painted: wait for the panel's colour in both right-hand corners.
    for (const std::int64_t end = now_ms() + 10000; window_ != 0 && now_ms() < end;) {
        RgbImage image;
        if (x_.capture(window_, image) && image.width >= 464) {
            const std::uint32_t top = image.at(image.width - 1, 0);
            // Black does not count as painted, and 0 is also what ready() takes for no colour
            // found. In a 464 x 256 window the two pixels are (463, 0) and (463, 255).
            if (top != 0 && top == image.at(image.width - 1, image.height - 1)) {
                panel_colour_ = top;
                break;
            }
        }
        sleep_ms(2);
    }
}

WindowSession::~WindowSession() {
    // SIGKILL cannot be caught, so a hung program ends too, also when a failed ASSERT leaves the
    // test early.
    if (child_.pid() >= 0) child_.signal(SIGKILL);
}

// Returns the last text read whether or not it holds the wanted part, so the caller must check.
// With a timeout of 0 nothing is read and the result is empty.
std::string WindowSession::err_holding(const std::string& text, int timeout_ms) const {
    std::string now;
    for (const std::int64_t end = now_ms() + timeout_ms; now_ms() < end; sleep_ms(10)) {
        now = err();
        if (now.find(text) != std::string::npos) break;
    }
    return now;
}

std::string WindowSession::title_holding(const std::string& text, int timeout_ms) {
    std::string now;
    for (const std::int64_t end = now_ms() + timeout_ms; now_ms() < end; sleep_ms(20)) {
        now = x_.title(window_);
        if (now.find(text) != std::string::npos) break;
    }
    return now;
}

RgbImage WindowSession::hold(const Button& b) {
    xdotool(pointer_over(b, window_));
    Child holding;
    // A separate process presses, sleeps and releases, which leaves this thread free to capture in
    // the meantime.
    EXPECT_TRUE(holding.start({"xdotool", "mousedown", "1", "sleep", "1", "mouseup", "1"},
                              {"DISPLAY=" + display_}, "/dev/null", "/dev/null"));
    sleep_ms(500);
    RgbImage held = capture();
    // Waiting for xdotool to exit means the release has been sent before the caller goes on.
    EXPECT_EQ(holding.wait(10000), 0);
    return held;
}

bool WindowSession::close_key_list(const char* closes) {
    if (closes != nullptr) {
        key(closes);
    } else {
        click(BUTTON_M);
    }
    for (const std::int64_t end = now_ms() + 3000; now_ms() < end; sleep_ms(10)) {
        const RgbImage image = capture();
        // The open list covers this corner, so the panel's colour there means it is gone. Needs
        // the colour the constructor found.
        if (image.at(image.width - 1, 0) == panel_colour_) return true;
    }
    return false;
}

RgbImage WindowSession::capture() {
    RgbImage image;
    EXPECT_TRUE(x_.capture(window_, image));
    return image;
}

void WindowSession::xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    EXPECT_TRUE(run_output(args, display_)) << "xdotool " << args[1];
}

void WindowSession::point_at_lcd() {
    // The middle of the 320 x 240 LCD at scale 1; in a larger window the point still lies on the
    // LCD.
    xdotool({"mousemove", "--window", std::to_string(window_), "160", "120"});
}

void WindowSession::click(const Button& b, int scale) {
    std::vector<std::string> args = pointer_over(b, window_, scale);
    args.insert(args.end(), {"click", "1"});
    xdotool(std::move(args));
    point_at_lcd();
}

Expectation WindowSession::expect_after(const std::string& script) {
    Expectation e;
    EXPECT_TRUE(headless_expectation(runner_, script, dir_, e))
        << "headless run failed: " << script;
    return e;
}

int WindowSession::wait_for(const Expectation& e, int timeout_ms, int scale) {
    const std::int64_t end = now_ms() + timeout_ms;
    RgbImage last;
    int bad = 0;
    // The window is compared at least once, even with a timeout of 0. On failure the saved capture
    // is the one the returned count belongs to.
    do {
        last = capture();
        bad = mismatches(last, e, scale);
        if (bad == 0) return 0;
        sleep_ms(10);
    } while (now_ms() < end);
    write_png(dir_ + "/window.png", last);
    write_png(dir_ + "/expected.png", e.image);
    return bad;
}

void WindowSession::push_steps(std::span<const PushStep> steps, int first_timeout_ms,
                               Expectation& last) {
    std::string script;
    Expectation before = expect_after(script);
    // At least 61441 of the 76800 pixels must be stable; with few to compare, almost any screen
    // would match.
    ASSERT_GT(before.stable_count, 320 * 240 * 8 / 10);
    ASSERT_EQ(wait_for(before, first_timeout_ms), 0)
        << "the main loop's first screen; see " << dir_;
    int step_number = 0;
    for (const PushStep& step : steps) {
        ++step_number;
        // The script grows from "+" to "+ 30 >>" to "+ 30 >> 30 +", and each expectation replays
        // it from the start. A lost push therefore still shows in later steps.
        script += std::string(script.empty() ? "" : " 30 ") + step.token;
        const Expectation after = expect_after(script);
        EXPECT_GT(after.stable_count, 320 * 240 * 8 / 10) << script;
        // If both screens were alike, the wait below could succeed on the old one without the push
        // having worked.
        if (step.shows) {
            EXPECT_GT(differences(before, after), 0) << "step " << step_number << " shows nothing";
        }
        if (step.button != nullptr) {
            click(*step.button);
        } else {
            key(step.key);
        }
        // A fatal failure returns from this function only, with last left unset; hence the
        // caller's ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(wait_for(after, 5000), 0)
            << "after " << (step.button ? step.button->caption : step.key) << " (step "
            << step_number << ", script \"" << script << "\"); see " << dir_ << "\n"
            << err();
        before = after;
    }
    last = before;
}

// Counts a match only at the start of the text or after a newline. The prefix must not be empty,
// because the search advances by its length.
int count_lines(const std::string& text, const std::string& prefix) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(prefix, at)) != std::string::npos;
         at += prefix.size()) {
        if (at == 0 || text[at - 1] == '\n') ++n;
    }
    return n;
}

void expect_over_range_only_while_it_lasts(WindowSession& s, const std::string& title) {
    s.point_at_lcd();
    // Compares the whole title. title_holding would not do, since the plain title is also the
    // beginning of the "over range" one.
    const auto title_becomes = [&s](const std::string& want) {
        std::string now;
        for (const std::int64_t end = now_ms() + 10000; now_ms() < end; sleep_ms(20)) {
            now = s.x().title(s.window());
            if (now == want) break;
        }
        return now;
    };
    EXPECT_EQ(title_becomes(title + " - over range"), title + " - over range");
    sleep_ms(1500);  // past the start-up, whose keys would wait in a queue of two
    for (const char* key : {"Left", "Left", "Up", "Up", "Up"}) {  // V/div to 5V/Div
        s.key(key);
        sleep_ms(150);
    }
    EXPECT_EQ(title_becomes(title), title);
}

void expect_clean_end(WindowSession& s, std::optional<int> status, const std::string& name,
                      std::int64_t asked_ms) {
    // Taken before the files are read, so that reading them does not add to the time.
    const std::int64_t took = now_ms() - asked_ms;
    // An empty status, from a wait that ran out, is unequal to 0 and fails here too.
    EXPECT_EQ(status, 0) << name << ": " << s.err();
    EXPECT_EQ(s.out(), "Start ... \nend.\n") << name;
    std::printf("  %s: exit after %lld ms\n", name.c_str(), static_cast<long long>(took));
}

void expect_every_button_and_key_as_headless(WindowSession& s, int first_timeout_ms,
                                             const std::function<std::optional<int>()>& close) {
    s.point_at_lcd();
    Expectation last;
    ASSERT_NO_FATAL_FAILURE(s.push_steps(EVERY_BUTTON_AND_KEY, first_timeout_ms, last));
    EXPECT_GT(differences(s.expect_after(""), last), 0) << "the keys left no trace";
    EXPECT_EQ(close(), 0);
    // Counted after the close, when the log can grow no more, so a stray repeat of the last key is
    // caught as well.
    EXPECT_EQ(count_lines(s.err(), "key "), static_cast<int>(EVERY_BUTTON_AND_KEY.size()))
        << s.err();
    EXPECT_EQ(s.out(), "Start ... \nend.\n");
}

void expect_a_held_plus_pushed_as_often_as_it_repeats(WindowSession& s) {
    const int pushes = count_lines(s.err(), "key 3 ");
    // Pushes come at 0 and 250 ms, then about every 67 ms: 1 + 12 = 13 within a second, with one
    // either way allowed for timing.
    EXPECT_GE(pushes, 12) << s.err();
    EXPECT_LE(pushes, 14) << s.err();
    std::string script;
    // Three pushes give "+ 2 + 2 +".
    for (int i = 0; i < pushes; ++i) script += i == 0 ? "+" : " 2 +";
    s.point_at_lcd();
    EXPECT_EQ(s.wait_for(s.expect_after(script), 5000), 0) << script << "; " << s.dir();
}

std::string expect_replayed_to_the_picture(WindowSession& s, const std::string& png) {
    // Turns "x.png" into "x.keys"; png must be a real path, so callers first check that F12 gave
    // one.
    const std::string keys = png.substr(0, png.size() - 4) + ".keys";
    // The path's line on standard error tells that the recording was saved; reading earlier could
    // find no file.
    s.err_holding(".keys\n");
    const std::string recording = read_file(keys);
    const std::string replayed = s.dir() + "/replayed.png";
    EXPECT_TRUE(
        run_output({s.runner(), "--headless", "--keys", "@" + keys, "--screenshot", replayed}, ""))
        << recording;
    RgbImage window_picture, replay_picture;
    EXPECT_TRUE(read_png(png, window_picture));
    EXPECT_TRUE(read_png(replayed, replay_picture));
    EXPECT_TRUE(window_picture.rgb == replay_picture.rgb) << recording;
    // Equal pixels can hide a different device state, so the state text stored in both pictures is
    // compared too.
    EXPECT_EQ(png_chunk_text(png, "hr7413:state"), png_chunk_text(replayed, "hr7413:state"));
    return recording;
}

// Checks that the replay runs through, not what it draws. The file is looked for in dir(), so the
// session must have run there.
std::string expect_whole_session_replays(WindowSession& s) {
    const std::string whole = read_file(s.dir() + "/session.keys");
    EXPECT_TRUE(
        run_output({s.runner(), "--headless", "--keys", "@" + s.dir() + "/session.keys"}, ""))
        << whole;
    return whole;
}

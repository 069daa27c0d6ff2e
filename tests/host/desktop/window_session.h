// A simulator window under test on an X server, for the SDL window's tests and the Windows
// window's under Wine alike: the program started in a folder of its own with its output in
// files, its window found and waited for until painted, xdotool's clicks and keys sent to
// it, and its pixels polled until they show what the headless runner shows for a key script.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lcd_expectation.h"
#include "panel_buttons.h"
#include "x11_harness.h"

// One push of a device button, by a click on it or by a key.
struct PushStep {
    const char* token;  // in the key script
    const Button* button;
    const char* key;  // xdotool's name when it is a key
    bool shows;       // false: it changes only what blinks
};

// Every button clicked and every device key of both windows pressed, one push each.
extern const std::span<const PushStep> EVERY_BUTTON_AND_KEY;

class WindowSession {
   public:
    // argv[0] is the program (for Wine, wine itself); env is added to the environment with
    // DISPLAY; runner is the headless runner whose screenshots the window is compared with.
    // It runs in its own folder (dir()), or in cwd when one is given; its streams go to dir().
    WindowSession(std::vector<std::string> argv, std::vector<std::string> env,
                  const std::string& display, const std::string& runner, int find_timeout_ms,
                  const std::string& cwd = {});
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;
    ~WindowSession();  // kills the program if it still runs

    // Started, its window found and its panel painted in both right-hand corners.
    bool ready() const { return started_ && window_ != 0 && panel_colour_ != 0; }
    unsigned long window() const { return window_; }
    std::uint32_t panel_colour() const { return panel_colour_; }
    const std::string& display() const { return display_; }
    WindowCapture& x() { return x_; }
    Child& child() { return child_; }
    const std::string& dir() const { return dir_; }
    const std::string& runner() const { return runner_; }
    std::string out() const { return read_file(dir_ + "/out"); }
    std::string err() const { return read_file(dir_ + "/err"); }
    // Standard error, and the title, once it holds text (or after timeout_ms).
    std::string err_holding(const std::string& text, int timeout_ms = 5000) const;
    std::string title_holding(const std::string& text, int timeout_ms = 5000);

    RgbImage capture();
    void xdotool(std::vector<std::string> args);
    // Moves the pointer over the LCD, so that the keyboard goes to the window (no window
    // manager here: the focus follows the pointer).
    void point_at_lcd();
    // A click on b in a window scaled scale times; the pointer goes back over the LCD.
    void click(const Button& b, int scale = 1);
    void key(const char* name) { xdotool({"key", name}); }
    // With the key list shown: closes it with the key closes, or a click on M (a button under
    // the list) when that is null; whether the panel showed again within three seconds.
    bool close_key_list(const char* closes);
    // Holds the left mouse button down on b for one second, the pointer left over b; the
    // window as it looked half-way through the hold.
    RgbImage hold(const Button& b);

    // What the headless runner shows after script, its screenshots in this session's folder.
    Expectation expect_after(const std::string& script);
    // Polls the window until its stable pixels show the expectation; the last count of
    // mismatching pixels (0 on success). The failing capture and the expectation are kept in
    // the session's folder as window.png and expected.png.
    int wait_for(const Expectation& e, int timeout_ms, int scale = 1);
    // Waits up to first_timeout_ms for the first screen, then pushes the steps in turn, 30
    // passes apart, and after each waits for the window to show what the runner shows for the
    // script so far. last is the expectation after the last step. Use with
    // ASSERT_NO_FATAL_FAILURE.
    void push_steps(std::span<const PushStep> steps, int first_timeout_ms, Expectation& last);

   private:
    std::string dir_;
    std::string display_;
    std::string runner_;
    Child child_;
    WindowCapture x_;
    unsigned long window_ = 0;
    std::uint32_t panel_colour_ = 0;
    bool started_ = false;
};

// Test bodies both windows' suites run on their own sessions. Use with
// ASSERT_NO_FATAL_FAILURE where a failure should end the test.

// s was started with --log-keys: every button clicked and every device key pressed acts as
// in the headless runner, then close() ends the session (its status), which pushed each key
// once: no repeat, nothing from Shift itself.
void expect_every_button_and_key_as_headless(WindowSession& s, int first_timeout_ms,
                                             const std::function<std::optional<int>()>& close);
// s was started with --log-keys and "+" held down for one second: 12 to 14 pushes, each of
// which reached the firmware (the screen is that of as many "+" keys).
void expect_a_held_plus_pushed_as_often_as_it_repeats(WindowSession& s);
// The recording F12 saved beside the picture png (the same name ending in .keys) replays
// headless to that picture, pixels and state; the recording's text.
std::string expect_replayed_to_the_picture(WindowSession& s, const std::string& png);
// After the close of a session started with --record session.keys: the whole session,
// written at the close, replays headless; its text.
std::string expect_whole_session_replays(WindowSession& s);
// s was started with --probe dc:offset=10: the title, title when nothing is to be said,
// says "over range" while the signal goes past the ADC's reach (10 V at 0.5V/Div), and no
// more once the keys turn V/div to 5V/Div.
void expect_over_range_only_while_it_lasts(WindowSession& s, const std::string& title);
// The end of a session closed the way name says, asked at asked_ms (now_ms()): status 0 and
// exactly the two lines on standard output; the time it took is printed.
void expect_clean_end(WindowSession& s, std::optional<int> status, const std::string& name,
                      std::int64_t asked_ms);

// The lines of text that start with prefix.
int count_lines(const std::string& text, const std::string& prefix);

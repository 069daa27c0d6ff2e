#include "window_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <utility>

WindowSession::WindowSession(std::vector<std::string> argv, std::vector<std::string> env,
                             const std::string& display, const std::string& runner,
                             int find_timeout_ms)
    : dir_(temp_dir()), display_(display), runner_(runner) {
    env.insert(env.begin(), "DISPLAY=" + display_);
    started_ = child_.start(argv, env, dir_ + "/out", dir_ + "/err", dir_);
    if (!started_ || !x_.open(display_)) return;
    if (auto w = x_.find_window(child_.pid(), "HR7413", find_timeout_ms)) window_ = *w;
    // Mapped is not yet painted: wait for the panel's colour in both right-hand corners.
    for (const std::int64_t end = now_ms() + 10000; window_ != 0 && now_ms() < end;) {
        RgbImage image;
        if (x_.capture(window_, image) && image.width >= 464) {
            const std::uint32_t top = image.at(image.width - 1, 0);
            if (top != 0 && top == image.at(image.width - 1, image.height - 1)) {
                panel_colour_ = top;
                break;
            }
        }
        sleep_ms(2);
    }
}

WindowSession::~WindowSession() {
    if (child_.pid() >= 0) child_.signal(SIGKILL);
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

int count_lines(const std::string& text, const std::string& prefix) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(prefix, at)) != std::string::npos;
         at += prefix.size()) {
        if (at == 0 || text[at - 1] == '\n') ++n;
    }
    return n;
}

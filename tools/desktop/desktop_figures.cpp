// Measures the desktop window on a private Xvfb: time from process start to the first
// start-up pixels in the window, CPU use and peak RSS idle in RUN at the default pace, the
// latency from a key event to the first changed pixel of its effect in the window, and the
// time from a close request to the exit. Usage: desktop_figures [SIM] [IDLE_SECONDS]
// (SIM may be a wrapper that execs the program, as the Windows build's under Wine; with
// HR7413_DISPLAY set, that X display is used instead of an Xvfb of its own.)
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lcd_expectation.h"
#include "x11_harness.h"

namespace {

double now_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Summary {
    double median, mean, max;
};

Summary summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    return {v[v.size() / 2], sum / static_cast<double>(v.size()), v.back()};
}

void report(const char* what, const std::vector<double>& v, const char* unit) {
    const Summary s = summarise(v);
    std::printf("%-40s median %7.1f  mean %7.1f  max %7.1f %s  (%zu runs)\n", what, s.median,
                s.mean, s.max, unit, v.size());
}

// utime + stime of a process in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

std::string status_field(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 1);
    }
    return "?";
}

bool lcd_lit(const RgbImage& image) {
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (image.at(x, y) != 0) return true;
        }
    }
    return false;
}

// The pixels a key changes: stable before and after, and different.
std::vector<int> effect_pixels(const Expectation& before, const Expectation& after) {
    std::vector<int> out;
    for (int i = 0; i < 320 * 240; ++i) {
        if (before.stable[i] && after.stable[i] &&
            before.image.at(i % 320, i / 320) != after.image.at(i % 320, i / 320)) {
            out.push_back(i);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string sim = argc > 1 ? argv[1] : HR7413_SIM;
    const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    XServer server;
    std::string error;
    const std::string display = tool_display(server, error);
    if (display.empty()) {
        std::fprintf(stderr, "desktop_figures: %s\n", error.c_str());
        return 1;
    }
    const std::string dir = temp_dir();
    const std::vector<std::string> env = {"DISPLAY=" + display};

    // Start-up: process start to the first lit LCD pixel in the window; then the close.
    std::vector<double> startup, window_shown, shutdown;
    for (int run = 0; run < 10; ++run) {
        Child child;
        WindowCapture x;
        x.open(display);
        const double t0 = now_ms();
        child.start({sim}, env, dir + "/out", dir + "/err");
        const auto window = x.find_window(child.pid(), "HR7413", 10000);
        if (!window) {
            std::fprintf(stderr, "desktop_figures: no window\n");
            return 1;
        }
        window_shown.push_back(now_ms() - t0);
        RgbImage image;
        while (!(x.capture(*window, image) && lcd_lit(image)) && now_ms() - t0 < 5000) {
        }
        startup.push_back(now_ms() - t0);
        sleep_ms(1500);
        const double asked = now_ms();
        x.request_close(*window);
        child.wait(10000);
        shutdown.push_back(now_ms() - asked);
    }
    report("process start to window mapped", window_shown, "ms");
    report("process start to first start-up pixels", startup, "ms");
    report("close request to process exit", shutdown, "ms");

    // Idle in RUN at the default pace.
    Child child;
    WindowCapture x;
    x.open(display);
    child.start({sim}, env, dir + "/out", dir + "/err");
    const auto window = x.find_window(child.pid(), "HR7413", 10000);
    if (!window) return 1;
    sleep_ms(2000);
    const long ticks0 = cpu_ticks(child.pid());
    const double t0 = now_ms();
    sleep_ms(idle_seconds * 1000);
    const long ticks1 = cpu_ticks(child.pid());
    const double seconds = (now_ms() - t0) / 1000.0;
    const double cpu =
        100.0 * static_cast<double>(ticks1 - ticks0) / sysconf(_SC_CLK_TCK) / seconds;
    std::printf("%-40s %.2f %% of one core over %.1f s\n", "CPU idle in RUN (default pace)", cpu,
                seconds);

    // Key to pixel: Up and Down in turn on the Y.POS item; the first pixel of the key's
    // effect that shows its new value in a capture of the window.
    run_output({"xdotool", "mousemove", "--window", std::to_string(*window), "160", "120"},
               display);
    std::vector<double> latency, xdotool_runs;
    std::string script;
    Expectation before;
    if (!headless_expectation(sim, script, dir, before)) return 1;
    for (int sample = 0; sample < 20; ++sample) {
        const bool up = sample % 2 == 0;
        script += std::string(script.empty() ? "" : " 30 ") + (up ? "+" : "-");
        Expectation after;
        if (!headless_expectation(sim, script, dir, after)) return 1;
        const std::vector<int> effect = effect_pixels(before, after);
        sleep_ms(200 + 7 * sample);  // a different phase of the pass each time
        const double t = now_ms();
        run_output({"xdotool", "key", up ? "Up" : "Down"}, display);
        xdotool_runs.push_back(now_ms() - t);
        RgbImage image;
        bool seen = false;
        while (!seen && now_ms() - t < 2000) {
            if (!x.capture(*window, image)) break;
            for (int i : effect) {
                if (image.at(i % 320, i / 320) == after.image.at(i % 320, i / 320)) {
                    seen = true;
                    break;
                }
            }
        }
        if (seen && !effect.empty()) latency.push_back(now_ms() - t);
        before = after;
    }
    // Timed from the start of xdotool, which sends the key somewhere before it exits.
    if (!latency.empty()) report("key event to first changed pixel", latency, "ms");
    report("  of which xdotool's own run", xdotool_runs, "ms");
    std::printf("%-40s %s\n", "peak RSS (VmHWM)", status_field(child.pid(), "VmHWM").c_str());
    std::printf("%-40s %s\n", "threads", status_field(child.pid(), "Threads").c_str());
    x.request_close(*window);
    child.wait(10000);
    return 0;
}

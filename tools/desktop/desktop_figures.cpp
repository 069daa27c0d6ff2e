// Measures the desktop window on a private Xvfb, section by section:
//   startup      process start to the window and to its first start-up pixels; close to exit
//   idle         CPU use and peak RSS idle in RUN at the default pace
//   latency      a key event to the first changed pixel of its effect in the window
//   fastforward  passes a second with Tab held in the window against the same executable
//                headless (--headless --clock 0 --passes N), alternately, and their ratio
//   scale        peak RSS of the window at --scale 1 and --scale 6 (on a screen of its own
//                where 6 fits)
// Usage: desktop_figures [SIM] [IDLE_SECONDS] [SECTION...] (default: startup idle latency).
// The fast-forward section takes ROUNDS (default 16), TAB_SECONDS (1) and PASSES (150000)
// from the environment: many short rounds, since a shared machine's speed drifts within
// seconds. SIM may be a wrapper that execs the program, as the Windows build's
// under Wine; with HR7413_DISPLAY set, that X display is used instead of an Xvfb of its own.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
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

// Field number (as proc(5) numbers them, from 1) of a /proc stat file, -1 when unreadable.
long stat_field(const std::string& path, int number) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');  // the name may hold anything
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; fields >> field; ++i) {
        if (i == number) return std::stol(field);
    }
    return -1;
}

// utime + stime of a process, or of one of its threads (task), in clock ticks.
long cpu_ticks(pid_t pid, pid_t task = 0) {
    const std::string path = "/proc/" + std::to_string(pid) +
                             (task != 0 ? "/task/" + std::to_string(task) : "") + "/stat";
    return stat_field(path, 14) + stat_field(path, 15);
}

std::string status_field(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            const std::size_t value = line.find_first_not_of(" \t", name.size() + 1);
            return value == std::string::npos ? "" : line.substr(value);
        }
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

// What every section works with: the program, its display and a folder for its files.
struct Bench {
    std::string sim;
    std::string display;
    std::string dir;
    int idle_seconds = 10;
};

int env_number(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// A window of sim started on display with args, its working folder dir, found by its title.
struct Window {
    Child child;
    WindowCapture x;
    std::string display;
    unsigned long id = 0;

    bool open(const Bench& b, const std::string& display, const std::vector<std::string>& args,
              const std::string& cwd = "") {
        std::vector<std::string> argv = {b.sim};
        argv.insert(argv.end(), args.begin(), args.end());
        this->display = display;
        x.open(display);
        child.start(argv, {"DISPLAY=" + display}, b.dir + "/out", b.dir + "/err", cwd);
        const auto found = x.find_window(child.pid(), "HR7413", 10000);
        if (!found) {
            std::fprintf(stderr, "desktop_figures: no window (%s)\n",
                         read_file(b.dir + "/err").c_str());
            return false;
        }
        id = *found;
        return true;
    }
    void close() {
        x.request_close(id);
        child.wait(10000);
    }
};

bool startup_section(const Bench& b) {
    // Process start to the first lit LCD pixel in the window; then the close.
    std::vector<double> startup, window_shown, shutdown;
    for (int run = 0; run < 10; ++run) {
        Window w;
        const double t0 = now_ms();
        if (!w.open(b, b.display, {})) return false;
        window_shown.push_back(now_ms() - t0);
        RgbImage image;
        while (!(w.x.capture(w.id, image) && lcd_lit(image)) && now_ms() - t0 < 5000) {
        }
        startup.push_back(now_ms() - t0);
        sleep_ms(1500);
        const double asked = now_ms();
        w.close();
        shutdown.push_back(now_ms() - asked);
    }
    report("process start to window mapped", window_shown, "ms");
    report("process start to first start-up pixels", startup, "ms");
    report("close request to process exit", shutdown, "ms");
    return true;
}

bool idle_section(const Bench& b) {
    Window w;
    if (!w.open(b, b.display, {})) return false;
    sleep_ms(2000);
    const long ticks0 = cpu_ticks(w.child.pid());
    const double t0 = now_ms();
    sleep_ms(b.idle_seconds * 1000);
    const long ticks1 = cpu_ticks(w.child.pid());
    const double seconds = (now_ms() - t0) / 1000.0;
    const double cpu =
        100.0 * static_cast<double>(ticks1 - ticks0) / sysconf(_SC_CLK_TCK) / seconds;
    std::printf("%-40s %.2f %% of one core over %.1f s\n", "CPU idle in RUN (default pace)", cpu,
                seconds);
    std::printf("%-40s %s\n", "peak RSS (VmHWM)", status_field(w.child.pid(), "VmHWM").c_str());
    std::printf("%-40s %s\n", "threads", status_field(w.child.pid(), "Threads").c_str());
    w.close();
    return true;
}

bool latency_section(const Bench& b) {
    Window w;
    if (!w.open(b, b.display, {})) return false;
    // Key to pixel: Up and Down in turn on the Y.POS item; the first pixel of the key's
    // effect that shows its new value in a capture of the window.
    run_output({"xdotool", "mousemove", "--window", std::to_string(w.id), "160", "120"}, b.display);
    std::vector<double> latency, xdotool_runs;
    std::string script;
    Expectation before;
    if (!headless_expectation(b.sim, script, b.dir, before)) return false;
    for (int sample = 0; sample < 20; ++sample) {
        const bool up = sample % 2 == 0;
        script += std::string(script.empty() ? "" : " 30 ") + (up ? "+" : "-");
        Expectation after;
        if (!headless_expectation(b.sim, script, b.dir, after)) return false;
        const std::vector<int> effect = effect_pixels(before, after);
        sleep_ms(200 + 7 * sample);  // a different phase of the pass each time
        const double t = now_ms();
        run_output({"xdotool", "key", up ? "Up" : "Down"}, b.display);
        xdotool_runs.push_back(now_ms() - t);
        RgbImage image;
        bool seen = false;
        while (!seen && now_ms() - t < 2000) {
            if (!w.x.capture(w.id, image)) break;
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
    w.close();
    return true;
}

struct Timed {
    double wall_s = 0;
    double cpu_s = 0;  // user and system
};

bool pin(pid_t task, int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(task, sizeof set, &set) == 0;
}

// Runs argv to its end on cpu with its output thrown away.
bool run_timed(std::vector<std::string> argv, int cpu, Timed& out) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const double t0 = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        pin(0, cpu);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "desktop_figures: %s failed\n", argv[0].c_str());
        return false;
    }
    out.wall_s = (now_ms() - t0) / 1000.0;
    out.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return true;
}

// The passes the window has run, as an F12 picture's session file next to it says: with
// --record, every F12 writes the session up to its picture, whose header counts them.
long f12_passes(const Window& w, const std::string& cwd) {
    namespace fs = std::filesystem;
    run_output({"xdotool", "key", "F12"}, w.display);
    const double t0 = now_ms();
    while (now_ms() - t0 < 5000) {
        for (const auto& entry : fs::directory_iterator(cwd)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("hr7413-") || !name.ends_with(".keys")) continue;
            const std::string text = read_file(entry.path().string());
            std::error_code ec;
            fs::remove(entry.path(), ec);
            fs::remove(fs::path(entry.path()).replace_extension(".png"), ec);
            const std::string marker = " passes after the start-up";
            const std::size_t at = text.find(marker);
            if (at == std::string::npos) return -1;
            const std::size_t from = text.rfind("# ", at);
            return std::atol(text.c_str() + from + 2);
        }
        sleep_ms(5);
    }
    return -1;
}

// Idle ticks of every processor so far, from /proc/stat.
std::vector<long> idle_ticks() {
    std::ifstream in("/proc/stat");
    std::vector<long> out;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("cpu") || line[3] == ' ') continue;
        std::istringstream fields(line);
        std::string name;
        long user, nice, system, idle;
        fields >> name >> user >> nice >> system >> idle;
        out.push_back(idle);
    }
    return out;
}

// The processor that was idle longest over the last second.
int idlest_cpu() {
    const std::vector<long> before = idle_ticks();
    sleep_ms(1000);
    const std::vector<long> after = idle_ticks();
    int best = 0;
    for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
        if (after[i] - before[i] > after[best] - before[best]) best = static_cast<int>(i);
    }
    return best;
}

// The window's busiest thread besides the main one (the host's event loop): the firmware's.
pid_t busiest_thread(pid_t pid) {
    pid_t busiest = 0;
    long most = -1;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        const pid_t task = std::atoi(entry.path().filename().c_str());
        const long ticks = cpu_ticks(pid, task);
        if (task != pid && ticks > most) {
            most = ticks;
            busiest = task;
        }
    }
    return busiest;
}

// Holds Tab in the window for seconds; the passes it ran meanwhile, and its CPU use.
bool hold_tab(const Window& w, const std::string& cwd, int seconds, double& rate, double& cpu) {
    const long before = f12_passes(w, cwd);
    sleep_ms(200);  // the picture saved; a handful of paced passes more, nothing to count
    const long ticks0 = cpu_ticks(w.child.pid());
    const double t0 = now_ms();
    run_output({"xdotool", "keydown", "Tab"}, w.display);
    sleep_ms(seconds * 1000);
    const double t1 = now_ms();
    run_output({"xdotool", "keyup", "Tab"}, w.display);
    const long ticks1 = cpu_ticks(w.child.pid());
    sleep_ms(200);
    const long after = f12_passes(w, cwd);
    if (before < 0 || after < 0) {
        std::fprintf(stderr, "desktop_figures: no session file next to an F12 picture\n");
        return false;
    }
    const double held = (t1 - t0) / 1000.0;
    rate = static_cast<double>(after - before) / held;
    cpu = 100.0 * static_cast<double>(ticks1 - ticks0) / sysconf(_SC_CLK_TCK) / held;
    return true;
}

bool fastforward_section(const Bench& b) {
    const int rounds = env_number("ROUNDS", 16);
    const int tab_seconds = env_number("TAB_SECONDS", 1);
    const int passes = env_number("PASSES", 150000);
    const std::string cwd = b.dir + "/f12";
    std::filesystem::create_directories(cwd);
    Window w;
    if (!w.open(b, b.display, {"--record", cwd + "/session.keys"}, cwd)) return false;
    run_output({"xdotool", "mousemove", "--window", std::to_string(w.id), "160", "120"}, b.display);
    // The machine's cores need not run at one speed (other work on a core or its sibling):
    // the window's firmware thread and the headless runs take turns on one core, the one
    // idle longest in a second. The host's thread stays free.
    double warm_rate = 0, warm_cpu = 0;
    if (!hold_tab(w, cwd, 1, warm_rate, warm_cpu)) return false;
    const pid_t firmware = busiest_thread(w.child.pid());
    const int cpu = idlest_cpu();
    if (firmware == 0 || !pin(firmware, cpu)) {
        std::fprintf(stderr, "desktop_figures: cannot pin the firmware thread\n");
        return false;
    }
    const auto headless = [&](int n) {
        return std::vector<std::string>{b.sim, "--headless", "--clock",
                                        "0",   "--passes",   std::to_string(n)};
    };
    std::printf("fast-forward: Tab held %d s in the window, against %s, both on CPU %d\n",
                tab_seconds,
                (b.sim + " --headless --clock 0 --passes " + std::to_string(passes)).c_str(), cpu);
    std::printf("%-7s%16s%12s%18s%18s%8s\n", "round", "window pass/s", "window CPU",
                "headless pass/s", "headless CPU p/s", "ratio");
    std::vector<double> window_rates, headless_rates, ratios;
    for (int round = 0; round < rounds; ++round) {
        double window_rate = 0, window_cpu = 0;
        Timed zero, full;
        const auto run_headless = [&] {
            return run_timed(headless(0), cpu, zero) && run_timed(headless(passes), cpu, full);
        };
        // The order swapped each round, so a machine that drifts drifts for both.
        if (round % 2 == 0) {
            if (!run_headless() || !hold_tab(w, cwd, tab_seconds, window_rate, window_cpu)) {
                return false;
            }
        } else if (!hold_tab(w, cwd, tab_seconds, window_rate, window_cpu) || !run_headless()) {
            return false;
        }
        // Start-up taken off: the passes alone.
        const double headless_rate = passes / (full.wall_s - zero.wall_s);
        const double headless_cpu_rate = passes / (full.cpu_s - zero.cpu_s);
        window_rates.push_back(window_rate);
        headless_rates.push_back(headless_rate);
        ratios.push_back(window_rate / headless_rate);
        std::printf("%-7d%16.0f%10.0f %%%18.0f%18.0f%7.0f%%\n", round + 1, window_rate, window_cpu,
                    headless_rate, headless_cpu_rate, 100 * ratios.back());
    }
    const double window_median = summarise(window_rates).median;
    const double headless_median = summarise(headless_rates).median;
    std::printf("%-7s%16.0f%12s%18.0f%18s%7.0f%%\n", "median", window_median, "", headless_median,
                "", 100 * summarise(ratios).median);
    std::printf("window against headless, ratio of the medians: %.0f %%\n",
                100 * window_median / headless_median);
    w.close();
    return true;
}

bool scale_section(const Bench& b) {
    // A screen of its own on which --scale 6 fits whole.
    XServer large;
    std::string display = b.display;
    if (const char* given = std::getenv("HR7413_DISPLAY"); given == nullptr || *given == '\0') {
        std::string error;
        if (!large.start(error, "2800x1500x24")) {
            std::fprintf(stderr, "desktop_figures: %s\n", error.c_str());
            return false;
        }
        display = large.display();
    }
    for (const int scale : {1, 6}) {
        Window w;
        if (!w.open(b, display, {"--scale", std::to_string(scale)})) return false;
        RgbImage image;
        const double t0 = now_ms();
        while (!(w.x.capture(w.id, image) && lcd_lit(image)) && now_ms() - t0 < 5000) {
        }
        sleep_ms(2000);
        // A second of fast-forward too, where the window repaints every display frame.
        run_output({"xdotool", "mousemove", "--window", std::to_string(w.id), "10", "10"}, display);
        run_output({"xdotool", "keydown", "Tab"}, display);
        sleep_ms(1000);
        run_output({"xdotool", "keyup", "Tab"}, display);
        sleep_ms(200);
        const std::string label = "peak RSS (VmHWM) at --scale " + std::to_string(scale) + ", " +
                                  std::to_string(image.width) + " x " +
                                  std::to_string(image.height);
        std::printf("%-40s %s\n", label.c_str(), status_field(w.child.pid(), "VmHWM").c_str());
        w.close();
    }
    return true;
}

struct Section {
    const char* name;
    bool (*run)(const Bench&);
};

constexpr Section SECTIONS[] = {
    {"startup", startup_section},         {"idle", idle_section},   {"latency", latency_section},
    {"fastforward", fastforward_section}, {"scale", scale_section},
};

}  // namespace

int main(int argc, char** argv) {
    Bench b;
    b.sim = argc > 1 ? argv[1] : HR7413_SIM;
    // The fast-forward window runs in a folder of its own, for its F12 pictures.
    if (b.sim.find('/') != std::string::npos) b.sim = std::filesystem::absolute(b.sim).string();
    b.idle_seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    std::vector<std::string> wanted(argv + std::min(argc, 3), argv + argc);
    if (wanted.empty()) wanted = {"startup", "idle", "latency"};
    for (const std::string& name : wanted) {
        if (std::none_of(std::begin(SECTIONS), std::end(SECTIONS),
                         [&](const Section& s) { return name == s.name; })) {
            std::fprintf(stderr, "desktop_figures: no section %s\n", name.c_str());
            return 2;
        }
    }
    XServer server;
    std::string error;
    b.display = tool_display(server, error);
    if (b.display.empty()) {
        std::fprintf(stderr, "desktop_figures: %s\n", error.c_str());
        return 1;
    }
    b.dir = temp_dir();
    for (const std::string& name : wanted) {
        for (const Section& s : SECTIONS) {
            if (name == s.name && !s.run(b)) return 1;
        }
    }
    return 0;
}

// The desktop host: the window and its event loop on the host thread, the firmware on its
// own thread, and the orderly end when the window is closed.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core.h"
#include "host/common/options/command_line.h"
#include "host/common/text/error_text.h"
#include "host/common/workbench/firmware_thread.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/seam/host_screen.h"
#include "host/common/workbench/pause_gate.h"
#include "host/common/workbench/repeat.h"
#include "host/common/workbench/window_help.h"
#include "host/common/workbench/window_layout.h"
#include "host/common/workbench/user_message.h"
#include "host/common/workbench/window_settings.h"
#include "host/common/workbench/window_start.h"
#include "host/common/workbench/window_title.h"
#include "host/desktop/desktop_main.h"
#include "host/desktop/keymap.h"
#include "host/common/workbench/screen_fit.h"
#include "host/desktop/services.h"
#include "host/desktop/window_screen.h"
#include "host/common/workbench/workbench.h"

namespace {

// How long the event wait may last with nothing to do: one display frame, so that pixels
// the firmware stores mid-pass reach the window within a frame.
constexpr int FRAME_MS = 16;
// The first start's hint, shown in the status line while no message is.
constexpr std::string_view FIRST_START_HINT = "F1: keys";

struct DesktopHost {
    std::uint32_t wake_event = 0;              // SDL user event that ends the host's wait
    std::atomic<bool> wake_pending{false};     // one wake in the queue is enough
    std::atomic<bool> snapshot_wanted{false};  // F12: taken by the firmware thread
    std::uint64_t firmware_seen_serial = 0;    // firmware thread only
    bool log_keys = false;
    std::int64_t start_ms = 0;
    ButtonRepeat repeat;
    int mouse_button = -1;  // the button the left press went down on, -1 none
    bool running = false;
    std::string title_status;     // what the title says besides the name
    bool over_range = false;      // the last look at the probe's captures
    std::int64_t hint_until = 0;  // the first start's hint shows until then
    std::string picture_folder;   // F12's; empty: the working folder
    WindowPixels help;            // the key list, drawn when first shown
    bool help_drawn = false;
    // Firmware thread only.
    std::uint64_t keys_before_pass = 0;
    bool in_pass = false;  // after_pass follows a pass (not the start-up)
};

DesktopHost host;

// SIGHUP (the terminal closed): the window closes as at SIGTERM, which SDL turns into a quit
// of its own, so the recording is written whole before the usual end.
volatile std::sig_atomic_t hung_up = 0;

extern "C" void on_hang_up(int) {
    hung_up = 1;
}

// Any thread.
void wake_host() {
    if (host.wake_pending.exchange(true)) return;
    SDL_Event event{};
    event.type = host.wake_event;
    SDL_PushEvent(&event);
}

// Firmware thread, waiting at the pause gate: F12, F9 and F8 act on the paused frame at
// once rather than after the next pass.
void while_paused() {
    workbench_between_passes();
    if (host.snapshot_wanted.exchange(false)) workbench_save_snapshot(host.picture_folder);
}

void before_pass() {
    host.keys_before_pass = core_keys_taken();
    host.in_pass = true;
    workbench_before_pass();
}

// Firmware thread, after the start-up and every pass: takes a requested snapshot, and wakes
// the host at once when the pass drew something, so the frame does not wait for the next
// frame tick. In fast-forward it leaves the host to its own frame tick: a repaint copies the
// whole bitmap under screen_lock, and one a pass would hold the firmware back.
void after_pass() {
    if (host.in_pass) workbench_after_pass(core_keys_taken() != host.keys_before_pass);
    host.in_pass = false;
    if (host.snapshot_wanted.exchange(false)) workbench_save_snapshot(host.picture_folder);
    if (firmware_pace.fast_forward.load(std::memory_order_relaxed)) return;
    std::uint64_t serial;
    {
        ScopedLock guard(screen_lock);
        serial = host_bitmap_serial;
    }
    if (serial == host.firmware_seen_serial) return;
    host.firmware_seen_serial = serial;
    wake_host();
}

void push_key(KeyCode key) {
    workbench_push_key(key);
    firmware_thread_nudge();
    if (host.log_keys) {
        std::fprintf(stderr, "key %d at %lld ms\n", static_cast<int>(key),
                     static_cast<long long>(steady_ms() - host.start_ms));
    }
}

void end_mouse_press() {
    repeat_stop(host.repeat);
    host.mouse_button = -1;
    window_show_pressed(-1);
}

void show_help(bool shown) {
    if (shown && !host.help_drawn) {
        render_help_overlay(host.help);
        host.help_drawn = true;
    }
    window_show_overlay(shown ? &host.help : nullptr);
}

// The title names the host's states: paused, recording, GIF, and a probe's signal past the
// ADC's reach in the last capture.
void update_title() {
    std::string status = workbench_status();
    if (pause_gate_paused()) status = status.empty() ? "paused" : "paused, " + status;
    const bool over_range = host_probe_captures().over_range;
    if (over_range && !host.over_range) {
        user_message("over range: the probe's signal goes past the ADC's reach", steady_ms());
    }
    host.over_range = over_range;
    if (over_range) status = status.empty() ? "over range" : "over range, " + status;
    const std::int64_t now = steady_ms();
    std::string message = user_message_shown(now);
    if (message.empty() && now < host.hint_until) message = FIRST_START_HINT;
    window_show_message(message);
    if (status == host.title_status) return;
    host.title_status = status;
    window_set_status(status);
}

void handle_key_down(const SDL_KeyboardEvent& key) {
    // Any key, mapped or not, ends a button's repeat; the key's own code still goes in.
    repeat_stop(host.repeat);
    if (window_overlay_shown()) {  // the key only closes the key list
        if (key.repeat == 0) show_help(false);
        return;
    }
    const bool first = key.repeat == 0;
    const HostAction action = host_key_action(key.keysym.sym, key.keysym.mod);
    if (workbench_key_request(action, first)) return;
    switch (action) {
        case HOST_FAST_FORWARD:
            firmware_thread_fast_forward(true);
            return;
        case HOST_SNAPSHOT:
            if (first) {
                host.snapshot_wanted = true;
                pause_gate_request();
            }
            return;
        case HOST_HELP:
            if (first) show_help(true);
            return;
        case HOST_PAUSE:
            if (first) pause_gate_set(!pause_gate_paused());
            return;
        case HOST_STEP:
            pause_gate_step();
            return;
        case HOST_REWIND:
            workbench_rewind(true);
            firmware_thread_nudge();
            return;
        case HOST_RECORD:
        case HOST_GIF:
        case HOST_SAVE_STATE:
        case HOST_LOAD_STATE:  // taken by the workbench above
        case HOST_NONE:
            break;
    }
    const KeyCode code = keyboard_key_code(key.keysym.sym, key.keysym.mod);
    if (code != KEY_NONE) push_key(code);
}

void handle_event(const SDL_Event& event) {
    const int scale = window_scale();
    switch (event.type) {
        case SDL_QUIT:
            host.running = false;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:  // a new window surface, empty
                    window_expose();
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    window_show_hint(-1);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    end_mouse_press();
                    firmware_thread_fast_forward(false);
                    workbench_rewind(false);
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    host.running = false;
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN: {
            if (window_overlay_shown()) {  // a click only closes the key list
                show_help(false);
                break;
            }
            if (event.button.button != SDL_BUTTON_LEFT) break;
            // Every press counts, however soon after the last (event.button.clicks is not
            // looked at).
            const int button = button_at(event.button.x / scale, event.button.y / scale);
            if (button < 0) break;
            host.mouse_button = button;
            window_show_pressed(button);
            repeat_press(host.repeat, panel_buttons[button].key, steady_ms(), push_key);
            break;
        }
        case SDL_MOUSEBUTTONUP:
            // The release ends the repeat wherever it happens: the press keeps its button.
            if (event.button.button == SDL_BUTTON_LEFT) end_mouse_press();
            break;
        case SDL_MOUSEMOTION: {
            const int under = button_at(event.motion.x / scale, event.motion.y / scale);
            if (host.mouse_button >= 0) {
                window_show_pressed(under == host.mouse_button ? host.mouse_button : -1);
            }
            window_show_hint(under);
            break;
        }
        case SDL_KEYDOWN:
            handle_key_down(event.key);
            break;
        case SDL_DROPFILE:
            if (event.drop.file != nullptr) {
                workbench_drop_file(event.drop.file);
                SDL_free(event.drop.file);
            }
            break;
        case SDL_KEYUP:
            if (event.key.keysym.sym == SDLK_TAB) firmware_thread_fast_forward(false);
            if (event.key.keysym.sym == SDLK_BACKSPACE) workbench_rewind(false);
            break;
        default:
            if (event.type == host.wake_event) host.wake_pending = false;
            break;
    }
}

void run_event_loop() {
    host.running = true;
    while (host.running) {
        int timeout = FRAME_MS;
        const std::int64_t repeat_wait = repeat_wait_ms(host.repeat, steady_ms());
        if (repeat_wait >= 0 && repeat_wait < timeout) timeout = static_cast<int>(repeat_wait);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout) != 0) {
            handle_event(event);
            while (host.running && SDL_PollEvent(&event) != 0) handle_event(event);
        }
        repeat_poll(host.repeat, steady_ms(), push_key);
        if (services_run() || hung_up != 0) host.running = false;
        update_title();
        window_refresh_lcd();
    }
}

// How long the display server has to answer the connection and the window's creation. A
// server that accepts the connection and then says nothing would otherwise hold the program
// for ever.
constexpr auto DISPLAY_ANSWER_TIME = std::chrono::seconds(5);

std::string no_display_line(std::string_view reason) {
    std::string message = "no display to open the window on (";
    message.append(reason).append("); run hr7413-sim --headless to work without a window");
    return error_line(message);
}

// Ends the program with the one line when the display has not answered in time: nothing
// that waits inside the window system can be called off.
class DisplayWatchdog {
   public:
    DisplayWatchdog()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              if (done_cv_.wait_for(lock, DISPLAY_ANSWER_TIME, [this] { return done_; })) return;
              const std::string line =
                  no_display_line("the display server did not answer within " +
                                  std::to_string(DISPLAY_ANSWER_TIME.count()) + " seconds");
              std::fflush(stdout);
              [[maybe_unused]] const auto written =
                  ::write(STDERR_FILENO, line.data(), line.size());
              std::_Exit(1);
          }) {}
    ~DisplayWatchdog() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        thread_.join();
    }
    DisplayWatchdog(const DisplayWatchdog&) = delete;
    DisplayWatchdog& operator=(const DisplayWatchdog&) = delete;

   private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;  // last: it starts once the rest is there
};

// The X server gone under the window (ended, killed, its connection cut): Xlib would print
// lines of its own and call exit() with the firmware thread still running. One line instead,
// and an exit that runs nothing more; the window is gone either way.
int on_display_lost(void*) {
    std::string reason = "the X server closed the connection";
    if (const char* display = SDL_getenv("DISPLAY")) reason += ", DISPLAY=" + quoted(display);
    const std::string line = error_line("lost the display (" + reason + "); the window is gone");
    std::fflush(stdout);
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
    std::_Exit(1);
}

// SDL loads Xlib itself, without exporting it: the handler is set through the library SDL
// already holds, and not at all under another video driver.
void catch_display_loss() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || SDL_strcmp(driver, "x11") != 0) return;
    void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using IoErrorHandler = int (*)(void*);  // int (*)(Display*)
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    if (void* set = ::dlsym(xlib, "XSetIOErrorHandler")) {
        reinterpret_cast<SetIoErrorHandler>(set)(on_display_lost);
    }
    ::dlclose(xlib);  // SDL's own reference keeps the library loaded
}

// Starts SDL's video on a real display. Without one SDL falls back to its off-screen
// driver, where a window opens without error but nobody sees it; that counts as no display
// unless SDL_VIDEODRIVER asked for it by name. On failure reason says why, in SDL's words
// where SDL gave any.
bool open_display(std::string& reason) {
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    const auto unset = [](const char* name) {
        const char* value = SDL_getenv(name);
        return value == nullptr || value[0] == '\0';
    };
    // Nothing to connect to: asking SDL would only add the Wayland library's own complaint
    // to the one line this program writes.
    if (wanted == nullptr && unset("DISPLAY") && unset("WAYLAND_DISPLAY") &&
        unset("XDG_RUNTIME_DIR")) {
        reason = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    // Wayland cannot be reached without a runtime folder; only X11 is left to try.
    if (wanted == nullptr && unset("XDG_RUNTIME_DIR")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // An ordinary desktop window: the screen saver may run and the compositor stays on.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        reason = "SDL: " + printable(SDL_GetError(), PATH_SHOWN);
        if (const char* display = SDL_getenv("DISPLAY")) {
            reason += ", DISPLAY=" + quoted(display);
        }
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool virtual_driver = driver == nullptr || SDL_strcmp(driver, "offscreen") == 0 ||
                                SDL_strcmp(driver, "dummy") == 0;
    if (virtual_driver && (wanted == nullptr || SDL_strcasecmp(wanted, driver) != 0)) {
        SDL_Quit();
        reason = "SDL found no X11 or Wayland server, only its off-screen driver";
        return false;
    }
    return true;
}

// The first display's usable bounds and density, as far as SDL knows them.
ScreenArea usable_screen() {
    ScreenArea area;
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
        area.width = bounds.w;
        area.height = bounds.h;
    }
    float ddpi = 0;
    if (SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0) area.dpi = ddpi;
    return area;
}

// The user's pictures folder as the desktop names it: XDG_PICTURES_DIR, then what
// xdg-user-dir says (it answers the home folder itself when none is set), then ~/Pictures.
std::string user_pictures_folder() {
    if (const char* dir = std::getenv("XDG_PICTURES_DIR"); dir != nullptr && dir[0] == '/') {
        return dir;
    }
    const char* home_env = std::getenv("HOME");
    const std::string home = home_env != nullptr ? home_env : "";
    if (std::FILE* pipe = ::popen("xdg-user-dir PICTURES 2>/dev/null", "r")) {
        char line[4096];
        std::string answer;
        if (std::fgets(line, sizeof line, pipe) != nullptr) answer = line;
        ::pclose(pipe);
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == '/')) {
            answer.pop_back();
        }
        if (answer.starts_with('/') && answer != home) return answer;
    }
    return home.empty() ? std::string() : home + "/Pictures";
}

// Where F12 saves: the settings' folder when they name one; otherwise the working folder,
// unless the program was started from the desktop entry (a menu starts it in the home
// folder, where pictures would be lost among everything else) or cannot write there, when
// the user's pictures folder takes them in a folder of their own. Empty: the working folder.
std::string choose_picture_folder(const std::string& from_settings) {
    if (!from_settings.empty()) return from_settings;
    const char* entry = std::getenv("GIO_LAUNCHED_DESKTOP_FILE");
    bool away = entry != nullptr && std::string_view(entry).ends_with("/hr7413-sim.desktop");
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        std::error_code ec;
        away = away || std::filesystem::equivalent(".", home, ec);
    }
    away = away || ::access(".", W_OK) != 0;
    if (!away) return {};
    const std::string pictures = user_pictures_folder();
    return pictures.empty() ? std::string() : pictures + "/HR7413";
}

// The usable bounds of every display SDL knows.
std::vector<ScreenRect> screens() {
    std::vector<ScreenRect> out;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(i, &r) == 0) out.push_back({r.x, r.y, r.w, r.h});
    }
    return out;
}

}  // namespace

int desktop_main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (const int status = window_command_line(argc, argv, FRONT_SDL, options, error);
        status >= 0) {
        if (status != 0) std::fputs(error_line(error).c_str(), stderr);
        return status;
    }
    std::optional<DisplayWatchdog> watchdog(std::in_place);
    if (std::string reason; !open_display(reason)) {
        std::fputs(no_display_line(reason).c_str(), stderr);
        return 1;
    }
    // The settings, now that the window will open: what the command line left open.
    const WindowStart start = window_settings_open(window_settings_path(), options);
    const WindowSettings& settings = start.settings;
    if (start.first_start) host.hint_until = steady_ms() + USER_MESSAGE_SHOWN_MS;
    host.picture_folder = choose_picture_folder(settings.pictures);
    host.wake_event = SDL_RegisterEvents(1);
    host.log_keys = options.log_keys;
    host.start_ms = steady_ms();

    std::fputs("Start ... \n", stdout);
    std::fflush(stdout);
    // screen_lock and host_bitmap are static: both exist before the window and the thread.
    host_screen_reset();
    host_clock_use_real();
    host_clear_stop();
    host_probe_attach(options.probe);  // real time
    const ScreenArea area = usable_screen();
    const ScaleChoice fit = choose_scale(options.scale_given ? options.scale : 0, area, CLIENT_HEIGHT);
    if (fit.reduced) user_message(reduced_scale_message(options.scale, fit, area), steady_ms());
    WindowPlace place;
    if (settings.has_position) {
        const std::vector<ScreenRect> shown = screens();
        if (window_position_shown(settings.x, settings.y, WINDOW_WIDTH * fit.scale,
                                  CLIENT_HEIGHT * fit.scale, shown)) {
            place = {false, settings.x, settings.y};
        }
    }
    if (!window_open(fit.scale, window_title(posix_message_language()), place, error)) {
        std::fputs(error_line(error).c_str(), stderr);
        SDL_Quit();
        std::fputs("end.\n", stdout);
        return 1;
    }
    watchdog.reset();  // the display answers
    catch_display_loss();
    SDL_StopTextInput();  // keys only: no input method between the keyboard and the device
    services_open(wake_host, stdout);
    std::signal(SIGHUP, on_hang_up);
    window_run_start(start, options, while_paused, after_pass, before_pass);

    run_event_loop();

    // Reverse order: the thread stops between two passes (a sleep in progress ends at once),
    // then the services, the window and the window system go.
    const bool recorded = window_run_stop();
    int x = 0, y = 0;
    window_position(x, y);
    window_settings_close(start, options, x, y, {});
    services_close();
    window_close();
    SDL_Quit();
    return window_host_end(recorded);
}

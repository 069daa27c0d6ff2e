#include "host/runner/headless.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/core.h"
#include "host/common/command_line.h"
#include "host/common/host_clock.h"
#include "host/common/host_screen.h"
#include "host/common/output_file.h"
#include "host/common/png_writer.h"
#include "host/common/state_json.h"
#include "host/runner/headless_run.h"

namespace {

// Set by SIGINT or SIGTERM: the run stops between passes and the temporary files go.
volatile std::sig_atomic_t interrupted_by = 0;

void on_interrupt(int signal_number) {
    interrupted_by = signal_number;
}

// Catches SIGINT and SIGTERM for as long as it lives.
class InterruptGuard {
   public:
    InterruptGuard() {
        interrupted_by = 0;
        old_int_ = std::signal(SIGINT, on_interrupt);
        old_term_ = std::signal(SIGTERM, on_interrupt);
    }
    ~InterruptGuard() {
        std::signal(SIGINT, old_int_);
        std::signal(SIGTERM, old_term_);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

   private:
    void (*old_int_)(int) = SIG_DFL;
    void (*old_term_)(int) = SIG_DFL;
};

int fail(const std::string& error) {
    std::fprintf(stderr, "hr7413-sim: %s\n", error.c_str());
    return 2;
}

std::string write_error(const std::string& path) {
    return "cannot write '" + path + "': " + std::strerror(errno != 0 ? errno : EIO);
}

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

bool headless_run(const HostOptions& options, std::int64_t t0_seconds) {
    host_screen_reset();
    host_clear_stop();
    host_clock_use_virtual(t0_seconds);
    core_power_on(options.power_on);
    for (const ScriptStep& step : options.script) {
        if (step.key != KEY_NONE) {
            if (interrupted_by != 0) return false;
            core_push_key(step.key);
            core_run_pass();  // takes the key in its last step
        } else {
            for (std::uint32_t i = 0; i < step.passes; ++i) {
                if (interrupted_by != 0) return false;
                core_run_pass();
            }
        }
    }
    for (std::uint32_t i = 0; i < options.passes; ++i) {
        if (interrupted_by != 0) return false;
        core_run_pass();
    }
    return true;
}

void lcd_dump_bytes(LcdDump& bytes) {
    const auto frame = core_frame();
    for (std::size_t i = 0; i < frame.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(frame[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(frame[i] >> 8);
    }
}

int headless_main(int argc, char** argv) {
    const std::int64_t started = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
    HostOptions options;
    std::string error;
    if (!parse_host_args(argc, argv, FRONT_HEADLESS, options, error)) return fail(error);
    if (options.help) {
        say(host_usage(FRONT_HEADLESS).c_str());
        return 0;
    }
    if (options.version) {
        say(version_text().c_str());
        return 0;
    }

    const InterruptGuard guard;
    // Every file is opened before the run, so a bad path costs no passes.
    OutputFile dump_file;
    OutputFile shot_file;
    OutputFile state_file;
    if (!options.lcd_dump.empty() && !dump_file.open(options.lcd_dump, error)) return fail(error);
    if (!options.screenshot.empty() && !shot_file.open(options.screenshot, error)) {
        return fail(error);
    }
    if (!options.state_json.empty() && !state_file.open(options.state_json, error)) {
        return fail(error);
    }

    say("Start ... \n");
    if (!headless_run(options, options.clock.value_or(started))) {
        std::fprintf(stderr, "hr7413-sim: interrupted\n");
        return 128 + interrupted_by;
    }

    // Every file is written in full before any is renamed into place.
    const std::string state = state_json();
    if (!options.lcd_dump.empty()) {
        static LcdDump bytes;
        lcd_dump_bytes(bytes);
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), dump_file.stream()) != bytes.size()) {
            return fail(write_error(options.lcd_dump));
        }
    }
    if (!options.screenshot.empty()) {
        static ScreenRgb rgb;
        host_bitmap_to_rgb(rgb);
        errno = 0;
        if (!png_write_rgb(shot_file.stream(), rgb.data(), LCD_WIDTH, LCD_HEIGHT, state)) {
            return fail(write_error(options.screenshot));
        }
    }
    if (!options.state_json.empty()) {
        errno = 0;
        if (std::fwrite(state.data(), 1, state.size(), state_file.stream()) != state.size()) {
            return fail(write_error(options.state_json));
        }
    }
    if (!options.lcd_dump.empty() && !dump_file.commit(error)) return fail(error);
    if (!options.screenshot.empty() && !shot_file.commit(error)) return fail(error);
    if (!options.state_json.empty() && !state_file.commit(error)) return fail(error);
    say("end.\n");
    return 0;
}

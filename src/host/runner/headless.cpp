#include "host/runner/headless.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/core.h"
#include "host/common/options/command_line.h"
#include "host/common/text/error_text.h"
#include "host/common/seam/host_screen.h"
#include "host/common/files/output_file.h"
#include "host/common/files/png_writer.h"
#include "host/common/files/state_json.h"
#include "host/common/workbench/session_run.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/files/state_file.h"
#include "host/runner/gif_recording.h"
#include "host/runner/headless_run.h"
#include "host/runner/output_names.h"
#include "host/runner/stop_signals.h"

namespace {

std::uint64_t passes_run = 0;

bool stop_requested() {
    return runner_interrupted_by != 0;
}

// Catches the stop signals for as long as it lives.
class StopSignals {
   public:
    StopSignals() { stop_signals_catch(); }
    ~StopSignals() { stop_signals_restore(); }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

int fail(const std::string& error) {
    std::fputs(error_line(error).c_str(), stderr);
    return 2;
}

int stopped() {
    const int signal_number = runner_interrupted_by;
    const char* name = stop_signal_name(signal_number);
    fail(std::string("interrupted by SIG") + (name != nullptr ? name : "?"));
    return 128 + signal_number;
}

// Text on standard output, there at once; false with errno set when it could not be written.
bool say(const char* text) {
    errno = 0;
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
}

// The end of a run whose standard output failed: a reader that went away is a stop signal
// (SIGPIPE), anything else (a full disk, a closed descriptor) an error.
int stdout_failed() {
    const int err = errno != 0 ? errno : EIO;
    if (runner_interrupted_by != 0) return stopped();
    return fail(std::string("cannot write to standard output: ") + std::strerror(err));
}

}  // namespace

namespace {

// The run's own after-pass step counts the passes, then runs the caller's.
void (*caller_after_pass)() = nullptr;
void count_pass() {
    ++passes_run;
    if (caller_after_pass != nullptr) caller_after_pass();
}

// The probe's time: the virtual clock, which only the firmware's sleeps move.
std::int64_t virtual_ns() {
    return static_cast<std::int64_t>(host_clock_virtual_ms()) * 1'000'000;
}

// The state a run resumes from instead of power-on.
const SavedState* resume_from = nullptr;
void resume_saved() {
    core_reset();
    saved_state_resume(*resume_from, virtual_ns);
}

}  // namespace

bool headless_run(const HostOptions& options, std::int64_t t0_seconds, void (*after_pass)(),
                  const SavedState* from) {
    caller_after_pass = after_pass;
    resume_from = from;
    passes_run = from != nullptr ? from->passes : 0;
    return session_run(options, t0_seconds, count_pass, stop_requested,
                       from != nullptr ? resume_saved : nullptr);
}

std::uint64_t headless_pass_count() {
    return passes_run;
}

void lcd_dump_bytes(LcdDump& bytes) {
    const auto frame = core_frame();
    for (std::size_t i = 0; i < frame.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(frame[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(frame[i] >> 8);
    }
}

namespace {

int run_headless(int argc, char** argv) {
    if (!standard_streams_open()) {
        return fail(std::string("cannot write to standard output: ") + std::strerror(EBADF));
    }
    const std::int64_t started = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
    HostOptions options;
    std::string error;
    if (!parse_host_args(argc, argv, FRONT_HEADLESS, options, error)) return fail(error);
    const StopSignals guard;
    if (options.help) return say(host_usage(FRONT_HEADLESS).c_str()) ? 0 : stdout_failed();
    if (options.version) return say(version_text().c_str()) ? 0 : stdout_failed();

    if (!check_output_names(options, error)) return fail(error);
    if (options.embed_state && options.screenshot.empty()) {
        return fail("--embed-state puts the state into the --screenshot; name one");
    }
    if (options.embed_recording && options.save_state.empty() && !options.embed_state) {
        return fail("--embed-recording goes with --save-state or --embed-state");
    }
    // A loaded state brings its own power-on choices; an option that would be ignored is
    // refused instead.
    SavedState loaded;
    if (!options.load_state.empty()) {
        for (const auto& [given, name] : {std::pair{!options.signal_text.empty(), "--signal"},
                                          std::pair{options.probe != nullptr, "--probe"},
                                          std::pair{options.battery_given, "--battery"},
                                          std::pair{options.clock.has_value(), "--clock"}}) {
            if (given)
                return fail(std::string(name) + " cannot go with --load-state: the state holds it");
        }
        if (const auto err = state_file_read(options.load_state, loaded)) return fail(*err);
        // The firmware's own check of its bytes, before any output is opened; the run
        // resets and loads them again.
        core_reset();
        if (!core_load_state(loaded.firmware)) {
            return fail("state file " + quoted_path(options.load_state) +
                        " is damaged (its firmware state)");
        }
    }
    // With an output on standard output the start and end lines go to standard error;
    // --quiet leaves them out.
    std::FILE* lines = options.quiet ? nullptr : any_output_to_stdout(options) ? stderr : stdout;
    const auto line = [lines](const char* text) {
        if (lines == nullptr) return true;
        errno = 0;
        return std::fputs(text, lines) >= 0 && std::fflush(lines) == 0;
    };

    // Every file is opened before the run, so a bad path costs no passes.
    OutputFile dump_file;
    OutputFile shot_file;
    OutputFile state_file;
    OutputFile saved_file;
    std::vector<OutputFile*> files;
    for (const auto& [path, file] :
         {std::pair{&options.lcd_dump, &dump_file}, std::pair{&options.screenshot, &shot_file},
          std::pair{&options.state_json, &state_file},
          std::pair{&options.save_state, &saved_file}}) {
        if (path->empty() || *path == STDOUT_NAME) continue;
        if (!file->open(*path, error)) return runner_interrupted_by != 0 ? stopped() : fail(error);
        files.push_back(file);
    }

    if (!options.gif.empty() && !gif_recording_open(options, error)) {
        return runner_interrupted_by != 0 ? stopped() : fail(error);
    }
    if (!line("Start ... \n")) return stdout_failed();
    // Nothing looks at the picture while the passes run: it is made from the frame for the
    // screenshot and each GIF frame. On again once the run is over, for whatever the process
    // does next.
    struct PictureWhenWanted {
        PictureWhenWanted() { host_screen_mirror(false); }
        ~PictureWhenWanted() { host_screen_mirror(true); }
        PictureWhenWanted(const PictureWhenWanted&) = delete;
        PictureWhenWanted& operator=(const PictureWhenWanted&) = delete;
    } const picture_when_wanted;
    if (!headless_run(options, options.clock.value_or(started),
                      options.gif.empty() ? nullptr : gif_recording_pass,
                      options.load_state.empty() ? nullptr : &loaded)) {
        return stopped();
    }

    // Into memory first; commit_outputs then writes every file out before any is renamed.
    // What goes to standard output is written after that, once the files are in place.
    // The state document goes into the screenshot's text chunk and the state file, and is
    // left unmade when neither is asked for.
    const std::string state =
        options.screenshot.empty() && options.state_json.empty() ? std::string() : state_json();
    const std::string saved =
        options.save_state.empty() && !options.embed_state
            ? std::string()
            : state_file_bytes(saved_state_now(passes_run), options.embed_recording);
    const std::string shot_state = options.embed_state ? state_json_with_file(state, saved) : state;
    static LcdDump bytes;
    static ScreenRgb rgb;
    const auto write_dump = [](std::FILE* out) {
        return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    };
    const auto write_shot = [&shot_state](std::FILE* out) {
        return png_write_rgb(out, rgb.data(), LCD_WIDTH, LCD_HEIGHT, shot_state);
    };
    const auto write_saved = [&saved](std::FILE* out) {
        return std::fwrite(saved.data(), 1, saved.size(), out) == saved.size();
    };
    const auto write_state = [&state](std::FILE* out) {
        return std::fwrite(state.data(), 1, state.size(), out) == state.size();
    };
    if (!options.lcd_dump.empty()) lcd_dump_bytes(bytes);
    if (!options.screenshot.empty()) host_bitmap_to_rgb(rgb);
    if (!options.lcd_dump.empty() && options.lcd_dump != STDOUT_NAME) {
        write_dump(dump_file.stream());
    }
    if (!options.screenshot.empty() && options.screenshot != STDOUT_NAME) {
        write_shot(shot_file.stream());
    }
    if (!options.state_json.empty() && options.state_json != STDOUT_NAME) {
        write_state(state_file.stream());
    }
    if (!options.save_state.empty() && options.save_state != STDOUT_NAME) {
        write_saved(saved_file.stream());
    }
    if (!options.gif.empty()) {
        OutputFile* gif = gif_recording_finish(error);
        if (gif == nullptr) return fail(error);
        files.push_back(gif);
    }
    if (!commit_outputs(files, error, stop_requested)) {
        return runner_interrupted_by != 0 ? stopped() : fail(error);
    }
    errno = 0;
    if ((options.lcd_dump == STDOUT_NAME && !write_dump(stdout)) ||
        (options.screenshot == STDOUT_NAME && !write_shot(stdout)) ||
        (options.state_json == STDOUT_NAME && !write_state(stdout)) ||
        (options.save_state == STDOUT_NAME && !write_saved(stdout)) || std::fflush(stdout) != 0) {
        return stdout_failed();
    }
    // A stop that came during the renames is honoured once the files are all in place.
    if (runner_interrupted_by != 0) return stopped();
    return line("end.\n") ? 0 : stdout_failed();
}

}  // namespace

int headless_main(int argc, char** argv) {
    try {
        return run_headless(argc, argv);
    } catch (const std::bad_alloc&) {
        // The unwinding has taken back every output opened in run_headless; the recording
        // outlives it. The line is a literal, as building a message could fail the same way.
        gif_recording_discard();
        std::fputs("hr7413-sim: out of memory\n", stderr);
        return 2;
    }
}

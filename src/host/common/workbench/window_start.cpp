/*
 * Carries a window host from its command line to its exit status. The arguments are parsed first,
 * then the kept settings fill the gaps, and the run starts the workbench and the firmware thread;
 * at the end the thread stops and the workbench closes. The WindowStart from the opening step is
 * handed on to the later ones, and an empty path in it turns off both the settings file and the
 * state file.
 */
#include "host/common/workbench/window_start.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/common/workbench/firmware_thread.h"
#include "host/common/workbench/pause_gate.h"
#include "host/common/workbench/user_message.h"
#include "host/common/workbench/window_help.h"
#include "host/common/workbench/workbench.h"

// Returns the exit status when the program should end here, 0 after help or version and 2 on an
// error, or -1 when the window should open.
int window_command_line(int argc, char** argv, FrontEnd front, HostOptions& options,
                        std::string& error) {
    if (!parse_host_args(argc, argv, front, options, error)) return 2;
    if (options.help) {
        std::fputs(window_usage(front).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(version_text().c_str(), stdout);
        return 0;
    }
    // Before anything opens: a recording that could not be written would be lost at the close.
    if (!workbench_check_record(options.record, error)) return 2;
    return -1;
}

WindowStart window_settings_open(std::string path, HostOptions& options) {
    WindowStart start;
    if (options.no_config) return start;
    start.path = std::move(path);
    if (start.path.empty()) return start;
    std::string error;
    switch (read_window_settings(start.path, start.settings, error)) {
        case SettingsFile::ABSENT:
            start.first_start = true;
            break;
        case SettingsFile::DAMAGED:
            user_message(error, steady_ms());
            // The close then starts from defaults and replaces the damaged file.
            start.settings = {};
            break;
        case SettingsFile::READ: {
            std::vector<std::string> problems;
            apply_window_settings(start.settings, options, problems);
            for (const std::string& problem : problems) user_message(problem, steady_ms());
            break;
        }
    }
    return start;
}

void window_settings_close(const WindowStart& start, const HostOptions& options, int x, int y,
                           const std::string& pictures) {
    if (start.path.empty()) return;
    // Starts from what was read, so a value this session did not set is written back.
    WindowSettings settings = start.settings;
    if (options.scale_given) settings.scale = options.scale;
    settings.has_position = true;
    settings.x = x;
    settings.y = y;
    if (options.pass_ms_given || settings.has_pass_ms) {
        settings.has_pass_ms = true;
        settings.pass_ms = options.pass_ms;
    }
    settings.signal = options.signal_text;
    settings.probe = options.probe_text;
    bool probe = false;
    // A dropped file replaces the choice made at the start, and the other of the two is cleared.
    // The last four characters decide a probe's kind in any case: "a.WAV" gives "wav:", other
    // endings "csv:". The minimum covers names shorter than four.
    if (const std::string drop = workbench_last_drop(probe); !drop.empty()) {
        // As --signal and --probe name the file a drop plays.
        std::string ending = drop.substr(drop.size() - std::min<std::size_t>(drop.size(), 4));
        for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        settings.signal = probe ? "" : "file:" + drop;
        settings.probe = probe ? (ending == ".wav" ? "wav:" : "csv:") + drop : "";
    }
    if (!pictures.empty()) settings.pictures = pictures;
    std::string error;
    if (!write_window_settings(start.path, settings, error)) user_message(error, steady_ms());
}

void window_run_start(const WindowStart& start, const HostOptions& options, void (*while_paused)(),
                      void (*after_pass)(), void (*before_pass)()) {
    firmware_pace.pass_ms = options.pass_ms;
    workbench_open(options);
    if (!start.path.empty()) workbench_set_state_file(window_state_path(start.path));
    pause_gate_serve(while_paused);
    // Started last, so the pace, the workbench and the pause gate are set up before the first
    // pass.
    firmware_thread_start(options.power_on, after_pass, before_pass, workbench_rewind_step);
}

bool window_run_stop() {
    // The thread stops before the pause callback is taken away and the workbench closed.
    firmware_thread_stop();
    pause_gate_serve(nullptr);
    return workbench_close();
}

int window_host_end(bool recorded) {
    std::fputs("end.\n", stdout);
    std::fflush(stdout);
    const int status = recorded ? 0 : 2;
    // With a load still going on, the process ends without running static destructors, whose
    // objects the loader could still be using. _Exit need not flush streams, hence the flushes
    // before it.
    if (workbench_loading()) {
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}

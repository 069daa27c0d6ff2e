// What every window host does around its window, whatever draws it: the command line read
// (its usage, version and errors, a recording place checked before anything opens), the
// window's settings read and applied before the window opens and written whole at a clean
// close, and the last line and exit status.
#pragma once

#include <string>

#include "host/common/options/command_line.h"
#include "host/common/workbench/window_settings.h"

// Reads a window host's command line for front. -1: go on with options. Otherwise the
// program ends at once with that status: 0 after --help or --version, written to standard
// output; 2 after a bad option or a --record place that could not take the recording, error
// saying why in one line for the host to show.
int window_command_line(int argc, char** argv, FrontEnd front, HostOptions& options,
                        std::string& error);

// The settings a window run started from, and the file they live in.
struct WindowStart {
    std::string path;  // empty: none kept (--no-config, or no folder to keep them in)
    WindowSettings settings;
    bool first_start = false;  // no settings file yet
};

// Reads the settings at path (none when it is empty or --no-config was given) and fills in
// options from them where the command line left them open. A damaged file, or a kept signal
// or probe that no longer reads, is one user message each and otherwise ignored.
WindowStart window_settings_open(std::string path, HostOptions& options);
// At a clean close, after the firmware thread has ended: writes the settings whole, the read
// ones with what this run used, its client area's top-left corner at (x, y) on the screen
// and pictures, the folder its pictures went to (empty: the one read). A scale the window
// chose for itself is not kept, so that it chooses again on another screen. A failure is
// one user message.
void window_settings_close(const WindowStart& start, const HostOptions& options, int x, int y,
                           const std::string& pictures);

// Host thread, once the window is open: the pace, the workbench with its state file (beside
// the settings; none without them), the pause gate serving while_paused, and the firmware
// thread with the host's hooks around its passes.
void window_run_start(const WindowStart& start, const HostOptions& options, void (*while_paused)(),
                      void (*after_pass)(), void (*before_pass)());
// Host thread, once the window's loop has ended: the firmware thread stopped between two
// passes, then the workbench's files written; false when --record could not be.
bool window_run_stop();

// The end of a window host's run, after its window is gone: "end." on standard output and
// the exit status, 0, or 2 when --record could not be written. A dropped file still being
// read holds its thread: the process then ends here, without waiting for it and without the
// static destructors it could still be using.
int window_host_end(bool recorded);

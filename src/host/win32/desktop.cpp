// The Windows host: the window and its message loop on the host thread, the firmware on its
// own thread, and the orderly end when the window is closed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/common/options/command_line.h"
#include "host/common/workbench/firmware_thread.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/seam/host_screen.h"
#include "host/common/workbench/lcd_snapshot.h"
#include "host/common/files/state_json.h"
#include "host/common/workbench/window_help.h"
#include "host/desktop/desktop_main.h"
#include "host/win32/keymap.h"
#include "host/win32/window.h"

namespace {

std::uint64_t firmware_seen_serial = 0;  // firmware thread only

// Firmware thread, between passes: the state document and the picture agree, and the
// firmware's structures are read on the thread that owns them.
void save_snapshot() {
    std::string error;
    const std::string path = save_lcd_snapshot(state_json(), error);
    if (path.empty()) {
        std::fprintf(stderr, "hr7413-sim: %s\n", error.c_str());
    } else {
        std::fprintf(stderr, "hr7413-sim: saved %s\n", path.c_str());
    }
}

// Firmware thread, after the start-up and every pass: takes a requested snapshot, and tells
// the window at once when the pass drew something.
void after_pass() {
    if (window_take_snapshot_request()) save_snapshot();
    std::uint64_t serial;
    {
        ScopedLock guard(screen_lock);
        serial = host_bitmap_serial;
    }
    if (serial == firmware_seen_serial) return;
    firmware_seen_serial = serial;
    window_frame_ready();
}

// Ctrl+C or Ctrl+Break in the console closes the window as its close box does, so the
// program still ends with "end." and status 0. Runs on a thread of the system's.
BOOL WINAPI on_console_break(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    window_post_close();
    return TRUE;
}

// Started from Explorer, the program gets a console of its own that nobody reads: let it
// go. (Its standard output then goes nowhere, which the two lines may.) A console shared
// with the command prompt that started the program stays.
void release_own_console() {
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

}  // namespace

int desktop_main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (!parse_host_args(argc, argv, FRONT_WIN32, options, error)) {
        std::fprintf(stderr, "hr7413-sim: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(window_usage(FRONT_WIN32).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(version_text().c_str(), stdout);
        return 0;
    }
    // Whole pixels on a high-resolution screen: without this the system would stretch the
    // window's image and blur it.
    SetProcessDPIAware();
    release_own_console();
    SetConsoleCtrlHandler(on_console_break, TRUE);

    std::fputs("Start ... \n", stdout);
    std::fflush(stdout);
    // screen_lock and host_bitmap are static: both exist before the window and the thread.
    host_screen_reset();
    host_clock_use_real();
    host_clear_stop();
    host_probe_attach(options.probe);  // real time
    firmware_seen_serial = 0;
    if (!window_open({options.scale, options.log_keys}, error)) {
        std::fprintf(stderr, "hr7413-sim: %s\n", error.c_str());
        std::fputs("end.\n", stdout);
        return 1;
    }
    firmware_pace.pass_ms = options.pass_ms;
    firmware_thread_start(options.power_on, after_pass);

    window_run();

    // Reverse order: the thread stops between two passes (a sleep in progress ends at once),
    // then the window's objects go.
    firmware_thread_stop();
    window_close();
    std::fputs("end.\n", stdout);
    std::fflush(stdout);
    return 0;
}

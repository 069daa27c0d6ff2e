// The Windows host: the window and its message loop on the host thread, the firmware on its
// own thread with the workbench around its passes, and the orderly end when the window is
// closed.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/common/options/command_line.h"
#include "host/common/workbench/firmware_thread.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/seam/host_screen.h"
#include "host/common/workbench/lcd_snapshot.h"
#include "host/common/files/state_json.h"
#include "host/common/workbench/window_help.h"
#include "app/core.h"
#include "host/common/text/error_text.h"
#include "host/common/os/path_win32.h"
#include "host/common/workbench/pause_gate.h"
#include "host/common/workbench/user_message.h"
#include "host/common/workbench/window_layout.h"
#include "host/desktop/desktop_main.h"
#include "host/common/workbench/workbench.h"
#include "host/win32/window.h"

namespace {

std::uint64_t firmware_seen_serial = 0;  // firmware thread only
std::uint64_t firmware_seen_said = 0;    // firmware thread only: user_message_serial
std::uint64_t keys_before_pass = 0;      // firmware thread only
bool in_pass = false;                    // after_pass follows a pass (not the start-up)

// Firmware thread, between passes: the state document and the picture agree, and the
// firmware's structures are read on the thread that owns them.
void save_snapshot() {
    std::string error;
    const std::string path = save_lcd_snapshot(state_json(), error);
    if (path.empty()) {
        user_message(error, steady_ms());
    } else {
        user_message("saved " + path, steady_ms());
        workbench_snapshot_saved(path);
    }
}

// Firmware thread, waiting at the pause gate: F12, F9 and F8 act on the paused frame at
// once rather than after the next pass.
void while_paused() {
    workbench_between_passes();
    if (window_take_snapshot_request()) save_snapshot();
    window_frame_ready();
}

void before_pass() {
    keys_before_pass = core_keys_taken();
    in_pass = true;
    workbench_before_pass();
}

// Firmware thread, after the start-up and every pass: takes a requested snapshot, and tells
// the window at once when the pass drew something or a message came (the window's title
// looks only then at rest). In fast-forward the window looks by its own frame timer: a
// message a pass would cost more than the pass.
void after_pass() {
    if (in_pass) workbench_after_pass(core_keys_taken() != keys_before_pass);
    in_pass = false;
    if (window_take_snapshot_request()) save_snapshot();
    if (firmware_pace.fast_forward.load(std::memory_order_relaxed)) return;
    std::uint64_t serial;
    {
        ScopedLock guard(screen_lock);
        serial = host_bitmap_serial;
    }
    const std::uint64_t said = user_message_serial();
    if (serial == firmware_seen_serial && said == firmware_seen_said) return;
    firmware_seen_serial = serial;
    firmware_seen_said = said;
    window_frame_ready();
}

// Ctrl+C or Ctrl+Break in the console closes the window as its close box does, so the
// program still ends with "end." and status 0. Runs on a thread of the system's.
BOOL WINAPI on_console_break(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    window_post_close();
    return TRUE;
}

// Started from Explorer or a menu, the program has no standard error anyone reads.
bool standard_error_read() {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    return err != nullptr && err != INVALID_HANDLE_VALUE;
}

// An error that ends the program: its line on standard error, and a message box where
// nobody would read that.
void fatal(const std::string& message) {
    std::fputs(error_line(message).c_str(), stderr);
    std::fflush(stderr);
    if (standard_error_read()) return;
    MessageBoxW(nullptr, utf8_to_wide(message).c_str(), utf8_to_wide(WINDOW_TITLE).c_str(),
                MB_OK | MB_ICONERROR);
}

bool folder_writable(const std::wstring& folder) {
    wchar_t probe[MAX_PATH];
    if (GetTempFileNameW(folder.c_str(), L"hr7", 0, probe) == 0) return false;
    DeleteFileW(probe);
    return true;
}

// F12, F9 and F8 write into the working folder. One that cannot be written (a program
// folder, a read-only share) gives way to the user's Pictures folder.
void choose_pictures_folder() {
    if (folder_writable(L".")) return;
    PWSTR pictures = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &pictures) != S_OK) {
        CoTaskMemFree(pictures);
        return;
    }
    const std::wstring folder = pictures;
    CoTaskMemFree(pictures);
    if (folder_writable(folder) && SetCurrentDirectoryW(folder.c_str())) {
        user_message("the working folder cannot be written; pictures go to " + wide_to_utf8(folder),
                     steady_ms());
    }
}

// F2 and F3 keep the state in the user's own application data: %APPDATA%\hr7413-sim.
std::string state_file_path() {
    PWSTR data = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &data) != S_OK) {
        CoTaskMemFree(data);
        return {};
    }
    const std::string folder = wide_to_utf8(data);
    CoTaskMemFree(data);
    return folder + "\\hr7413-sim\\state.hr7413";
}

}  // namespace

int desktop_main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (!parse_host_args(argc, argv, FRONT_WIN32, options, error)) {
        fatal(error);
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
    // Before anything opens: a recording that could not be written would be lost at the close.
    if (!workbench_check_record(options.record, error)) {
        fatal(error);
        return 2;
    }
    // The recording keeps its place when the pictures folder becomes the working folder.
    if (!options.record.empty()) {
        std::error_code ignored;
        const std::filesystem::path absolute =
            std::filesystem::absolute(std::filesystem::path(utf8_to_wide(options.record)), ignored);
        if (!absolute.empty()) options.record = wide_to_utf8(absolute.wstring());
    }
    const INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the folder dialog's shell objects
    SetConsoleCtrlHandler(on_console_break, TRUE);

    std::fputs("Start ... \n", stdout);
    std::fflush(stdout);
    user_message_reset();
    choose_pictures_folder();
    // screen_lock and host_bitmap are static: both exist before the window and the thread.
    host_screen_reset();
    host_clock_use_real();
    host_clear_stop();
    host_probe_attach(options.probe);  // real time
    firmware_seen_serial = 0;
    firmware_seen_said = user_message_serial();
    in_pass = false;
    const int requested = options.scale_given ? options.scale : 0;
    if (!window_open({window_fit_scale(requested), requested, options.log_keys}, error)) {
        fatal(error);
        std::fputs("end.\n", stdout);
        return 1;
    }
    firmware_pace.pass_ms = options.pass_ms;
    workbench_open(options);
    if (const std::string state = state_file_path(); !state.empty()) {
        workbench_set_state_file(state);
    }
    window_show_status();
    pause_gate_serve(while_paused);
    firmware_thread_start(options.power_on, after_pass, before_pass, workbench_rewind_step);

    window_run();

    // Reverse order: the thread stops between two passes (a sleep in progress ends at once),
    // then the workbench writes what it holds, then the window's objects go.
    firmware_thread_stop();
    pause_gate_serve(nullptr);
    const bool recorded = workbench_close();
    window_close();
    CoUninitialize();
    std::fputs("end.\n", stdout);
    std::fflush(stdout);
    const int status = recorded ? 0 : 2;
    // A dropped file still being read holds its thread: the process ends without waiting
    // for it, and without the static destructors it could still be using.
    if (workbench_loading()) {
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}

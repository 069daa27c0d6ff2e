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
#include <vector>

#include "host/common/options/command_line.h"
#include "host/common/workbench/firmware_thread.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/seam/host_screen.h"
#include "host/common/workbench/window_help.h"
#include "app/core.h"
#include "host/common/text/error_text.h"
#include "host/common/os/path_win32.h"
#include "host/common/workbench/user_message.h"
#include "host/common/workbench/window_layout.h"
#include "host/common/workbench/window_settings.h"
#include "host/common/workbench/window_start.h"
#include "host/desktop/desktop_main.h"
#include "host/common/workbench/workbench.h"
#include "host/win32/window.h"

namespace {

std::uint64_t firmware_seen_serial = 0;  // firmware thread only
std::uint64_t firmware_seen_said = 0;    // firmware thread only: user_message_serial
std::uint64_t keys_before_pass = 0;      // firmware thread only
bool in_pass = false;                    // after_pass follows a pass (not the start-up)

// Firmware thread, waiting at the pause gate: F12, F9 and F8 act on the paused frame at
// once rather than after the next pass.
void while_paused() {
    workbench_between_passes();
    if (window_take_snapshot_request()) workbench_save_snapshot({});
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
    if (window_take_snapshot_request()) workbench_save_snapshot({});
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

// Whether a new file can be made in the folder: one is made, and goes when its handle closes.
// Not GetTempFileName, which under Wine reports a name even where the file could not be made.
bool folder_writable(const std::wstring& folder) {
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::wstring probe = folder + L"\\hr7413-" + std::to_wstring(GetCurrentProcessId()) +
                                   L"-" + std::to_wstring(attempt) + L".tmp";
        const HANDLE file =
            CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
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

// The window keeps its settings, and F2 and F3 the state, in the user's own application
// data: %APPDATA%\hr7413-sim.
std::string settings_file_path() {
    PWSTR data = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &data) != S_OK) {
        CoTaskMemFree(data);
        return {};
    }
    const std::string folder = wide_to_utf8(data);
    CoTaskMemFree(data);
    return folder + "\\hr7413-sim\\settings";
}

// The work areas of the monitors, where a kept position may still show the window.
std::vector<ScreenRect> screens() {
    std::vector<ScreenRect> out;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(monitor, &info)) {
                const RECT& r = info.rcWork;
                reinterpret_cast<std::vector<ScreenRect>*>(data)->push_back(
                    {r.left, r.top, r.right - r.left, r.bottom - r.top});
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

std::string working_folder() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    return ec ? std::string() : wide_to_utf8(folder.wstring());
}

}  // namespace

int desktop_main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (const int status = window_command_line(argc, argv, FRONT_WIN32, options, error);
        status >= 0) {
        if (status != 0) fatal(error);
        return status;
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
    // The settings, before the window opens: what the command line left open.
    WindowStart start = window_settings_open(settings_file_path(), options);
    if (std::string& kept = start.settings.pictures;
        !kept.empty() && !SetCurrentDirectoryW(utf8_to_wide(kept).c_str())) {
        user_message(
            "the pictures folder " + quoted_path(kept) + " cannot be used; it is forgotten",
            steady_ms());
        kept.clear();
    }
    choose_pictures_folder();
    // A folder chosen from the system menu from now on is the one kept.
    const std::string start_folder = working_folder();
    // screen_lock and host_bitmap are static: both exist before the window and the thread.
    host_screen_reset();
    host_clock_use_real();
    host_clear_stop();
    host_probe_attach(options.probe);  // real time
    firmware_seen_serial = 0;
    firmware_seen_said = user_message_serial();
    in_pass = false;
    const int requested = options.scale_given ? options.scale : 0;
    WindowSetup setup{window_fit_scale(requested), requested, options.log_keys};
    if (const WindowSettings& kept = start.settings; kept.has_position) {
        setup.placed = window_position_shown(kept.x, kept.y, WINDOW_WIDTH * setup.scale,
                                             WINDOW_HEIGHT * setup.scale, screens());
        setup.x = kept.x;
        setup.y = kept.y;
    }
    if (!window_open(setup, error)) {
        fatal(error);
        std::fputs("end.\n", stdout);
        return 1;
    }
    window_run_start(start, options, while_paused, after_pass, before_pass);
    window_show_status();

    window_run();

    // Reverse order: the thread stops between two passes (a sleep in progress ends at once),
    // then the workbench writes what it holds, then the window's objects go.
    const bool recorded = window_run_stop();
    int x = 0, y = 0;
    window_client_position(x, y);
    const std::string folder = working_folder();
    window_settings_close(start, options, x, y, folder != start_folder ? folder : "");
    window_close();
    CoUninitialize();
    return window_host_end(recorded);
}

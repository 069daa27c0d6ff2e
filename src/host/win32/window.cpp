#include "host/win32/window.h"

#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core.h"
#include "host/common/os/path_win32.h"
#include "host/common/seam/host_probe.h"
#include "host/common/seam/host_screen.h"
#include "host/common/workbench/firmware_thread.h"
#include "host/common/workbench/pause_gate.h"
#include "host/common/workbench/repeat.h"
#include "host/common/workbench/screen_fit.h"
#include "host/common/workbench/user_message.h"
#include "host/common/workbench/window_layout.h"
#include "host/common/workbench/window_title.h"
#include "host/common/workbench/workbench.h"
#include "host/win32/key_list.h"
#include "host/win32/keymap.h"

namespace {

constexpr const wchar_t* CLASS_NAME = L"Multimeter Screen Class";
constexpr DWORD WINDOW_STYLE = WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_SYSMENU;
constexpr DWORD BUTTON_STYLE = WS_CHILD | WS_VISIBLE | BS_NOTIFY;

constexpr int FIRST_BUTTON_ID = 2001;  // ids 2001..2006 in the order of panel_buttons
constexpr WPARAM ID_CMD_CLOSE = 1000;
// The system menu's own entries (their low four bits are the system's).
constexpr UINT ID_SYS_OPEN = 0x0010;
constexpr UINT ID_SYS_PICTURES = 0x0020;
constexpr UINT MSG_PRINT = WM_USER + 100;
constexpr UINT MSG_PUT_PIXEL = WM_USER + 101;
constexpr UINT MSG_FRAME = WM_APP + 1;  // the firmware thread: a pass drew something

constexpr UINT_PTR REPEAT_TIMER_ID = 1;
// Pixels drawn in the middle of a pass (the start-up screen, a key's effect in HOLD's long
// sleep) reach the window only through this timer, which looks at host_bitmap once a display
// frame while it runs: through the start-up, while Tab is held and for a moment after a key.
// At rest every pass that draws posts its frame, and nothing else wakes the window.
constexpr UINT_PTR FRAME_TIMER_ID = 2;
constexpr UINT FRAME_MS = 16;
constexpr std::int64_t WATCH_AFTER_KEY_MS = 500;
// The title follows the states and ages the latest message out. The timer runs only while
// the title says something, or for a moment after a host key (what F9 or F8 start shows once
// the firmware thread has served it); at rest a new message or state comes with a frame.
constexpr UINT_PTR STATUS_TIMER_ID = 3;
constexpr UINT STATUS_MS = 250;
constexpr std::int64_t WATCH_TITLE_MS = 2000;

constexpr COLORREF HELP_BACKGROUND = RGB(0x1C, 0x24, 0x30);
constexpr COLORREF HELP_TITLE = RGB(0xFF, 0xE0, 0x60);
constexpr COLORREF HELP_TEXT = RGB(0xF0, 0xF0, 0xF0);
constexpr int HELP_MARGIN = 8;

constexpr int BASE_DPI = 96;

struct Win32Window {
    HINSTANCE instance = nullptr;
    HWND main_window = nullptr;
    HWND buttons[6] = {};
    HWND tooltip = nullptr;
    WNDPROC default_button_proc = nullptr;
    HFONT font = nullptr;
    HFONT help_font = nullptr;
    HBITMAP host_dib = nullptr;  // the window's copy of host_bitmap, same layout
    std::uint8_t* dib_bits = nullptr;
    HDC host_dc = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    std::uint64_t shown_serial = 0;
    bool shown_valid = false;
    int scale = 1;
    int requested_scale = 0;
    bool log_keys = false;
    std::int64_t start_ms = 0;
    ButtonRepeat repeat;
    int held_button = 0;  // control id of the button whose press started the repeat, 0 none
    std::atomic<bool> frame_posted{false};  // one MSG_FRAME in the queue is enough
    std::atomic<bool> snapshot_wanted{false};
    bool frame_timer = false;
    std::int64_t watch_until = 0;
    bool help_shown = false;
    bool status_shown = false;  // the workbench is open: its status may be read
    bool status_timer = false;
    std::int64_t title_watch_until = 0;
    std::string title_status;  // what the title says besides the name
    POINT client_origin{};     // on the screen, kept up to date by WM_MOVE
};

Win32Window win;

std::wstring utf16(const std::string& text) {
    return utf8_to_wide(text);
}

// The DPI calls of newer systems, looked up so the program still starts where they are
// missing (the system-wide DPI then stands for every monitor).
UINT monitor_dpi(HMONITOR monitor) {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto get = [] {
        const HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore != nullptr ? reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(
                                       GetProcAddress(shcore, "GetDpiForMonitor")))
                                 : nullptr;
    }();
    UINT x = 0, y = 0;
    if (get != nullptr && monitor != nullptr && get(monitor, 0, &x, &y) == S_OK && x > 0) {
        return x;
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : BASE_DPI;
}

ScreenArea monitor_area(HMONITOR monitor) {
    ScreenArea area;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
        area.width = info.rcWork.right - info.rcWork.left;
        area.height = info.rcWork.bottom - info.rcWork.top;
    }
    area.dpi = static_cast<float>(monitor_dpi(monitor));
    return area;
}

void watch_frames(std::int64_t ms) {
    win.watch_until = std::max(win.watch_until, steady_ms() + ms);
    if (win.frame_timer) return;
    win.frame_timer = SetTimer(win.main_window, FRAME_TIMER_ID, FRAME_MS, nullptr) != 0;
}

void push_key(KeyCode key) {
    workbench_push_key(key);
    firmware_thread_nudge();
    watch_frames(WATCH_AFTER_KEY_MS);
    if (win.log_keys) {
        std::fprintf(stderr, "key %d at %lld ms\n", static_cast<int>(key),
                     static_cast<long long>(steady_ms() - win.start_ms));
    }
}

// The timer follows the repeat's own schedule, so ticks stay on the 250 / 67 ms grid
// whatever the timer's granularity.
void arm_repeat_timer() {
    const std::int64_t wait = repeat_wait_ms(win.repeat, steady_ms());
    if (wait < 0) {
        KillTimer(win.main_window, REPEAT_TIMER_ID);
        return;
    }
    SetTimer(win.main_window, REPEAT_TIMER_ID,
             static_cast<UINT>(std::max<std::int64_t>(wait, USER_TIMER_MINIMUM)), nullptr);
}

void stop_repeat() {
    if (win.repeat.repeat_state == REPEAT_IDLE) return;
    repeat_stop(win.repeat);
    win.held_button = 0;
    KillTimer(win.main_window, REPEAT_TIMER_ID);
}

// LCD rows top to bottom of the DIB section into the window, whole LCD pixels at the scale.
void draw_lcd_rows(HDC dc, int top, int bottom) {
    const int s = win.scale;
    if (s == 1) {
        BitBlt(dc, 0, top, LCD_WIDTH, bottom - top, win.host_dc, 0, top, SRCCOPY);
        return;
    }
    // COLORONCOLOR drops rows and columns instead of blending them.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, top * s, LCD_WIDTH * s, (bottom - top) * s, win.host_dc, 0, top, LCD_WIDTH,
               bottom - top, SRCCOPY);
}

// Copies host_bitmap into the DIB section when it changed and draws the lines that differ
// straight into the window's own DC: no update region, no WM_PAINT round, which under Wine
// costs the server a request at each of its steps. WM_PAINT still draws what was exposed.
void refresh_lcd() {
    int first = -1;  // bitmap rows, bottom-up
    int last = -1;
    GdiFlush();  // GDI is done with the section before its bits are written
    {
        ScopedLock guard(screen_lock);
        if (win.shown_valid && host_bitmap_serial == win.shown_serial) return;
        win.shown_serial = host_bitmap_serial;
        for (int row = 0; row < LCD_HEIGHT; ++row) {
            std::uint8_t* dst = win.dib_bits + row * HOST_ROW_BYTES;
            const std::uint8_t* src = host_bitmap.data() + row * HOST_ROW_BYTES;
            if (win.shown_valid && std::memcmp(dst, src, HOST_ROW_BYTES) == 0) continue;
            std::memcpy(dst, src, HOST_ROW_BYTES);
            if (first < 0) first = row;
            last = row;
        }
    }
    win.shown_valid = true;
    if (first < 0 || win.help_shown || win.main_window == nullptr) return;
    const HDC dc = GetDC(win.main_window);
    if (dc == nullptr) return;
    draw_lcd_rows(dc, LCD_HEIGHT - 1 - last, LCD_HEIGHT - first);
    ReleaseDC(win.main_window, dc);
}

// The title in the user's interface language: the device's own under Chinese, English
// otherwise, as the SDL window chooses it from the locale.
std::string_view user_language_title() {
    return window_title(PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? "zh" : "en");
}

// The title names the host's states (a probe's signal past the ADC's reach in the last
// capture, paused, recording, GIF, a file being read) and then the latest message while it
// is fresh: started from a menu, the user has no standard error to read it on.
void refresh_title() {
    std::string status;
    const auto add = [&status](const std::string& part) {
        if (!part.empty()) status += (status.empty() ? "" : ", ") + part;
    };
    if (!win.status_shown) return;
    const std::int64_t now = steady_ms();
    if (host_probe_captures().over_range) add("over range");
    if (pause_gate_paused()) add("paused");
    add(workbench_status());
    const std::string message = user_message_shown(now);
    if (!message.empty()) status += (status.empty() ? "" : " - ") + message;
    const bool timer = !status.empty() || now < win.title_watch_until;
    if (timer != win.status_timer) {
        win.status_timer = timer && SetTimer(win.main_window, STATUS_TIMER_ID, STATUS_MS, nullptr);
        if (!timer) KillTimer(win.main_window, STATUS_TIMER_ID);
    }
    if (status == win.title_status) return;
    win.title_status = status;
    const std::string title =
        std::string(user_language_title()) + (status.empty() ? "" : " - " + status);
    SetWindowTextW(win.main_window, utf16(title).c_str());
}

void paint_help(HDC dc) {
    RECT all;
    GetClientRect(win.main_window, &all);
    const HBRUSH background = CreateSolidBrush(HELP_BACKGROUND);
    FillRect(dc, &all, background);
    DeleteObject(background);
    const std::vector<std::string> lines = key_list_lines();
    const int line_height = (all.bottom - 2 * HELP_MARGIN) / static_cast<int>(lines.size());
    const HGDIOBJ old_font = SelectObject(dc, win.help_font);
    const int old_mode = SetBkMode(dc, TRANSPARENT);  // the DC is the window's own: kept
    int y = HELP_MARGIN;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SetTextColor(dc, i == 0 ? HELP_TITLE : HELP_TEXT);
        const std::wstring text = utf16(lines[i]);
        TextOutW(dc, HELP_MARGIN * win.scale, y, text.c_str(), static_cast<int>(text.size()));
        y += line_height;
    }
    SetBkMode(dc, old_mode);
    SelectObject(dc, old_font);
}

void paint_screen() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(win.main_window, &ps);
    if (win.help_shown) {
        paint_help(dc);
    } else {
        draw_lcd_rows(dc, 0, LCD_HEIGHT);
    }
    EndPaint(win.main_window, &ps);
}

void erase_panel(HDC dc) {
    if (win.help_shown) return;  // the list paints everything
    const RECT panel = {PANEL_X * win.scale, 0, WINDOW_WIDTH * win.scale,
                        WINDOW_HEIGHT * win.scale};
    FillRect(dc, &panel, reinterpret_cast<HBRUSH>(COLOR_3DLIGHT + 1));
}

// The list covers the buttons too: they hide while it is shown.
void show_help(bool shown) {
    if (shown == win.help_shown) return;
    win.help_shown = shown;
    for (HWND button : win.buttons) ShowWindow(button, shown ? SW_HIDE : SW_SHOWNA);
    InvalidateRect(win.main_window, nullptr, TRUE);
}

int button_index(HWND button) {
    const int id = GetDlgCtrlID(button);
    const int index = id - FIRST_BUTTON_ID;
    return index >= 0 && index < static_cast<int>(panel_buttons.size()) ? index : -1;
}

LRESULT CALLBACK button_proc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_LBUTTONDBLCLK:
            // Every press counts: a fast second click is a press like the first, and the
            // button shows and captures it as one.
            message = WM_LBUTTONDOWN;
            [[fallthrough]];
        case WM_LBUTTONDOWN: {
            const int index = button_index(button);
            if (index < 0) break;
            win.held_button = FIRST_BUTTON_ID + index;
            repeat_press(win.repeat, panel_buttons[index].key, steady_ms(), push_key);
            arm_repeat_timer();
            break;
        }
        case WM_LBUTTONUP:
            stop_repeat();
            break;
        case WM_KILLFOCUS:
        case WM_CAPTURECHANGED:
            if (GetDlgCtrlID(button) == win.held_button) stop_repeat();
            break;
        default:
            break;
    }
    return CallWindowProcW(win.default_button_proc, button, message, wparam, lparam);
}

// The file dialog of the system menu and Ctrl+O: the file goes the way of a dropped one.
void open_file_dialog() {
    wchar_t path[MAX_PATH * 4] = L"";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = win.main_window;
    dialog.lpstrFilter = L"Signal and capture files\0*.csv;*.wav;*.txt;*.json\0All files\0*.*\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = static_cast<DWORD>(std::size(path));
    dialog.lpstrTitle = L"Open a signal or capture file";
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&dialog)) workbench_drop_file(wide_to_utf8(path));
}

// F12, F9 and F8 write into the working folder: choosing the pictures folder moves it.
void choose_pictures_folder() {
    BROWSEINFOW browse{};
    browse.hwndOwner = win.main_window;
    browse.lpszTitle = L"The folder for pictures, recordings and GIFs";
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr) return;
    wchar_t path[MAX_PATH] = L"";
    const bool got = SHGetPathFromIDListW(chosen, path);
    CoTaskMemFree(chosen);
    if (!got) return;
    if (SetCurrentDirectoryW(path)) {
        user_message("pictures go to " + wide_to_utf8(path), steady_ms());
    } else {
        user_message("cannot use the folder " + wide_to_utf8(path), steady_ms());
    }
}

void drop_files(HDROP drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length, L'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        workbench_drop_file(wide_to_utf8(path));
    }
    DragFinish(drop);
}

void watch_title() {
    win.title_watch_until = steady_ms() + WATCH_TITLE_MS;
    refresh_title();
}

// A host key's action; true when the key was one.
bool host_action(HostAction action, bool first) {
    if (action != HOST_NONE) watch_title();
    if (workbench_key_request(action, first)) return true;
    switch (action) {
        case HOST_FAST_FORWARD:
            stop_repeat();
            firmware_thread_fast_forward(true);
            watch_frames(0);
            return true;
        case HOST_SNAPSHOT:
            stop_repeat();
            // The platform's repeat of a held F12 takes one picture only.
            if (first) {
                win.snapshot_wanted = true;
                pause_gate_request();
            }
            return true;
        case HOST_HELP:
            if (first) show_help(true);
            return true;
        case HOST_PAUSE:
            if (first) pause_gate_set(!pause_gate_paused());
            refresh_title();
            return true;
        case HOST_STEP:
            pause_gate_step();
            watch_frames(WATCH_AFTER_KEY_MS);
            return true;
        case HOST_REWIND:
            stop_repeat();
            workbench_rewind(true);
            firmware_thread_nudge();
            watch_frames(0);
            return true;
        case HOST_RECORD:
        case HOST_GIF:
        case HOST_SAVE_STATE:
        case HOST_LOAD_STATE:  // taken by the workbench above
        case HOST_NONE:
            break;
    }
    return false;
}

// true when the key was the window's.
bool key_down(WPARAM virtual_key, LPARAM lparam) {
    // Any key ends a button's repeat; the key's own code still goes in.
    stop_repeat();
    const bool first = (lparam & (1 << 30)) == 0;
    if (win.help_shown) {  // the key only closes the key list
        if (first) show_help(false);
        return true;
    }
    if (virtual_key == 'O' && GetKeyState(VK_CONTROL) < 0) {
        if (first) open_file_dialog();
        watch_title();
        return true;
    }
    if (host_action(virtual_key_action(static_cast<std::uint32_t>(virtual_key)), first)) {
        return true;
    }
    const KeyCode key = virtual_key_code(static_cast<std::uint32_t>(virtual_key));
    if (key == KEY_NONE) return false;
    push_key(key);
    return true;
}

// Sizes the window so that its client area is exactly the layout at scale, and lays the
// buttons and the fonts out for it; at (x, y) when place is set.
void apply_scale(int scale, bool place, int x, int y) {
    win.scale = scale;
    const int want_width = WINDOW_WIDTH * scale;
    const int want_height = WINDOW_HEIGHT * scale;
    RECT rect = {0, 0, want_width, want_height};
    AdjustWindowRect(&rect, WINDOW_STYLE, TRUE);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    // AdjustWindowRect counts a menu bar of full height; where the empty one takes less
    // (Wine draws none), the client area is measured and the window sized again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SetWindowPos(win.main_window, nullptr, x, y, width, height,
                     (place ? 0 : SWP_NOMOVE) | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
        RECT client;
        GetClientRect(win.main_window, &client);
        if (client.right == want_width && client.bottom == want_height) break;
        width += want_width - client.right;
        height += want_height - client.bottom;
    }
    // The system's GUI font, at the window's scale.
    LOGFONTW logfont{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof logfont, &logfont);
    logfont.lfHeight *= scale;
    if (win.font != nullptr) DeleteObject(win.font);
    win.font = CreateFontIndirectW(&logfont);
    // A fixed-pitch font whose lines fill the list's height.
    const int lines = static_cast<int>(key_list_lines().size());
    if (win.help_font != nullptr) DeleteObject(win.help_font);
    win.help_font =
        CreateFontW(-(want_height - 2 * HELP_MARGIN) / lines, 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                    FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    for (std::size_t i = 0; i < panel_buttons.size(); ++i) {
        if (win.buttons[i] == nullptr) continue;
        const PanelButton& b = panel_buttons[i];
        SetWindowPos(win.buttons[i], nullptr, b.x * scale, b.y * scale, BUTTON_SIZE * scale,
                     BUTTON_SIZE * scale, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(win.buttons[i], WM_SETFONT, reinterpret_cast<WPARAM>(win.font), FALSE);
    }
    InvalidateRect(win.main_window, nullptr, TRUE);
}

// The monitor's DPI changed, or the window moved to one of another: the scale is fitted to it
// again as at the start (a --scale stays, as far as that monitor takes it).
void dpi_changed(UINT dpi, const RECT* suggested) {
    const HMONITOR monitor = MonitorFromWindow(win.main_window, MONITOR_DEFAULTTONEAREST);
    ScreenArea area = monitor_area(monitor);
    area.dpi = static_cast<float>(dpi);
    const int scale = choose_scale(win.requested_scale, area, WINDOW_HEIGHT).scale;
    // The suggested rectangle is the old window scaled; only its corner is taken, the size
    // is the layout's.
    if (suggested != nullptr) {
        apply_scale(scale, true, suggested->left, suggested->top);
    } else if (scale != win.scale) {
        apply_scale(scale, false, 0, 0);
    }
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_PAINT:
            paint_screen();
            return 0;
        case WM_MOVE:  // the client area's corner, in screen coordinates
            win.client_origin = {static_cast<short>(LOWORD(lparam)),
                                 static_cast<short>(HIWORD(lparam))};
            break;
        case WM_ERASEBKGND:
            erase_panel(reinterpret_cast<HDC>(wparam));
            return 1;
        case WM_KEYDOWN:
            if (key_down(wparam, lparam)) return 0;
            break;
        case WM_CHAR:
            if (!win.help_shown && host_action(character_action(static_cast<std::uint32_t>(wparam)),
                                               (lparam & (1 << 30)) == 0)) {
                return 0;
            }
            break;
        case WM_KEYUP:
            switch (virtual_key_action(static_cast<std::uint32_t>(wparam))) {
                case HOST_FAST_FORWARD:
                    firmware_thread_fast_forward(false);
                    break;
                case HOST_REWIND:
                    workbench_rewind(false);
                    break;
                default:
                    break;
            }
            break;
        case WM_KILLFOCUS:
            if (wparam == 0 || GetParent(reinterpret_cast<HWND>(wparam)) != window) {
                firmware_thread_fast_forward(false);  // Tab's release goes elsewhere
                workbench_rewind(false);              // and Backspace's
            }
            break;
        case WM_COMMAND:
            if (wparam == ID_CMD_CLOSE) PostMessageW(window, WM_CLOSE, 0, 0);
            break;
        case WM_SYSCOMMAND:
            if ((wparam & 0xFFF0) == ID_SYS_OPEN) {
                open_file_dialog();
                watch_title();
                return 0;
            }
            if ((wparam & 0xFFF0) == ID_SYS_PICTURES) {
                choose_pictures_folder();
                watch_title();
                return 0;
            }
            break;
        case WM_DROPFILES:
            drop_files(reinterpret_cast<HDROP>(wparam));
            watch_title();
            return 0;
        case WM_DPICHANGED:
            dpi_changed(LOWORD(wparam), reinterpret_cast<const RECT*>(lparam));
            return 0;
        case WM_TIMER:
            if (wparam == REPEAT_TIMER_ID) {
                repeat_poll(win.repeat, steady_ms(), push_key);
                arm_repeat_timer();
            } else if (wparam == FRAME_TIMER_ID) {
                refresh_lcd();
                const bool watching = steady_ms() < win.watch_until ||
                                      firmware_thread_passes() == 0 ||
                                      firmware_pace.fast_forward.load(std::memory_order_relaxed);
                if (!watching) {
                    KillTimer(window, FRAME_TIMER_ID);
                    win.frame_timer = false;
                }
            } else if (wparam == STATUS_TIMER_ID) {
                refresh_title();
            }
            return 0;
        case WM_LBUTTONDOWN:
            if (win.help_shown) {  // a click only closes the key list
                show_help(false);
                return 0;
            }
            SetFocus(window);
            break;
        case MSG_PRINT:
            // The sender waits in SendMessage, so its format and argument list stay valid.
            std::vfprintf(stdout, reinterpret_cast<const char*>(wparam),
                          reinterpret_cast<va_list>(lparam));
            std::fflush(stdout);
            return 0;
        case MSG_PUT_PIXEL: {
            const unsigned column = LOWORD(lparam);
            const unsigned row = HIWORD(lparam);
            if (row < LCD_HEIGHT && column < LCD_WIDTH) {
                {
                    ScopedLock guard(screen_lock);
                    host_put_pixel(static_cast<std::uint32_t>(wparam),
                                   static_cast<std::uint16_t>(row),
                                   static_cast<std::uint16_t>(column));
                }
                refresh_lcd();
            }
            return 0;
        }
        case MSG_FRAME:
            win.frame_posted = false;
            refresh_lcd();
            refresh_title();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool create_bitmap(std::string& error) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LCD_WIDTH;
    info.bmiHeader.biHeight = LCD_HEIGHT;  // positive: bottom-up, LCD row 0 first, as host_bitmap
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win.host_dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    win.host_dc = CreateCompatibleDC(nullptr);
    if (win.host_dib == nullptr || win.host_dc == nullptr || bits == nullptr) {
        error = "cannot create the window's bitmap";
        return false;
    }
    win.dib_bits = static_cast<std::uint8_t*>(bits);
    win.old_bitmap = SelectObject(win.host_dc, win.host_dib);
    win.shown_valid = false;
    return true;
}

// Each button's tooltip names what it does and its keys.
void add_tooltips() {
    win.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                  WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, win.main_window,
                                  nullptr, win.instance, nullptr);
    if (win.tooltip == nullptr) return;
    for (std::size_t i = 0; i < panel_buttons.size(); ++i) {
        std::wstring text = utf16(button_tooltip(panel_buttons[i].key));
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = win.main_window;
        tool.uId = reinterpret_cast<UINT_PTR>(win.buttons[i]);
        tool.lpszText = text.data();
        SendMessageW(win.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

bool create_main_window(std::string& error) {
    WNDCLASSW window_class{};
    // A DC of its own: the frames drawn outside WM_PAINT find it ready, its visible region
    // asked of the system only when the window moved.
    window_class.style = CS_DBLCLKS | CS_OWNDC;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = win.instance;
    window_class.hIcon = LoadIconW(win.instance, MAKEINTRESOURCEW(1));
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = CLASS_NAME;
    const ATOM atom = RegisterClassW(&window_class);
    if (atom == 0) {
        error = "cannot register the window class";
        return false;
    }
    const std::wstring title = utf16(std::string(user_language_title()));
    // CW_USEDEFAULT for a pop-up window is (0, 0): the top-left corner of the screen.
    win.main_window =
        CreateWindowExW(WS_EX_ACCEPTFILES, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom)),
                        title.c_str(), WINDOW_STYLE, CW_USEDEFAULT, 0, LCD_WIDTH, LCD_HEIGHT,
                        nullptr, nullptr, win.instance, nullptr);
    if (win.main_window == nullptr) {
        error = "cannot create the window";
        return false;
    }
    SetMenu(win.main_window, CreateMenu());
    const HMENU system_menu = GetSystemMenu(win.main_window, FALSE);
    if (system_menu != nullptr) {
        AppendMenuW(system_menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(system_menu, MF_STRING, ID_SYS_OPEN,
                    L"&Open a signal or capture file...\tCtrl+O");
        AppendMenuW(system_menu, MF_STRING, ID_SYS_PICTURES, L"&Pictures folder...");
    }
    win.repeat = {};
    win.held_button = 0;
    for (std::size_t i = 0; i < panel_buttons.size(); ++i) {
        const PanelButton& b = panel_buttons[i];
        const std::wstring caption = utf16(b.caption);
        const int id = FIRST_BUTTON_ID + static_cast<int>(i);
        win.buttons[i] = CreateWindowExW(0, L"BUTTON", caption.c_str(), BUTTON_STYLE, b.x, b.y,
                                         BUTTON_SIZE, BUTTON_SIZE, win.main_window,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                         win.instance, nullptr);
        if (win.buttons[i] == nullptr) {
            error = "cannot create the window's buttons";
            return false;
        }
        // All six are of one system class, so one saved procedure serves them all.
        win.default_button_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            win.buttons[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(button_proc)));
    }
    apply_scale(win.scale, false, 0, 0);
    add_tooltips();
    return true;
}

}  // namespace

int window_fit_scale(int requested) {
    const POINT corner = {0, 0};
    const ScreenArea area = monitor_area(MonitorFromPoint(corner, MONITOR_DEFAULTTOPRIMARY));
    const ScaleChoice fit = choose_scale(requested, area, WINDOW_HEIGHT);
    if (fit.reduced) user_message(reduced_scale_message(requested, fit, area), steady_ms());
    return fit.scale;
}

bool window_open(const WindowSetup& setup, std::string& error) {
    win.instance = GetModuleHandleW(nullptr);
    win.scale = setup.scale;
    win.requested_scale = setup.requested_scale;
    win.log_keys = setup.log_keys;
    win.start_ms = steady_ms();
    win.help_shown = false;
    win.status_shown = false;
    win.title_status.clear();
    win.frame_timer = false;
    win.watch_until = 0;
    if (!create_bitmap(error) || !create_main_window(error)) {
        window_close();
        return false;
    }
    if (setup.placed) {
        // The frame's thickness and the title bar's height lie between the window's corner
        // and its client area's.
        RECT frame;
        GetWindowRect(win.main_window, &frame);
        POINT origin = {0, 0};
        ClientToScreen(win.main_window, &origin);
        SetWindowPos(win.main_window, nullptr, setup.x - (origin.x - frame.left),
                     setup.y - (origin.y - frame.top), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    win.client_origin = {0, 0};
    ClientToScreen(win.main_window, &win.client_origin);
    refresh_lcd();
    ShowWindow(win.main_window, SW_SHOWNORMAL);
    UpdateWindow(win.main_window);
    watch_frames(0);  // the start-up
    return true;
}

void window_show_status() {
    win.status_shown = true;
    win.status_timer = false;
    watch_title();
}

void window_client_position(int& x, int& y) {
    x = win.client_origin.x;
    y = win.client_origin.y;
}

int window_run() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The keyboard belongs to the window whichever button has the focus: a key aimed at
        // a button goes to the window, which takes the focus (and so ends a held button's
        // repeat).
        if ((msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR) &&
            GetParent(msg.hwnd) == win.main_window) {
            const int id = GetDlgCtrlID(msg.hwnd);
            if (id >= FIRST_BUTTON_ID && id < FIRST_BUTTON_ID + 6) {
                msg.hwnd = win.main_window;
                SetFocus(win.main_window);
            }
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void window_close() {
    win.status_shown = false;
    if (win.main_window != nullptr && IsWindow(win.main_window)) DestroyWindow(win.main_window);
    win.main_window = nullptr;
    win.tooltip = nullptr;  // the window's own, gone with it
    for (HWND& button : win.buttons) button = nullptr;
    if (win.font != nullptr) DeleteObject(win.font);
    win.font = nullptr;
    if (win.help_font != nullptr) DeleteObject(win.help_font);
    win.help_font = nullptr;
    if (win.host_dc != nullptr) {
        if (win.old_bitmap != nullptr) SelectObject(win.host_dc, win.old_bitmap);
        DeleteDC(win.host_dc);
    }
    win.host_dc = nullptr;
    win.old_bitmap = nullptr;
    if (win.host_dib != nullptr) DeleteObject(win.host_dib);
    win.host_dib = nullptr;
    win.dib_bits = nullptr;
    if (win.instance != nullptr) UnregisterClassW(CLASS_NAME, win.instance);
}

void window_post_close() {
    PostMessageW(win.main_window, WM_CLOSE, 0, 0);
}

void window_frame_ready() {
    if (win.frame_posted.exchange(true)) return;
    if (PostMessageW(win.main_window, MSG_FRAME, 0, 0) == 0) win.frame_posted = false;
}

bool window_take_snapshot_request() {
    return win.snapshot_wanted.exchange(false);
}

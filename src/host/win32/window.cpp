#include "host/win32/window.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/core.h"
#include "host/common/workbench/firmware_thread.h"
#include "host/common/seam/host_probe.h"
#include "host/common/seam/host_screen.h"
#include "host/common/workbench/repeat.h"
#include "host/common/workbench/window_layout.h"
#include "host/win32/keymap.h"

namespace {

constexpr const wchar_t* CLASS_NAME = L"Multimeter Screen Class";
constexpr DWORD WINDOW_STYLE = WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_SYSMENU;
constexpr DWORD BUTTON_STYLE = WS_CHILD | WS_VISIBLE | BS_NOTIFY;

constexpr int FIRST_BUTTON_ID = 2001;  // ids 2001..2006 in the order of panel_buttons
constexpr WPARAM ID_CMD_CLOSE = 1000;
constexpr UINT MSG_PRINT = WM_USER + 100;
constexpr UINT MSG_PUT_PIXEL = WM_USER + 101;
constexpr UINT MSG_FRAME = WM_APP + 1;  // the firmware thread: a pass drew something

constexpr UINT_PTR REPEAT_TIMER_ID = 1;
// The window also looks at host_bitmap once a display frame, so that pixels drawn in the
// middle of a pass (the start-up screen, a long HOLD sleep) reach it within a frame.
constexpr UINT_PTR FRAME_TIMER_ID = 2;
constexpr UINT FRAME_MS = 16;

struct Win32Window {
    HINSTANCE instance = nullptr;
    HWND main_window = nullptr;
    HWND buttons[6] = {};
    WNDPROC default_button_proc = nullptr;
    HFONT font = nullptr;
    HBITMAP host_dib = nullptr;  // the window's copy of host_bitmap, same layout
    std::uint8_t* dib_bits = nullptr;
    HDC host_dc = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    std::uint64_t shown_serial = 0;
    bool shown_valid = false;
    int scale = 1;
    bool log_keys = false;
    std::int64_t start_ms = 0;
    ButtonRepeat repeat;
    int held_button = 0;  // control id of the button whose press started the repeat, 0 none
    std::atomic<bool> frame_posted{false};  // one MSG_FRAME in the queue is enough
    std::atomic<bool> snapshot_wanted{false};
    bool title_over_range = false;  // the title says "over range"
};

Win32Window win;

std::wstring utf16(const char* text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
    return wide;
}

void push_key(KeyCode key) {
    core_push_key(key);
    firmware_thread_nudge();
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

// Copies host_bitmap into the DIB section when it changed and invalidates the lines that
// differ; WM_PAINT then copies them to the window.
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
    if (first < 0) return;
    const RECT band = {0, (LCD_HEIGHT - 1 - last) * win.scale, LCD_WIDTH * win.scale,
                       (LCD_HEIGHT - first) * win.scale};
    InvalidateRect(win.main_window, &band, FALSE);
}

// The title says "over range" while the probe's last capture went past the ADC's reach.
void refresh_title() {
    const bool over = host_probe_captures().over_range;
    if (over == win.title_over_range) return;
    win.title_over_range = over;
    const std::string title = std::string(WINDOW_TITLE) + (over ? " - over range" : "");
    SetWindowTextW(win.main_window, utf16(title.c_str()).c_str());
}

void paint_screen() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(win.main_window, &ps);
    if (win.scale == 1) {
        BitBlt(dc, 0, 0, LCD_WIDTH, LCD_HEIGHT, win.host_dc, 0, 0, SRCCOPY);
    } else {
        // Whole LCD pixels: COLORONCOLOR drops rows and columns instead of blending them.
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, 0, 0, LCD_WIDTH * win.scale, LCD_HEIGHT * win.scale, win.host_dc, 0, 0,
                   LCD_WIDTH, LCD_HEIGHT, SRCCOPY);
    }
    EndPaint(win.main_window, &ps);
}

void erase_panel(HDC dc) {
    const RECT panel = {PANEL_X * win.scale, 0, WINDOW_WIDTH * win.scale,
                        WINDOW_HEIGHT * win.scale};
    FillRect(dc, &panel, reinterpret_cast<HBRUSH>(COLOR_3DLIGHT + 1));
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

void key_down(WPARAM virtual_key) {
    // Any key ends a button's repeat; the key's own code still goes in.
    stop_repeat();
    const KeyCode key = virtual_key_code(static_cast<std::uint32_t>(virtual_key));
    if (key != KEY_NONE) push_key(key);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_PAINT:
            paint_screen();
            return 0;
        case WM_ERASEBKGND:
            erase_panel(reinterpret_cast<HDC>(wparam));
            return 1;
        case WM_KEYDOWN:
            switch (virtual_key_action(static_cast<std::uint32_t>(wparam))) {
                case HOST_FAST_FORWARD:
                    stop_repeat();
                    firmware_thread_fast_forward(true);
                    return 0;
                case HOST_SNAPSHOT:
                    stop_repeat();
                    // The platform's repeat of a held F12 takes one picture only.
                    if ((lparam & (1 << 30)) == 0) win.snapshot_wanted = true;
                    return 0;
                default:
                    break;
            }
            key_down(wparam);
            if (virtual_key_code(static_cast<std::uint32_t>(wparam)) != KEY_NONE) return 0;
            break;
        case WM_KEYUP:
            if (virtual_key_action(static_cast<std::uint32_t>(wparam)) == HOST_FAST_FORWARD) {
                firmware_thread_fast_forward(false);
            }
            break;
        case WM_KILLFOCUS:
            if (wparam == 0 || GetParent(reinterpret_cast<HWND>(wparam)) != window) {
                firmware_thread_fast_forward(false);  // Tab's release goes elsewhere
            }
            break;
        case WM_COMMAND:
            if (wparam == ID_CMD_CLOSE) PostMessageW(window, WM_CLOSE, 0, 0);
            break;
        case WM_TIMER:
            if (wparam == REPEAT_TIMER_ID) {
                repeat_poll(win.repeat, steady_ms(), push_key);
                arm_repeat_timer();
            } else if (wparam == FRAME_TIMER_ID) {
                refresh_lcd();
                refresh_title();
            }
            return 0;
        case WM_LBUTTONDOWN:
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

bool create_main_window(std::string& error) {
    WNDCLASSW window_class{};
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = win.instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = CLASS_NAME;
    const ATOM atom = RegisterClassW(&window_class);
    if (atom == 0) {
        error = "cannot register the window class";
        return false;
    }
    const std::wstring title = utf16(WINDOW_TITLE);
    // CW_USEDEFAULT for a pop-up window is (0, 0): the top-left corner of the screen.
    win.main_window = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom)),
                                      title.c_str(), WINDOW_STYLE, CW_USEDEFAULT, 0, LCD_WIDTH,
                                      LCD_HEIGHT, nullptr, nullptr, win.instance, nullptr);
    if (win.main_window == nullptr) {
        error = "cannot create the window";
        return false;
    }
    SetMenu(win.main_window, CreateMenu());
    const int want_width = WINDOW_WIDTH * win.scale;
    const int want_height = WINDOW_HEIGHT * win.scale;
    RECT rect = {0, 0, want_width, want_height};
    AdjustWindowRect(&rect, WINDOW_STYLE, TRUE);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    // AdjustWindowRect counts a menu bar of full height; where the empty one takes less
    // (Wine draws none), the client area is measured and the window sized again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SetWindowPos(win.main_window, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
        RECT client;
        GetClientRect(win.main_window, &client);
        if (client.right == want_width && client.bottom == want_height) break;
        width += want_width - client.right;
        height += want_height - client.bottom;
    }
    win.repeat = {};
    win.held_button = 0;

    // The system's GUI font, at the window's scale.
    LOGFONTW logfont{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof logfont, &logfont);
    logfont.lfHeight *= win.scale;
    win.font = CreateFontIndirectW(&logfont);
    for (std::size_t i = 0; i < panel_buttons.size(); ++i) {
        const PanelButton& b = panel_buttons[i];
        const std::wstring caption = utf16(b.caption);
        const int id = FIRST_BUTTON_ID + static_cast<int>(i);
        win.buttons[i] = CreateWindowExW(
            0, L"BUTTON", caption.c_str(), BUTTON_STYLE, b.x * win.scale, b.y * win.scale,
            BUTTON_SIZE * win.scale, BUTTON_SIZE * win.scale, win.main_window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), win.instance, nullptr);
        if (win.buttons[i] == nullptr) {
            error = "cannot create the window's buttons";
            return false;
        }
        SendMessageW(win.buttons[i], WM_SETFONT, reinterpret_cast<WPARAM>(win.font), FALSE);
        // All six are of one system class, so one saved procedure serves them all.
        win.default_button_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            win.buttons[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(button_proc)));
    }
    return true;
}

}  // namespace

bool window_open(const WindowSetup& setup, std::string& error) {
    win.instance = GetModuleHandleW(nullptr);
    win.scale = setup.scale;
    win.log_keys = setup.log_keys;
    win.start_ms = steady_ms();
    if (!create_bitmap(error) || !create_main_window(error)) {
        window_close();
        return false;
    }
    refresh_lcd();
    ShowWindow(win.main_window, SW_SHOWNORMAL);
    UpdateWindow(win.main_window);
    SetTimer(win.main_window, FRAME_TIMER_ID, FRAME_MS, nullptr);
    return true;
}

int window_run() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The keyboard belongs to the window whichever button has the focus: a key aimed at
        // a button goes to the window, which takes the focus (and so ends a held button's
        // repeat).
        if ((msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) &&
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
    if (win.main_window != nullptr && IsWindow(win.main_window)) DestroyWindow(win.main_window);
    win.main_window = nullptr;
    if (win.font != nullptr) DeleteObject(win.font);
    win.font = nullptr;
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

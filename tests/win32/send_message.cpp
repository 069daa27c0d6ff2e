// Sends the simulator's window (found by its class) the messages other programs may send
// it, for the window test, and tells where its client area is on the screen.
//   send_message client                   prints "x y width height" of the client area
//   send_message command WPARAM           posts WM_COMMAND with that wParam
//   send_message put-pixel COLOUR ROW COL posts the put-pixel request (WM_USER + 101)
//   send_message dpi DPI                  posts WM_DPICHANGED for DPI, without a rectangle
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    HWND window = nullptr;
    for (int i = 0; i < 500 && window == nullptr; ++i) {
        window = FindWindowW(L"Multimeter Screen Class", nullptr);
        if (window == nullptr) Sleep(10);
    }
    if (window == nullptr) {
        std::fprintf(stderr, "send_message: no simulator window\n");
        return 1;
    }
    const auto number = [&](int i) { return std::strtoull(argv[i], nullptr, 0); };
    if (std::strcmp(argv[1], "client") == 0) {
        RECT rect;
        POINT origin = {0, 0};
        if (!GetClientRect(window, &rect) || !ClientToScreen(window, &origin)) return 1;
        std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, rect.right, rect.bottom);
        return 0;
    }
    if (std::strcmp(argv[1], "command") == 0 && argc == 3) {
        return PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(number(2)), 0) ? 0 : 1;
    }
    if (std::strcmp(argv[1], "put-pixel") == 0 && argc == 5) {
        const LPARAM where = static_cast<LPARAM>(number(3) << 16 | number(4));
        return PostMessageW(window, WM_USER + 101, static_cast<WPARAM>(number(2)), where) ? 0 : 1;
    }
    if (std::strcmp(argv[1], "dpi") == 0 && argc == 3) {
        const WPARAM dpi = static_cast<WPARAM>(number(2));
        return PostMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0) ? 0 : 1;
    }
    return 2;
}

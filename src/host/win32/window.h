// The simulator window on Win32: a window of the class "Multimeter Screen Class" with a
// 464 x 240 client area (times the scale), the LCD image on the left painted from a DIB
// section, and six subclassed BUTTON controls on the right that push keys and repeat while
// held, each with a tooltip naming its keys. The title carries the host's states and its
// latest message; F1 or ? shows the key list over the window. Files come in by drag and
// drop and by the file dialog of the system menu, which also picks the pictures folder.
// Host thread only, except window_frame_ready and window_take_snapshot_request.
#pragma once

#include <cstdint>
#include <string>

struct WindowSetup {
    int scale = 1;            // what window_fit_scale chose
    int requested_scale = 0;  // --scale, 0 without: the window refits itself at a new DPI
    bool log_keys = false;    // every pushed key with its time on standard error
    bool placed = false;      // at (x, y), the client area's top-left corner on the screen;
    int x = 0;                // otherwise at the top-left corner of the primary monitor
    int y = 0;
};

// The scale for a window at the top-left corner of the primary monitor: requested (0 for
// none) fitted to that monitor's work area and DPI. A reduced request posts one message.
int window_fit_scale(int requested);

// Creates the bitmap, registers the class, creates and shows the window with its buttons.
// false and a one-line error when any of it cannot be made.
bool window_open(const WindowSetup& setup, std::string& error);
// Once the workbench is open: the title follows the host's states and messages from now on.
void window_show_status();
// Where the client area's top-left corner last stood on the screen; still known once the
// window is destroyed.
void window_client_position(int& x, int& y);
// Runs the message loop until the window is destroyed; returns the quit code.
int window_run();
// Frees the window's objects in reverse order (after the firmware thread has stopped).
void window_close();

// Any thread: closes the window as its close box does.
void window_post_close();
// Any thread: host_bitmap may have changed, the window should look soon.
void window_frame_ready();
// Firmware thread, between passes: true once per F12 press.
bool window_take_snapshot_request();

// The simulator window on Win32: a window of the class "Multimeter Screen Class" with a
// 464 x 240 client area (times the scale), the LCD image on the left painted from a DIB
// section, and six subclassed BUTTON controls on the right that push keys and repeat while
// held. Host thread only, except window_frame_ready.
#pragma once

#include <cstdint>
#include <string>

struct WindowSetup {
    int scale = 1;
    bool log_keys = false;  // every pushed key with its time on standard error
};

// Creates the bitmap, registers the class, creates and shows the window with its buttons.
// false and a one-line error when any of it cannot be made.
bool window_open(const WindowSetup& setup, std::string& error);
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

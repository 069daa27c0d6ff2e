// The simulator window on SDL2: a 464 x 256 client area times the scale, the LCD image on
// the left, repainted from host_bitmap alone, the button panel on the right, and under both
// a status line of the host's own for its messages, so that none is drawn on the LCD. Host
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/common/workbench/window_layout.h"
#include "host/desktop/help_overlay.h"
#include "host/desktop/host_text.h"

// The status line under the LCD and the panel: one line of the host's font.
inline constexpr int STATUS_HEIGHT = HOST_CHAR_HEIGHT + 2;
inline constexpr int CLIENT_HEIGHT = WINDOW_HEIGHT + STATUS_HEIGHT;

// Where the window opens: centred, or with its client area at (x, y).
struct WindowPlace {
    bool centred = true;
    int x = 0;
    int y = 0;
};

// Creates and shows the window, titled title (UTF-8), with the current LCD image and the
// buttons raised. false and a one-line error when it cannot be made.
bool window_open(int scale, std::string_view title, const WindowPlace& place, std::string& error);
void window_close();
std::uint32_t window_id();
int window_scale();
// Where the client area stands on the screen now.
void window_position(int& x, int& y);

// Presents the LCD area again if host_bitmap changed since the last look; only the lines
// that differ are sent. true when something was presented.
bool window_refresh_lcd();
// Shows button (index into panel_buttons) pressed and every other raised; -1 for none.
void window_show_pressed(int button);
// The title with " - status" after the name, or the name alone for an empty status.
void window_set_status(const std::string& status);
// Shows text in the status line (empty clears it); a text too long for the line keeps its
// start and its end around "...".
void window_show_message(std::string_view text);
// Names the keys of button (index into panel_buttons) in the middle of the cross; -1 clears.
void window_show_hint(int button);
// Shows pixels (kept by the caller) over the whole window instead of the LCD and panel, or,
// with nullptr, the window itself again.
void window_show_overlay(const WindowPixels* pixels);
bool window_overlay_shown();
// Presents the whole window again (after it was uncovered).
void window_expose();

// The simulator window on SDL2: a 464 x 240 client area times the scale, the LCD image on
// the left, repainted from host_bitmap alone, and the button panel on the right. Host
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "host/common/workbench/window_layout.h"
#include "host/desktop/help_overlay.h"

// Creates and shows the window with the current LCD image and the buttons raised. false
// and a one-line error when it cannot be made.
bool window_open(int scale, std::string& error);
void window_close();
std::uint32_t window_id();
int window_scale();

// Presents the LCD area again if host_bitmap changed since the last look; only the lines
// that differ are sent. true when something was presented.
bool window_refresh_lcd();
// Shows button (index into panel_buttons) pressed and every other raised; -1 for none.
void window_show_pressed(int button);
// The title with " - status" after the name, or the name alone for an empty status.
void window_set_status(const std::string& status);
// Names the keys of button (index into panel_buttons) in the middle of the cross; -1 clears.
void window_show_hint(int button);
// Shows pixels (kept by the caller) over the whole window instead of the LCD and panel, or,
// with nullptr, the window itself again.
void window_show_overlay(const WindowPixels* pixels);
bool window_overlay_shown();
// Presents the whole window again (after it was uncovered).
void window_expose();

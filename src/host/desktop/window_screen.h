// The simulator window on SDL2: a 464 x 240 client area times the scale, the LCD image on
// the left, repainted from host_bitmap alone, and the button panel on the right. Host
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "host/common/window_layout.h"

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
// Presents the whole window again (after it was uncovered).
void window_expose();

// The window's scale for the screen it opens on. Without --scale it takes the largest whole
// scale whose window covers at most half the usable screen each way (so it sits comfortably
// among other windows), at least 2 on a high-density screen when that fits; a --scale too
// large for the screen becomes the largest that fits whole, title bar included. Free of SDL:
// the window passes in what SDL says of the screen.
#pragma once

#include <string>

struct ScreenArea {
    int width = 0;  // usable bounds: without panels and docks
    int height = 0;
    float dpi = 0;  // 0: unknown
};

// Height kept free above the client area for a window manager's title bar.
inline constexpr int TITLE_BAR_ALLOWANCE = 48;
// From this many dots per inch a screen counts as high-density.
inline constexpr float HIGH_DENSITY_DPI = 144;

struct ScaleChoice {
    int scale = 1;
    bool reduced = false;  // the requested scale did not fit
};

// requested 0: no --scale. A screen of unknown size (0 x 0) keeps the request, or 1.
// client_height is the window's client area at scale 1: the LCD's rows and whatever strip
// the host shows below them.
ScaleChoice choose_scale(int requested, const ScreenArea& screen, int client_height);

// The line on standard error for a reduced scale (without the program prefix).
std::string reduced_scale_message(int requested, const ScaleChoice& choice,
                                  const ScreenArea& screen);

/*
 * Picks a whole-number window scale for a screen and words the notice for a request that was
 * lowered. A requested scale only ever goes down, until the window fits; without a request the
 * scale grows while the window stays within half the screen each way.
 */
#include "host/desktop/screen_fit.h"

#include "host/common/options/command_line.h"
#include "host/common/workbench/window_layout.h"
#include "host/desktop/window_screen.h"

namespace {

bool fits_whole(int scale, const ScreenArea& screen) {
    return WINDOW_WIDTH * scale <= screen.width &&
           CLIENT_HEIGHT * scale + TITLE_BAR_ALLOWANCE <= screen.height;
}

bool fits_comfortably(int scale, const ScreenArea& screen) {
    return 2 * WINDOW_WIDTH * scale <= screen.width && 2 * CLIENT_HEIGHT * scale <= screen.height;
}

}  // namespace

ScaleChoice choose_scale(int requested, const ScreenArea& screen) {
    // With no usable screen size there is nothing to measure against, so a request stands as it
    // is.
    if (screen.width <= 0 || screen.height <= 0) return {requested > 0 ? requested : 1, false};
    if (requested > 0) {
        // Stops at 1 even if that does not fit. On a screen 1366 wide, 3 * 464 = 1392 is too wide,
        // so 3 drops to 2.
        int scale = requested;
        while (scale > 1 && !fits_whole(scale, screen)) --scale;
        return {scale, scale != requested};
    }
    int scale = 1;
    while (scale < MAX_SCALE && fits_comfortably(scale + 1, screen)) ++scale;
    // Dense screens get 2 even past the half-screen limit, provided the whole window and its title
    // bar fit.
    if (scale < 2 && screen.dpi >= HIGH_DENSITY_DPI && fits_whole(2, screen)) scale = 2;
    return {scale, false};
}

std::string reduced_scale_message(int requested, const ScaleChoice& choice,
                                  const ScreenArea& screen) {
    std::string text = "--scale ";
    text.append(std::to_string(requested))
        .append(" does not fit the screen (")
        .append(std::to_string(screen.width))
        .append(" x ")
        .append(std::to_string(screen.height))
        .append(" usable); the window opens at --scale ")
        .append(std::to_string(choice.scale));
    return text;
}

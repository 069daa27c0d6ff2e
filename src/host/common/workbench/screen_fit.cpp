/*
 * Picks the window scale by trying whole numbers against two tests: a requested scale steps down
 * until the window fits whole, an automatic one steps up while it stays within half the screen.
 */
#include "host/common/workbench/screen_fit.h"

#include "host/common/options/command_line.h"
#include "host/common/workbench/window_layout.h"

namespace {

bool fits_whole(int scale, const ScreenArea& screen, int client_height) {
    return WINDOW_WIDTH * scale <= screen.width &&
           client_height * scale + TITLE_BAR_ALLOWANCE <= screen.height;
}

bool fits_comfortably(int scale, const ScreenArea& screen, int client_height) {
    return 2 * WINDOW_WIDTH * scale <= screen.width && 2 * client_height * scale <= screen.height;
}

}  // namespace

ScaleChoice choose_scale(int requested, const ScreenArea& screen, int client_height) {
    // No size to test against: the request is taken unchecked and not reported as reduced.
    if (screen.width <= 0 || screen.height <= 0) return {requested > 0 ? requested : 1, false};
    if (requested > 0) {
        // Scale 1 is the floor even where it does not fit. A request of 5 where 3 is the largest
        // fit gives 3, reduced.
        int scale = requested;
        while (scale > 1 && !fits_whole(scale, screen, client_height)) --scale;
        return {scale, scale != requested};
    }
    // Tests the next scale up, so 1 needs no test.
    int scale = 1;
    while (scale < MAX_SCALE && fits_comfortably(scale + 1, screen, client_height)) ++scale;
    if (scale < 2 && screen.dpi >= HIGH_DENSITY_DPI && fits_whole(2, screen, client_height)) scale = 2;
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

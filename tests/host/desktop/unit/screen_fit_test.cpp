/*
 * Runs choose_scale over a table of usable screen areas and requested scales, then checks the
 * one-line message for a request that had to be lowered. With no request the choice is more
 * cautious than what would fit: 1920 x 1040 gets 2, though --scale 3 is accepted there.
 */
#include "host/common/workbench/screen_fit.h"

#include <gtest/gtest.h>

#include "host/desktop/window_screen.h"
#include "host/error_line.h"

namespace {

TEST(ScreenFit, TheLargestComfortableScaleAndTheLargestThatFitsForATooLargeRequest) {
    const struct {
        const char* screen;
        ScreenArea area;
        int requested;  // 0: no --scale
        int scale;
        // Set only when a requested scale was lowered, so it stays false for request 0 even where
        // the screen is smaller than the window. At scale 4 the need is exactly 1856 x 1072: one
        // pixel less either way gives 3 and true. An unknown area (0 x 0) cannot refute a request,
        // so 5 stays 5.
        bool reduced;
    } cases[] = {
        {"1280 x 800 (the test server)", {1280, 800, 96}, 0, 1, false},
        {"1920 x 1080 less a panel", {1920, 1040, 96}, 0, 2, false},
        {"3840 x 2160", {3840, 2110, 96}, 0, 4, false},
        {"7680 x 4320", {7680, 4280, 96}, 0, 6, false},
        {"a small high-density screen", {1280, 800, 200}, 0, 2, false},
        {"too small even at 2", {900, 500, 220}, 0, 1, false},
        {"smaller than the window", {400, 200, 96}, 0, 1, false},
        {"unknown", {0, 0, 0}, 0, 1, false},
        {"--scale 6 on 1920 x 1080", {1920, 1040, 96}, 6, 3, true},
        {"--scale 6 on 1280 x 800", {1280, 800, 96}, 6, 2, true},
        {"--scale 4 exactly large enough", {1856, 1072, 96}, 4, 4, false},
        {"--scale 4, the title bar one pixel short", {1856, 1071, 96}, 4, 3, true},
        {"--scale 4, one pixel too narrow", {1855, 1072, 96}, 4, 3, true},
        {"--scale 3 that fits", {1920, 1040, 96}, 3, 3, false},
        {"--scale 1 on a tiny screen", {300, 200, 96}, 1, 1, false},
        {"--scale 5 on an unknown screen", {0, 0, 0}, 5, 5, false},
    };
    for (const auto& c : cases) {
        const ScaleChoice choice = choose_scale(c.requested, c.area, CLIENT_HEIGHT);
        EXPECT_EQ(choice.scale, c.scale) << c.screen;
        EXPECT_EQ(choice.reduced, c.reduced) << c.screen;
    }
    const ScaleChoice reduced = choose_scale(6, {1280, 800, 96}, CLIENT_HEIGHT);
    EXPECT_TRUE(says_in_one_line(reduced_scale_message(6, reduced, {1280, 800, 96}),
                                 "--scale 6 does not fit the screen (1280 x 800 usable); the "
                                 "window opens at --scale 2"));
}

}  // namespace

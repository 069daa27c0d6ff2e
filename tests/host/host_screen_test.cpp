#include "host/common/seam/host_screen.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "app/core.h"
#include "app/key_queue.h"
#include "host/common/seam/host_clock.h"

namespace {

// Whether every pixel of host_bitmap is the frame's value in host colours.
testing::AssertionResult bitmap_is_the_frame() {
    const auto frame = core_frame();
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const std::uint32_t colour = lcd_to_host(frame[i]);
        const std::uint8_t* p = &host_bitmap[i * 3];
        if (p[0] != ((colour >> 16) & 0xFF) || p[1] != ((colour >> 8) & 0xFF) ||
            p[2] != (colour & 0xFF)) {
            return testing::AssertionFailure() << "pixel " << i << " (row " << i / LCD_WIDTH
                                               << ") is not the frame's";
        }
    }
    return testing::AssertionSuccess();
}

TEST(HostScreen, GridPixelStoresBlueGreenRedAtItsBottomUpOffset) {
    host_screen_reset();
    host_put_pixel(0x777373, 0, 0);      // grey of the grid: red 0x73, green 0x73, blue 0x77
    host_put_pixel(0x0000FF, 239, 319);  // red, top right
    EXPECT_EQ(host_bitmap[0], 0x77);
    EXPECT_EQ(host_bitmap[1], 0x73);
    EXPECT_EQ(host_bitmap[2], 0x73);
    const int top_right = 239 * 960 + 319 * 3;
    EXPECT_EQ(host_bitmap[top_right + 0], 0x00);
    EXPECT_EQ(host_bitmap[top_right + 1], 0x00);
    EXPECT_EQ(host_bitmap[top_right + 2], 0xFF);
    EXPECT_EQ(host_bitmap_serial, 2u);
}

// The headless runner's way: no copy while the passes run, the picture made when wanted, and
// the copy kept again once turned back on. Each step has pixels the one before did not.
TEST(HostScreen, WithoutTheCopyThePictureIsMadeFromTheFrameWhenWantedAndOnAgainKeptUp) {
    host_screen_reset();
    host_clear_stop();
    host_clock_use_virtual(1'700'000'000);
    host_screen_mirror(false);
    core_power_on(PowerOnOptions{});
    for (int i = 0; i < 5; ++i) core_run_pass();
    const std::uint64_t stores = host_bitmap_serial;
    EXPECT_GT(stores, 0u);  // every store still counts
    host_bitmap_sync();
    EXPECT_TRUE(bitmap_is_the_frame());

    core_push_key(KEY_M);
    for (int i = 0; i < 5; ++i) core_run_pass();
    EXPECT_GT(host_bitmap_serial, stores);
    EXPECT_FALSE(bitmap_is_the_frame());  // not made again until wanted
    host_bitmap_sync();
    EXPECT_TRUE(bitmap_is_the_frame());

    core_push_key(KEY_PLUS);
    for (int i = 0; i < 5; ++i) core_run_pass();
    host_screen_mirror(true);
    EXPECT_TRUE(bitmap_is_the_frame());
    core_push_key(KEY_M);
    for (int i = 0; i < 5; ++i) core_run_pass();
    EXPECT_TRUE(bitmap_is_the_frame());

    // The bitmap's reset to black, the frame kept: the picture is still made from the frame.
    host_screen_mirror(false);
    host_screen_reset();
    host_bitmap_sync();
    EXPECT_TRUE(bitmap_is_the_frame());
    host_screen_mirror(true);
}

TEST(HostScreen, ScreenLockIsRecursive) {
    ScopedLock outer(screen_lock);
    {
        ScopedLock inner(screen_lock);  // a marker drawn inside a panel refresh, say
        EXPECT_TRUE(screen_lock.held_by_me());
    }
    EXPECT_TRUE(screen_lock.held_by_me());
}

}  // namespace

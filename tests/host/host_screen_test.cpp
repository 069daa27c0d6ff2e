#include "host/common/seam/host_screen.h"

#include <gtest/gtest.h>

namespace {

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

TEST(HostScreen, ScreenLockIsRecursive) {
    ScopedLock outer(screen_lock);
    {
        ScopedLock inner(screen_lock);  // a marker drawn inside a panel refresh, say
        EXPECT_TRUE(screen_lock.held_by_me());
    }
    EXPECT_TRUE(screen_lock.held_by_me());
}

}  // namespace

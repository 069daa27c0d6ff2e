// The host's copy of the LCD image: 320 x 240, 3 bytes a pixel (blue, green, red), 960
// bytes a row, bottom-up (LCD row 0 first). Written by host_put_pixel, whose caller holds
// screen_lock.
#pragma once

#include <array>
#include <cstdint>

#include "display/geometry.h"
#include "platform/platform.h"

inline constexpr int HOST_ROW_BYTES = LCD_WIDTH * 3;
inline constexpr int HOST_BITMAP_BYTES = HOST_ROW_BYTES * LCD_HEIGHT;

extern std::array<std::uint8_t, HOST_BITMAP_BYTES> host_bitmap;

// Count of pixels stored so far; read under screen_lock, it tells a painter whether the
// bitmap changed since it last looked.
extern std::uint64_t host_bitmap_serial;

void host_screen_reset();  // black bitmap, serial 0

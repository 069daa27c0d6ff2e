// The host's copy of the LCD image: 320 x 240, 3 bytes a pixel (blue, green, red), 960
// bytes a row, bottom-up (LCD row 0 first). Written by host_put_pixel, whose caller holds
// screen_lock, or made from the frame when wanted (host_screen_mirror).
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

// How many times host_screen_reset has run. With the serial, which a reset sets back to 0, it
// tells a watcher whether any pixel was stored since it last looked: the firmware changes the
// frame only by stores, but for its own reset, which a host pairs with this one.
extern std::uint64_t host_screen_resets;

// The serial and the resets at a watcher's last look.
struct ScreenMark {
    bool valid = false;
    std::uint64_t serial = 0;
    std::uint64_t resets = 0;
};

// Whether a pixel may have been stored since the mark was made (always for a new mark); the
// mark then holds now.
bool host_screen_stored_since(ScreenMark& mark);

// Whether host_put_pixel keeps host_bitmap up to date, as it does unless told. A host that
// looks at the picture only now and then (the headless runner: its screenshot and GIF frames)
// turns the copy off: its passes then store each pixel once, in the frame, and the picture is
// made from the frame when it is wanted. The serial counts every store either way.
void host_screen_mirror(bool on);

// host_bitmap as the frame is now: made from it when the copy is off and something was
// stored since it was last made; with the copy on it is current already. Under screen_lock,
// or between passes.
void host_bitmap_sync();

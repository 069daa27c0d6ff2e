// The page's side of the seam's clock. The page has no thread of its own to block, so a sleep
// never waits: it adds to a virtual clock, and the page schedules the slept time instead. For
// that, the first sleep since the page last looked keeps a copy of the screen as the firmware
// left it, which the page shows for the slept time (the start-up logo, a HOLD pass).
#pragma once

#include <array>
#include <cstdint>

#include "display/geometry.h"
#include "host/common/seam/host_screen.h"

using HostBitmap = std::array<std::uint8_t, HOST_BITMAP_BYTES>;

// A session: calendar time is t0 + virtual_ms / 1000, as in the headless runner; sleeps keep
// no copy of the screen.
void web_clock_use_session(std::int64_t t0_seconds);
// The live page: calendar time is the system's; sleeps keep the screen for the page.
void web_clock_use_live();

std::uint64_t web_clock_virtual_ms();

// Milliseconds slept since the last call; the held copy stays valid until the next sleep that
// follows this call.
std::uint32_t web_clock_take_slept_ms();
// The screen as it was at the first sleep since the last web_clock_take_slept_ms, and a count
// that changes with every copy that changed it.
const HostBitmap& web_clock_held_bitmap();
std::uint64_t web_clock_held_serial();

// Bitmap rows low..high (none when high < low).
struct WebRows {
    int low = LCD_HEIGHT;
    int high = -1;
};
// The rows of the held copy that changed since the last call.
WebRows web_clock_take_held_rows();

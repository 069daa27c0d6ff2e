#include "host/web/web_clock.h"

#include <algorithm>
#include <cstring>

#include "host/common/seam/host_calendar.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/same_bytes.h"
#include "platform/platform.h"

namespace {

struct WebClock {
    bool live = false;
    std::uint32_t slept_ms = 0;  // since the page last took it
    HostBitmap held{};
    std::uint64_t held_serial = 0;
    WebRows held_changed;  // the bitmap rows the copy changed in since the page last took them
    ScreenMark copied;  // at the last copy
};

WebClock web_clock;

}  // namespace

void web_clock_use_session(std::int64_t t0_seconds) {
    web_clock.live = false;
    web_clock.slept_ms = 0;
    host_clock_use_virtual(t0_seconds);
}

void web_clock_use_live() {
    web_clock.live = true;
    web_clock.slept_ms = 0;
    host_clock_use_real();
}

std::uint64_t web_clock_virtual_ms() {
    return host_clock_virtual_ms();
}

std::uint32_t web_clock_take_slept_ms() {
    const std::uint32_t ms = web_clock.slept_ms;
    web_clock.slept_ms = 0;
    return ms;
}

const HostBitmap& web_clock_held_bitmap() {
    return web_clock.held;
}

std::uint64_t web_clock_held_serial() {
    return web_clock.held_serial;
}

WebRows web_clock_take_held_rows() {
    const WebRows rows = web_clock.held_changed;
    web_clock.held_changed = {};
    return rows;
}

void host_sleep_ms(std::uint32_t ms) {
    host_calendar_advance(ms);
    if (!web_clock.live || ms == 0) return;
    // Only the first sleep of a call is kept: the screen a second sleep would see is drawn
    // while the page still shows the first one.
    if (web_clock.slept_ms == 0) {
        ScopedLock guard(screen_lock);
        // Only the rows that differ, and none where nothing was stored since the last copy:
        // from one sleep to the next the screen mostly holds still (in HOLD but for the
        // blinking item), and then the copy is not new.
        const bool stored = host_screen_stored_since(web_clock.copied);
        WebRows& rows = web_clock.held_changed;
        bool any = false;
        for (int row = 0; stored && row < LCD_HEIGHT; ++row) {
            const std::size_t at = static_cast<std::size_t>(row) * HOST_ROW_BYTES;
            if (same_bytes(&web_clock.held[at], &host_bitmap[at], HOST_ROW_BYTES)) continue;
            std::memcpy(&web_clock.held[at], &host_bitmap[at], HOST_ROW_BYTES);
            rows.low = std::min(rows.low, row);
            rows.high = std::max(rows.high, row);
            any = true;
        }
        if (any) ++web_clock.held_serial;
    }
    web_clock.slept_ms += ms;
}

std::int64_t host_time_seconds() {
    return host_calendar_read();
}

// The page ends a session by dropping it between two calls; the firmware is never asked to.
bool host_stop_requested() {
    return false;
}

void host_request_stop() {}

void host_clear_stop() {}

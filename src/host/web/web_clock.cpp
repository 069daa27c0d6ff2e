#include "host/web/web_clock.h"

#include "host/common/seam/host_calendar.h"
#include "host/common/seam/host_clock.h"
#include "platform/platform.h"

namespace {

struct WebClock {
    bool live = false;
    std::uint32_t slept_ms = 0;  // since the page last took it
    HostBitmap held{};
    std::uint64_t held_serial = 0;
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

void host_sleep_ms(std::uint32_t ms) {
    host_calendar_advance(ms);
    if (!web_clock.live || ms == 0) return;
    // Only the first sleep of a call is kept: the screen a second sleep would see is drawn
    // while the page still shows the first one.
    if (web_clock.slept_ms == 0) {
        ScopedLock guard(screen_lock);
        web_clock.held = host_bitmap;
        ++web_clock.held_serial;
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

/*
 * Backs the platform's host calls with the single global test_host, so tests can inspect what the
 * firmware did without a screen, a real clock or a probe. Pixel stores and sleeps accumulate there
 * until reset_all clears the counters and resets the firmware too.
 */
#include "support/test_host.h"

#include "app/main_loop.h"
#include "display/lcd.h"
#include "platform/platform.h"

TestHost test_host;
RecursiveLock screen_lock;

void host_put_pixel(std::uint32_t colour, std::uint16_t row, std::uint16_t column) {
    // Tested before the guard below takes the lock, since afterwards this thread would hold it in
    // every case.
    if (!screen_lock.held_by_me()) ++test_host.pixels_outside_operation;
    ScopedLock guard(screen_lock);
    if (test_host.image[row * 320 + column] == colour) ++test_host.unchanged_stores;
    test_host.image[row * 320 + column] = colour;
    if (test_host.pixel_calls < TestHost::LOG_SIZE) {
        test_host.log[test_host.pixel_calls] = {colour, row, column};
    }
    // Counting goes on when the log is full, so the total stays right; until then the count is
    // also the index of the next entry.
    ++test_host.pixel_calls;
}

void host_sleep_ms(std::uint32_t ms) {
    test_host.slept_ms += ms;
}

std::int64_t host_time_seconds() {
    // Only whole slept seconds count: 1999 ms moves the calendar by 1.
    return test_host.calendar_t0 + static_cast<std::int64_t>(test_host.slept_ms / 1000);
}

bool host_stop_requested() {
    return test_host.stop;
}

bool host_capture(const CaptureRequest& request, std::span<std::uint16_t> memory) {
    ++test_host.capture_calls;
    test_host.last_request = request;
    if (test_host.probe == nullptr) return false;
    test_host.probe(request, memory);
    return true;
}

void reset_all() {
    test_host.image.fill(0);
    test_host.pixel_calls = 0;
    test_host.pixels_outside_operation = 0;
    test_host.unchanged_stores = 0;
    test_host.slept_ms = 0;
    test_host.calendar_t0 = 1'000'000'000;
    test_host.stop = false;
    test_host.probe = nullptr;
    test_host.capture_calls = 0;
    test_host.last_request = {};
    firmware_reset();
}

void clear_host_log() {
    // The next pixel is logged at index 0 again; older entries stay in the array, so only those
    // below pixel_calls are current.
    test_host.pixel_calls = 0;
}

void fill_frame_and_host(std::uint16_t value) {
    lcd_frame.px.fill(value);
    test_host.image.fill(lcd_to_host(value));
}

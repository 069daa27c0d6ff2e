#include "host/common/seam/host_clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace {

std::atomic<bool> use_virtual{true};
std::atomic<std::int64_t> virtual_t0{0};
std::atomic<std::uint64_t> virtual_ms{0};
std::atomic<bool> stop_requested{false};

std::atomic<CalendarTap> calendar_tap{nullptr};

// The calendar holds of a replay, in read order; touched by the firmware thread only.
struct CalendarHold {
    std::uint64_t from_read;
    std::int64_t seconds;
};
std::vector<CalendarHold> pending_holds;
std::size_t next_hold = 0;
std::uint64_t calendar_reads = 0;
bool calendar_held = false;
std::int64_t held_seconds = 0;

// Only the real sleep waits here; the condition variable lets a stop end it at once.
std::mutex sleep_mutex;
std::condition_variable sleep_wake;

}  // namespace

void host_clock_use_virtual(std::int64_t t0_seconds) {
    virtual_t0 = t0_seconds;
    virtual_ms = 0;
    use_virtual = true;
    pending_holds.clear();
    next_hold = 0;
    calendar_reads = 0;
    calendar_held = false;
}

void host_clock_tap_calendar(CalendarTap tap) {
    calendar_tap = tap;
}

void host_clock_hold_calendar(std::int64_t seconds, std::uint32_t after_reads) {
    pending_holds.push_back({calendar_reads + after_reads, seconds});
}

void host_clock_use_real() {
    use_virtual = false;
}

std::uint64_t host_clock_virtual_ms() {
    return virtual_ms;
}

void host_request_stop() {
    {
        std::lock_guard<std::mutex> guard(sleep_mutex);
        stop_requested = true;
    }
    sleep_wake.notify_all();
}

void host_clear_stop() {
    stop_requested = false;
}

bool host_stop_requested() {
    return stop_requested.load(std::memory_order_relaxed);
}

void host_sleep_ms(std::uint32_t ms) {
    if (use_virtual) {
        virtual_ms += ms;
        return;
    }
    std::unique_lock<std::mutex> lock(sleep_mutex);
    sleep_wake.wait_for(lock, std::chrono::milliseconds(ms), [] { return stop_requested.load(); });
}

namespace {

std::int64_t calendar_now() {
    if (use_virtual) {
        while (next_hold < pending_holds.size() &&
               pending_holds[next_hold].from_read <= calendar_reads) {
            calendar_held = true;
            held_seconds = pending_holds[next_hold++].seconds;
        }
        ++calendar_reads;
        if (calendar_held) return held_seconds;
        return virtual_t0 + static_cast<std::int64_t>(virtual_ms / 1000);
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::int64_t host_time_seconds() {
    const std::int64_t seconds = calendar_now();
    if (const CalendarTap tap = calendar_tap.load(std::memory_order_relaxed)) tap(seconds);
    return seconds;
}

/*
 * A sleep either moves the shared virtual calendar and returns, or waits on a condition variable
 * that a stop or a lift of sleeps cuts short.
 */
#include "host/common/seam/host_clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "host/common/seam/host_calendar.h"
#include "platform/platform.h"

namespace {

std::atomic<bool> stop_requested{false};
std::atomic<bool> sleeps_lifted{false};

// Only the real sleep waits here; the condition variable lets a stop end it at once.
std::mutex sleep_mutex;
std::condition_variable sleep_wake;

}  // namespace

void host_request_stop() {
    {
        // Set under the mutex, so a sleeper between testing the flags and blocking cannot miss the
        // notify.
        std::lock_guard<std::mutex> guard(sleep_mutex);
        stop_requested = true;
    }
    sleep_wake.notify_all();
}

// Until this runs, an earlier stop still ends each real sleep at once.
void host_clear_stop() {
    stop_requested = false;
}

bool host_stop_requested() {
    return stop_requested.load(std::memory_order_relaxed);
}

void host_clock_lift_sleeps(bool lifted) {
    {
        std::lock_guard<std::mutex> guard(sleep_mutex);
        sleeps_lifted = lifted;
    }
    if (lifted) sleep_wake.notify_all();
}

void host_sleep_ms(std::uint32_t ms) {
    if (host_calendar_virtual()) {
        host_calendar_advance(ms);
        return;
    }
    std::unique_lock<std::mutex> lock(sleep_mutex);
    // The flags are tested before blocking, and a spurious wake resumes the wait for what is left
    // of ms.
    sleep_wake.wait_for(lock, std::chrono::milliseconds(ms),
                        [] { return stop_requested.load() || sleeps_lifted.load(); });
}

std::int64_t host_time_seconds() {
    return host_calendar_read();
}

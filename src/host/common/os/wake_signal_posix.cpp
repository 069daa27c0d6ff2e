/*
 * A sleep on a condition variable that a flag can end early. The flag outlives the notification,
 * so a raise made before the sleep starts still counts.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "host/common/os/wake_signal.h"

namespace {

struct WakeSignal {
    std::mutex mutex;
    std::condition_variable raised_cv;
    bool raised = false;
};

WakeSignal wake_signal;

}  // namespace

void wake_signal_sleep(std::uint32_t ms, bool (*until)()) {
    std::unique_lock<std::mutex> lock(wake_signal.mutex);
    wake_signal.raised_cv.wait_for(lock, std::chrono::milliseconds(ms),
                                   [until] { return wake_signal.raised || until(); });
    // Cleared after a time out or until() too, so no raise carries over.
    wake_signal.raised = false;
}

void wake_signal_raise() {
    {
        std::lock_guard<std::mutex> guard(wake_signal.mutex);
        wake_signal.raised = true;
    }
    wake_signal.raised_cv.notify_one();
}

void wake_signal_clear() {
    std::lock_guard<std::mutex> guard(wake_signal.mutex);
    wake_signal.raised = false;
}

#include "host/common/workbench/firmware_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/common/seam/host_clock.h"
#include "host/common/workbench/pass_grid.h"
#include "host/common/workbench/pause_gate.h"
#include "platform/platform.h"

FirmwarePace firmware_pace;

namespace {

struct FirmwareThread {
    std::thread thread;
    std::atomic<std::uint64_t> passes{0};
    std::mutex nudge_mutex;  // only for the pacing sleep's wake-up
    std::condition_variable nudge;
    bool nudged = false;
};

FirmwareThread firmware_thread;

bool unpaced();

void firmware_thread_body(PowerOnOptions options, PassHook before_pass, PassHook after_pass,
                          PassStandIn instead_of_pass) {
    core_power_on(options);
    if (after_pass != nullptr) after_pass();
    while (!host_stop_requested()) {
        if (!pause_gate_wait()) break;
        if (instead_of_pass != nullptr && instead_of_pass()) {
            firmware_pace.next_start = 0;
            if (!unpaced()) nudgeable_sleep(firmware_pace.pass_ms.load(std::memory_order_relaxed));
            if (after_pass != nullptr) after_pass();
            continue;
        }
        if (before_pass != nullptr) before_pass();
        paced_pass(steady_ms, nudgeable_sleep);
        firmware_thread.passes.fetch_add(1, std::memory_order_relaxed);
        if (after_pass != nullptr) after_pass();
    }
}

}  // namespace

std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void nudgeable_sleep(std::uint32_t ms) {
    std::unique_lock<std::mutex> lock(firmware_thread.nudge_mutex);
    firmware_thread.nudge.wait_for(lock, std::chrono::milliseconds(ms),
                                   [] { return firmware_thread.nudged || host_stop_requested(); });
    firmware_thread.nudged = false;
}

void firmware_thread_nudge() {
    {
        std::lock_guard<std::mutex> guard(firmware_thread.nudge_mutex);
        firmware_thread.nudged = true;
    }
    firmware_thread.nudge.notify_one();
}

void firmware_thread_fast_forward(bool on) {
    host_clock_lift_sleeps(on);
    if (!firmware_pace.fast_forward.exchange(on) && on) firmware_thread_nudge();
}

namespace {

bool unpaced() {
    return firmware_pace.pass_ms.load(std::memory_order_relaxed) == 0 ||
           firmware_pace.fast_forward.load(std::memory_order_relaxed);
}

}  // namespace

void paced_pass(MsClock clock, MsSleep sleep) {
    // Unpaced, the pass alone: no clock read between two passes that are run back to back.
    if (unpaced()) {
        core_run_pass();
        firmware_pace.next_start = 0;
        return;
    }
    const std::int64_t start = clock();
    const std::uint64_t taken_before = core_keys_taken();
    core_run_pass();
    bool took_key = core_keys_taken() != taken_before;
    if (unpaced()) {  // Tab went down during the pass
        firmware_pace.next_start = 0;
        return;
    }
    const std::int64_t pass_ms = firmware_pace.pass_ms.load(std::memory_order_relaxed);
    pass_grid_step(firmware_pace.next_start, start, pass_ms);
    for (;;) {
        const std::int64_t now = clock();
        if (pass_grid_due(firmware_pace.next_start, now, pass_ms,
                          took_key || core_key_pending())) {
            return;
        }
        took_key = false;
        sleep(static_cast<std::uint32_t>(firmware_pace.next_start - now));
        // Tab pressed meanwhile runs the next pass at once.
        if (host_stop_requested() || unpaced()) return;
    }
}

void firmware_thread_start(const PowerOnOptions& options, PassHook after_pass,
                           PassHook before_pass, PassStandIn instead_of_pass) {
    firmware_thread.passes = 0;
    firmware_pace.next_start = 0;
    firmware_thread.nudged = false;
    firmware_thread.thread = std::thread(firmware_thread_body, options, before_pass, after_pass,
                                         instead_of_pass);
}

void firmware_thread_stop() {
    if (!firmware_thread.thread.joinable()) return;
    host_request_stop();
    firmware_thread_nudge();  // the pacing sleep waits on its own wake-up
    pause_gate_release();     // and the pause on its own
    firmware_thread.thread.join();
}

std::uint64_t firmware_thread_passes() {
    return firmware_thread.passes.load(std::memory_order_relaxed);
}

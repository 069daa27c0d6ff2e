/*
 * Runs the firmware on a single std::thread: the start-up first, then one paced pass after another
 * until a stop is requested. The pace settings and the pass counter are atomics, so other threads
 * can use them while the loop runs, and a changed pace applies from the next time a pass reads it.
 */
#include "host/desktop/firmware_thread.h"

#include <chrono>
#include <thread>

#include "app/main_loop.h"
#include "host/host_clock.h"
#include "host/platform.h"

FirmwarePace firmware_pace;

namespace {

struct FirmwareThread {
    std::thread thread;
    std::atomic<std::uint64_t> passes{0};
};

FirmwareThread firmware_thread;

void firmware_thread_body(PassHook after_pass) {
    firmware_startup();
    if (after_pass != nullptr) after_pass();
    while (!platform_stop_requested()) {
        paced_pass(steady_ms);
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

void paced_pass(MsClock clock) {
    const std::int64_t start = clock();
    firmware_pass();
    const std::uint32_t pass_ms = firmware_pace.pass_ms.load(std::memory_order_relaxed);
    if (pass_ms == 0 || firmware_pace.fast_forward.load(std::memory_order_relaxed)) return;
    // With pass_ms 40, a pass that took 15 ms leaves 25 to sleep; one that took 55 ms gives -15,
    // which must not reach the unsigned cast.
    const std::int64_t rest = start + pass_ms - clock();
    if (rest > 0) platform_sleep_ms(static_cast<std::uint32_t>(rest));
}

void firmware_thread_start(PassHook after_pass) {
    firmware_thread.passes = 0;
    firmware_thread.thread = std::thread(firmware_thread_body, after_pass);
}

void firmware_thread_stop() {
    if (!firmware_thread.thread.joinable()) return;
    // The request has to come before the join, or the loop would not end.
    host_request_stop();
    firmware_thread.thread.join();
}

std::uint64_t firmware_thread_passes() {
    return firmware_thread.passes.load(std::memory_order_relaxed);
}

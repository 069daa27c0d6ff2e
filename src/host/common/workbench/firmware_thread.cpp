#include "host/common/workbench/firmware_thread.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <thread>

#include "host/common/os/wake_signal.h"
#include "host/common/seam/host_clock.h"
#include "host/common/workbench/frame_watch.h"
#include "host/common/workbench/pass_grid.h"
#include "host/common/workbench/pause_gate.h"
#include "host/common/workbench/quiet_rule.h"
#include "platform/platform.h"

FirmwarePace firmware_pace;

namespace {

struct FirmwareThread {
    std::thread thread;
    std::atomic<std::uint64_t> passes{0};
    std::mutex park_mutex;  // the parked keys
    // Quiet: passes whose grid time is before catch_up_until were due during the sleep and
    // run back to back, without waiting at the pause gate, as they would have run before
    // whatever ended the sleep.
    QuietRule quiet;
    std::int64_t catch_up_until = 0;
    bool woken = false;  // a quiet sleep ended early; no other until a pass on time
    FrameWatch frame;  // the frame after the last pass
    // Keys the host gave from a quiet sleep until its passes have caught up, with the time
    // each came, so each is taken after the passes that were due before it (park_mutex).
    struct ParkedKey {
        KeyCode key;
        std::int64_t at;
    };
    bool parking = false;
    std::array<ParkedKey, 16> parked{};
    std::size_t parked_count = 0;
    KeyOffer offer = nullptr;
};

FirmwareThread firmware_thread;

bool unpaced();

// Offers the parked keys that came by grid time until (all of them: INT64_MAX); the parking
// ends with the last when end.
void offer_parked(std::int64_t until, bool end) {
    std::lock_guard<std::mutex> guard(firmware_thread.park_mutex);
    std::size_t taken = 0;
    while (taken < firmware_thread.parked_count && firmware_thread.parked[taken].at <= until) {
        const KeyCode key = firmware_thread.parked[taken++].key;
        if (firmware_thread.offer != nullptr) {
            firmware_thread.offer(key);
        } else {
            core_offer_key(key);
        }
    }
    std::copy(firmware_thread.parked.begin() + static_cast<std::ptrdiff_t>(taken),
              firmware_thread.parked.begin() + static_cast<std::ptrdiff_t>(firmware_thread.parked_count),
              firmware_thread.parked.begin());
    firmware_thread.parked_count -= taken;
    if (end && firmware_thread.parked_count == 0) firmware_thread.parking = false;
}

bool keys_parked() {
    std::lock_guard<std::mutex> guard(firmware_thread.park_mutex);
    return firmware_thread.parked_count != 0;
}

void firmware_thread_body(PowerOnOptions options, PassHook before_pass, PassHook after_pass,
                          PassStandIn instead_of_pass) {
    core_power_on(options);
    if (after_pass != nullptr) after_pass();
    while (!host_stop_requested()) {
        if (!firmware_thread_catching_up() && !pause_gate_wait()) break;
        if (instead_of_pass != nullptr && instead_of_pass()) {
            firmware_pace.next_start = 0;
            quiet_rule_reset(firmware_thread.quiet);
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
    wake_signal_sleep(ms, host_stop_requested);
}

void firmware_thread_nudge() {
    wake_signal_raise();
}

bool firmware_thread_park_key(KeyCode key, std::int64_t now) {
    if (std::this_thread::get_id() == firmware_thread.thread.get_id()) return false;
    std::lock_guard<std::mutex> guard(firmware_thread.park_mutex);
    if (!firmware_thread.parking) return false;
    if (firmware_thread.parked_count == firmware_thread.parked.size())
        return true;  // as a full queue
    firmware_thread.parked[firmware_thread.parked_count++] = {key, now};
    return true;
}

void firmware_thread_offer_keys(KeyOffer offer) {
    firmware_thread.offer = offer;
}

bool firmware_thread_catching_up() {
    return firmware_pace.next_start != 0 &&
           firmware_pace.next_start < firmware_thread.catch_up_until && !host_stop_requested();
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
        offer_parked(INT64_MAX, true);
        core_run_pass();
        firmware_pace.next_start = 0;
        quiet_rule_reset(firmware_thread.quiet);
        return;
    }
    const std::int64_t pass_ms = firmware_pace.pass_ms.load(std::memory_order_relaxed);
    // A pass that was due in a quiet sleep starts, for the grid, at its own time.
    const bool catching_up = firmware_thread_catching_up();
    const std::int64_t start = catching_up ? firmware_pace.next_start : clock();
    offer_parked(start, !catching_up);
    if (!catching_up) firmware_thread.woken = false;
    const std::uint64_t taken_before = core_keys_taken();
    core_run_pass();
    bool took_key = core_keys_taken() != taken_before;
    quiet_rule_pass(firmware_thread.quiet, took_key, frame_watch_changed(firmware_thread.frame),
                    core_passes_to_redraw());
    if (unpaced()) {  // Tab went down during the pass
        firmware_pace.next_start = 0;
        quiet_rule_reset(firmware_thread.quiet);
        return;
    }
    pass_grid_step(firmware_pace.next_start, start, pass_ms);
    for (;;) {
        const std::int64_t now = clock();
        const bool key = took_key || core_key_pending() || keys_parked();
        if (pass_grid_due(firmware_pace.next_start, now, pass_ms, key)) return;
        took_key = false;
        if (quiet_rule_quiet(firmware_thread.quiet) && !key && !firmware_thread.woken) {
            // Quiet: asleep until the pass that draws, or until the host gives something.
            const std::int64_t wake =
                quiet_rule_wake(firmware_pace.next_start, pass_ms, core_passes_to_redraw(), now);
            {
                std::lock_guard<std::mutex> guard(firmware_thread.park_mutex);
                firmware_thread.parking = true;
            }
            sleep(static_cast<std::uint32_t>(wake - now));
            firmware_thread.catch_up_until = clock();
            // Woken early (a pause, a request, a key), the thread keeps to the grid until
            // a pass has run at its own time, so the gate sees to it as it would have.
            firmware_thread.woken = firmware_thread.catch_up_until < wake;
            if (firmware_thread_catching_up() || !firmware_thread.woken) return;
            if (host_stop_requested() || unpaced()) return;
            continue;
        }
        sleep(static_cast<std::uint32_t>(firmware_pace.next_start - now));
        // Tab pressed meanwhile runs the next pass at once.
        if (host_stop_requested() || unpaced()) return;
    }
}

void firmware_thread_start(const PowerOnOptions& options, PassHook after_pass, PassHook before_pass,
                           PassStandIn instead_of_pass) {
    firmware_thread.passes = 0;
    firmware_pace.next_start = 0;
    wake_signal_clear();
    firmware_thread_quiet_reset();
    firmware_thread.thread =
        std::thread(firmware_thread_body, options, before_pass, after_pass, instead_of_pass);
}

void firmware_thread_stop() {
    if (!firmware_thread.thread.joinable()) return;
    host_request_stop();
    firmware_thread_nudge();  // the pacing sleep waits on its own wake-up
    pause_gate_release();     // and the pause on its own
    firmware_thread.thread.join();
}

void firmware_thread_quiet_reset() {
    quiet_rule_reset(firmware_thread.quiet);
    firmware_thread.catch_up_until = 0;
    firmware_thread.woken = false;
    frame_watch_reset(firmware_thread.frame);
    std::lock_guard<std::mutex> guard(firmware_thread.park_mutex);
    firmware_thread.parking = false;
    firmware_thread.parked_count = 0;
}

std::uint64_t firmware_thread_passes() {
    return firmware_thread.passes.load(std::memory_order_relaxed);
}

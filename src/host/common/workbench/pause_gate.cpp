/*
 * Holds the firmware thread between passes with one mutex and condition variable. Host calls
 * change the shared gate under the mutex, then notify after unlocking; most also nudge, as the
 * thread may be in its pacing sleep instead of waiting here.
 */
#include "host/common/workbench/pause_gate.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "host/common/workbench/firmware_thread.h"
#include "platform/platform.h"

namespace {

struct PauseGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
    std::uint32_t steps = 0;  // passes allowed through while paused
    bool requested = false;   // the serve hook is wanted
    void (*serve)() = nullptr;
};

PauseGate gate;

}  // namespace

void pause_gate_set(bool paused) {
    {
        std::lock_guard<std::mutex> guard(gate.mutex);
        gate.paused = paused;
        // Steps left unused must not let passes through a later pause.
        gate.steps = 0;
    }
    gate.changed.notify_all();
    firmware_thread_nudge();  // a quiet sleep ends for it
}

bool pause_gate_paused() {
    std::lock_guard<std::mutex> guard(gate.mutex);
    return gate.paused;
}

void pause_gate_step() {
    {
        std::lock_guard<std::mutex> guard(gate.mutex);
        if (!gate.paused) return;
        ++gate.steps;
    }
    gate.changed.notify_all();
    firmware_thread_nudge();  // a quiet sleep ends for it
}

// The stop flag is not guarded by this mutex. Taking it once means a waiter that read the flag as
// unset is already asleep when the notify comes, so the wake-up is not lost.
void pause_gate_release() {
    { std::lock_guard<std::mutex> guard(gate.mutex); }
    gate.changed.notify_all();
}

void pause_gate_serve(void (*serve)()) {
    std::lock_guard<std::mutex> guard(gate.mutex);
    gate.serve = serve;
    gate.requested = false;
}

void pause_gate_request() {
    {
        std::lock_guard<std::mutex> guard(gate.mutex);
        gate.requested = true;
    }
    gate.changed.notify_all();
    firmware_thread_nudge();  // a quiet sleep ends for it
}

bool pause_gate_wait() {
    std::unique_lock<std::mutex> lock(gate.mutex);
    while (true) {
        gate.changed.wait(lock, [] {
            return !gate.paused || gate.steps > 0 || gate.requested || host_stop_requested();
        });
        if (!gate.requested || host_stop_requested()) break;
        // Cleared before the hook runs, so a request made during it brings another round.
        gate.requested = false;
        if (void (*serve)() = gate.serve) {
            lock.unlock();
            serve();
            lock.lock();
        }
    }
    if (host_stop_requested()) return false;
    // Still paused, the wait ended by a step, so the count is at least 1.
    if (gate.paused) --gate.steps;
    return true;
}

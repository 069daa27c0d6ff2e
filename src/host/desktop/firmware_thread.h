// The desktop host's firmware thread: the start-up sequence, then main-loop passes, each
// given a minimum period so an unpaced RUN loop neither flickers nor burns a core. The
// thread stops between passes once the host asks (platform_stop_requested), so it never
// stops inside screen_lock; every sleep, the start-up wait included, ends at a stop.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr std::uint32_t DEFAULT_PASS_MS = 40;

struct FirmwarePace {
    std::atomic<std::uint32_t> pass_ms{DEFAULT_PASS_MS};  // 0: unpaced
    std::atomic<bool> fast_forward{false};                // lifts the pace while set
};

extern FirmwarePace firmware_pace;

using MsClock = std::int64_t (*)();
// Steady milliseconds, the clock the thread paces by.
std::int64_t steady_ms();

// One main-loop pass that lasts at least pass_ms by clock: the rest is slept with
// platform_sleep_ms. A pass that sleeps by itself (HOLD) longer than that is not lengthened.
void paced_pass(MsClock clock);

using PassHook = void (*)();
// Starts the firmware thread; after_pass (may be null) runs on it after the start-up and
// after every pass.
void firmware_thread_start(PassHook after_pass);
// Requests the stop and waits until the thread has ended; nothing when none was started.
void firmware_thread_stop();
// Passes run since the start (start-up not counted).
std::uint64_t firmware_thread_passes();

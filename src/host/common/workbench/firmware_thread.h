// The desktop host's firmware thread: the start-up sequence, then main-loop passes, each
// given a minimum period so an unpaced RUN loop neither flickers nor burns a core. The
// thread stops between passes once the host asks (host_stop_requested), so it never
// stops inside screen_lock; every sleep, the start-up wait included, ends at a stop.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/core.h"
#include "host/common/options/command_line.h"

struct FirmwarePace {
    std::atomic<std::uint32_t> pass_ms{DEFAULT_PASS_MS};  // 0: unpaced
    std::atomic<bool> fast_forward{false};                // lifts the pace while set
    std::int64_t next_start = 0;                          // firmware thread only; 0: no grid yet
};

extern FirmwarePace firmware_pace;

using MsClock = std::int64_t (*)();
using MsSleep = void (*)(std::uint32_t ms);
// Steady milliseconds, the clock the thread paces by.
std::int64_t steady_ms();
// The thread's pacing sleep: ends early on a stop or when firmware_thread_nudge is called.
void nudgeable_sleep(std::uint32_t ms);
// Host thread, after pushing a key: the firmware may start its next pass early for it.
void firmware_thread_nudge();
// Host thread: Tab down (on) or up, or the focus lost. Going down cuts a pacing sleep short,
// so the fast-forward starts at once rather than after the rest of the period.
void firmware_thread_fast_forward(bool on);

// One main-loop pass, the passes started on a grid of pass_ms by clock (sleep covers the
// rest). A pass that sleeps by itself longer than that (HOLD) is not lengthened, and the grid
// starts again after it. A key cuts the wait short: the pass that takes it and the pass
// that draws its effect run at once, and the passes after it wait longer, so keys do not
// speed up the blink; the grid may run at most two periods ahead. Unpaced (pass_ms 0 or
// fast-forward) the pass runs alone, and fast-forward set during the wait ends it.
// Quiet (quiet_rule.h), the wait lasts until the pass that draws: the passes due meanwhile run
// after it back to back, on the firmware thread's next calls, at their own grid times; a
// nudge ends the wait early and the passes due by then run first.
void paced_pass(MsClock clock, MsSleep sleep);
// Whether the next pass was due during a quiet sleep: it runs without waiting at the pause
// gate, as it would have run before whatever ended the sleep.
bool firmware_thread_catching_up();

using KeyOffer = bool (*)(KeyCode key);
// Host thread, before it offers a key to the device: from a quiet sleep until its passes have
// caught up the firmware thread keeps the key (true) with its time now, and offers it (by
// offer, or core_offer_key) before the first pass due after it.
bool firmware_thread_park_key(KeyCode key, std::int64_t now);
// Before the thread starts: how a parked key is offered (nullptr: core_offer_key).
void firmware_thread_offer_keys(KeyOffer offer);
// Forgets the quiet (the frame seen, the passes counted, parked keys).
void firmware_thread_quiet_reset();

using PassHook = void (*)();
using PassStandIn = bool (*)();
// Starts the firmware thread, which powers the device on with options; after_pass (may be
// null) runs on it after the start-up and after every pass, before_pass (may be null) before
// every pass, once the pause gate has let it through. instead_of_pass (may be null) is asked
// first: true takes the pass's place (the rewind), paced as a pass is, and after_pass follows
// it too; such a period is not counted as a pass.
void firmware_thread_start(const PowerOnOptions& options, PassHook after_pass,
                           PassHook before_pass = nullptr, PassStandIn instead_of_pass = nullptr);
// Requests the stop and waits until the thread has ended; nothing when none was started.
void firmware_thread_stop();
// Passes run since the start (start-up not counted).
std::uint64_t firmware_thread_passes();

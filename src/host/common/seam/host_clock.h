// The host's clock and the firmware's stop request. Headless, sleeps take no real time: a
// virtual clock advances by the slept milliseconds and the calendar follows it. On the
// desktop, sleeps are real and end at once when a stop is requested.
#pragma once

#include <cstdint>
#include <vector>

// Sleeps advance the virtual clock; calendar time = t0 + virtual_ms / 1000.
void host_clock_use_virtual(std::int64_t t0_seconds);
// Sleeps take real time; calendar time is the system's.
void host_clock_use_real();
std::uint64_t host_clock_virtual_ms();

// Asks the firmware thread to stop: host_stop_requested turns true, sleeps wake.
void host_request_stop();
void host_clear_stop();

// Fast-forward: while lifted, the firmware's own real sleeps (HOLD's, the start-up's wait)
// end at once, as the pass period does, so a held Tab hurries HOLD too. A sleep under way
// wakes when the lift begins.
void host_clock_lift_sleeps(bool lifted);

// Every calendar value the firmware reads goes to tap as well (nullptr: none); the window's
// session recording keeps what the firmware saw. Set while no firmware thread runs.
using CalendarTap = void (*)(std::int64_t seconds);
void host_clock_tap_calendar(CalendarTap tap);

// Replay of a recorded calendar: from the after_reads-th calendar read on (counted from now,
// 0 the next read) the calendar stands at seconds until the next such hold; the virtual
// clock no longer moves it. Holds are queued in order; host_clock_use_virtual clears them.
// Firmware thread (the headless runner's own).
void host_clock_hold_calendar(std::int64_t seconds, std::uint32_t after_reads);

// The virtual clock and the calendar's replay as a saved state holds them, so that a run
// resumed from it reads the calendar as the run in one piece would have.
struct CalendarHoldAhead {
    std::uint32_t after_reads;  // counted from the state's moment, as host_clock_hold_calendar
    std::int64_t seconds;
};
struct VirtualClockState {
    std::int64_t t0_seconds = 0;
    std::uint64_t virtual_ms = 0;
    bool calendar_held = false;  // a hold is in force, at held_seconds
    std::int64_t held_seconds = 0;
    std::vector<CalendarHoldAhead> holds_ahead;  // holds queued and not yet reached, in order
};
// The virtual clock now. Firmware thread between passes, or while none runs.
VirtualClockState host_clock_virtual_state();
// host_clock_use_virtual, then the clock and the calendar where state left them.
void host_clock_resume_virtual(const VirtualClockState& state);

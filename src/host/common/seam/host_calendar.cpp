/*
 * Gives the calendar time in seconds, from the system clock or from a virtual clock that moves
 * only when it is advanced. In virtual mode reads are counted, and a hold replaces the time from a
 * given read on, so a replay sees the same seconds at the same reads. The state can be taken out
 * and resumed, with the holds still ahead stored relative to the current read.
 */
#include "host/common/seam/host_calendar.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "host/common/seam/host_clock.h"

namespace {

std::atomic<bool> use_virtual{true};
std::atomic<std::int64_t> virtual_t0{0};
std::atomic<std::uint64_t> virtual_ms{0};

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

std::int64_t calendar_now() {
    if (use_virtual) {
        // Takes up each hold that is due, the last one winning. The loop stops at the first that
        // is not, so holds must be added in read order. One added with after_reads 2 lets two
        // reads pass and sets the third.
        while (next_hold < pending_holds.size() &&
               pending_holds[next_hold].from_read <= calendar_reads) {
            calendar_held = true;
            held_seconds = pending_holds[next_hold++].seconds;
        }
        ++calendar_reads;
        // A hold lasts until the next one or a reset; advancing the clock does not move it.
        if (calendar_held) return held_seconds;
        // Whole seconds only: 1999 ms adds 1.
        return virtual_t0 + static_cast<std::int64_t>(virtual_ms / 1000);
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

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

void host_clock_use_real() {
    use_virtual = false;
}

std::uint64_t host_clock_virtual_ms() {
    return virtual_ms;
}

VirtualClockState host_clock_virtual_state() {
    VirtualClockState state;
    state.t0_seconds = virtual_t0;
    state.virtual_ms = virtual_ms;
    state.calendar_held = calendar_held;
    state.held_seconds = held_seconds;
    for (std::size_t i = next_hold; i < pending_holds.size(); ++i) {
        // A hold for read 7 with 5 reads made is 2 ahead.
        const std::uint64_t ahead = pending_holds[i].from_read > calendar_reads
                                        ? pending_holds[i].from_read - calendar_reads
                                        : 0;
        state.holds_ahead.push_back({static_cast<std::uint32_t>(ahead), pending_holds[i].seconds});
    }
    return state;
}

void host_clock_resume_virtual(const VirtualClockState& state) {
    // This goes first because it clears the holds and the read count; with the count at zero,
    // after_reads serves directly as from_read.
    host_clock_use_virtual(state.t0_seconds);
    virtual_ms = state.virtual_ms;
    calendar_held = state.calendar_held;
    held_seconds = state.held_seconds;
    for (const CalendarHoldAhead& hold : state.holds_ahead) {
        pending_holds.push_back({hold.after_reads, hold.seconds});
    }
}

void host_clock_tap_calendar(CalendarTap tap) {
    calendar_tap = tap;
}

void host_clock_hold_calendar(std::int64_t seconds, std::uint32_t after_reads) {
    pending_holds.push_back({calendar_reads + after_reads, seconds});
}

bool host_calendar_virtual() {
    return use_virtual;
}

void host_calendar_advance(std::uint32_t ms) {
    virtual_ms += ms;
}

std::int64_t host_calendar_read() {
    const std::int64_t seconds = calendar_now();
    // The tap sees the value returned, in real and virtual mode alike.
    if (const CalendarTap tap = calendar_tap.load(std::memory_order_relaxed)) tap(seconds);
    return seconds;
}

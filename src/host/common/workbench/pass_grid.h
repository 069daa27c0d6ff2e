// The grid the window hosts pace their passes on, the SDL and Win32 windows' firmware thread
// and the web page's frame loop alike: passes start pass_ms apart; a key's passes need not
// wait, but run at most two periods ahead of the grid, so keys do not speed up the blink; a
// pass more than a period late (after a HOLD sleep, a stall, a hidden tab) starts a new grid.
#pragma once

#include <cstdint>

// The grid after a paced pass that started at start (next_start 0: no grid yet).
inline void pass_grid_step(std::int64_t& next_start, std::int64_t start, std::int64_t pass_ms) {
    if (next_start == 0 || start > next_start + pass_ms) next_start = start;
    next_start += pass_ms;
}

// Whether the next pass may start at now; key: one was taken by the last pass or waits.
inline bool pass_grid_due(std::int64_t next_start, std::int64_t now, std::int64_t pass_ms,
                          bool key) {
    const std::int64_t lead = next_start - now;
    return lead <= 0 || (key && lead <= 2 * pass_ms);
}

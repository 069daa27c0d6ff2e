// The page's main-loop pacing. The browser calls the page once a display frame and on every
// input event; each call runs the passes that are due by then, so the firmware needs no thread.
// The rules are the window's: a minimum pass period (40 ms by default), a pushed key runs its
// passes at once while later passes keep to the period's grid, fast-forward lifts the period,
// and a pass that slept (HOLD, the start-up wait) lets no pass run until its sleep is over.
// A pass the page wakes for late runs at its own time on the grid, so the page may sleep
// through passes that change no pixel and run them together with the one that does.
#pragma once

#include <cstdint>

#include "app/core.h"
#include "host/common/workbench/repeat.h"

// A real clock in milliseconds, for the fast-forward budget.
using WebMsClock = double (*)();

struct WebPace {
    std::int64_t pass_ms = 40;    // minimum pass period, 0 unpaced
    bool fast_forward = false;    // the period is lifted while set
    std::int64_t next_start = 0;  // earliest start of the next paced pass; 0: no grid yet
    std::int64_t held_until = 0;  // no pass before; the held screen is shown until then
    std::int64_t last_start = 0;  // when the last pass ran, on the grid
    std::int64_t last_period = 0; // from the pass before it to the last one
    std::uint64_t passes = 0;     // since power-on
    ButtonRepeat repeat;          // the held panel button
    void (*after_pass)(bool took_key) = nullptr;  // after every pass, kept over a power-on
};

extern WebPace web_pace;

// Powers on with options at now_ms: the start-up's wait becomes held time.
void web_pace_power_on(const PowerOnOptions& options, std::int64_t now_ms);

// Runs the held button's due repeat and the passes due at now_ms. Unpaced (fast-forward or
// period 0) it runs passes until clock has advanced budget_ms, at least one. Returns the
// number of passes run.
std::uint32_t web_pace_run(std::int64_t now_ms, WebMsClock clock, double budget_ms);

// The start of the next paced pass on the grid, with no key waiting: the later of the grid's
// next start and the end of a sleep; 0 before the first.
std::int64_t web_pace_next_start();

// True while the screen to show is the copy kept at the last sleep.
bool web_pace_showing_held(std::int64_t now_ms);

// The hosts' analog front end behind host_capture: the attached probe's signal is sampled
// into the sample memory at each acquisition the firmware starts. Captures follow one another
// in simulated time, never overlapping: a capture starts REARM_NS after the previous one
// ended, or at the host's clock when that is later (the virtual clock of the headless runner,
// which only sleeps advance, or the real time since the probe was attached).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/common/seam/probe.h"

// The dead time between two captures.
inline constexpr std::int64_t REARM_NS = 1'000'000;

// The device's Fo output, which the fo probe plays: a square between 0 V and FOUT_HIGH_VOLTS,
// high for half the period, at the frequency the Fo item names (fout_index 0..15: 1 MHz down
// to 10 Hz; beyond 15 the last).
inline constexpr double FOUT_HIGH_VOLTS = 3.3;
double fout_hz(std::uint16_t fout_index);

// The host's clock for the probe, in nanoseconds: the headless runner's virtual clock, or
// null for the steady real time since the attach (the window, the web page).
using ProbeClock = std::int64_t (*)();

// Attaches probe (null: none, host_capture returns false) and starts simulated time at 0.
// Call before the firmware starts.
void host_probe_attach(std::shared_ptr<const ProbeSignal> probe, ProbeClock clock = nullptr);

// The attached probe, or null.
const ProbeSignal* host_probe_signal();

struct ProbeCaptures {
    std::uint64_t count = 0;       // captures since the attach
    std::int64_t last_t0_ns = -1;  // start of the last one; -1 before the first
    bool over_range = false;       // a sample of the last one sat on an ADC rail (0 or 4095)
};
ProbeCaptures host_probe_captures();

// The window's recording: tap (nullptr: none) hears every capture's start on the firmware
// thread, since on the real clock no replay could find them again.
using ProbeTap = void (*)(std::int64_t t0_ns);
void host_probe_tap(ProbeTap tap);
// The replay of a recording: the next capture not yet given a start starts at t0_ns, whatever
// the clock says. Starts queue up, one a capture, in order; an attach drops those not used.
void host_probe_hold_start(std::int64_t t0_ns);

// Where the front end stands between two captures, as a saved state holds it: a run resumed
// from it starts its next capture when the run in one piece would have.
struct ProbeFrontState {
    std::int64_t next_free_ns = 0;
    std::uint64_t capture_count = 0;
    std::int64_t last_t0_ns = -1;
    std::vector<std::int64_t> held_starts;  // starts given ahead and not yet used, in order
    bool over_range = false;                // the last capture clipped
};
ProbeFrontState host_probe_front_state();
// host_probe_attach, then the front end where state left it.
void host_probe_resume(std::shared_ptr<const ProbeSignal> probe, ProbeClock clock,
                       const ProbeFrontState& state);

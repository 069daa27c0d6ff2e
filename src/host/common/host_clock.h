// The host's clock and the firmware's stop request. Headless, sleeps take no real time: a
// virtual clock advances by the slept milliseconds and the calendar follows it. On the
// desktop, sleeps are real and end at once when a stop is requested.
#pragma once

#include <cstdint>

// Sleeps advance the virtual clock; calendar time = t0 + virtual_ms / 1000.
void host_clock_use_virtual(std::int64_t t0_seconds);
// Sleeps take real time; calendar time is the system's.
void host_clock_use_real();
std::uint64_t host_clock_virtual_ms();

// Asks the firmware thread to stop: host_stop_requested turns true, sleeps wake.
void host_request_stop();
void host_clear_stop();

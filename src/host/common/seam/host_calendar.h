// The part of the host clock every host's clock shares: the virtual clock that sleeps move
// on a session's run, the calendar read from it or from the system, the replay's calendar
// holds and the tap that hears every read. Each host's clock (host_clock.cpp natively, the
// page's own on the web) does the sleeping and the stop request around it.
#pragma once

#include <cstdint>

// true between host_clock_use_virtual and host_clock_use_real.
bool host_calendar_virtual();
// A sleep of ms on the virtual clock.
void host_calendar_advance(std::uint32_t ms);
// The calendar the firmware reads now (host_time_seconds): the virtual clock's or a held one
// on a session's run, the system's otherwise; the tap hears it.
std::int64_t host_calendar_read();

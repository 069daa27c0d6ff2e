// A sleep another thread can cut short: the firmware thread's pacing sleep and the host's
// nudge. On Windows it is the system's own condition variable, which waits on an address
// (under Wine without a request to the wine server); elsewhere the standard library's.
// CMake compiles wake_signal_posix.cpp or wake_signal_win32.cpp.
#pragma once

#include <cstdint>

// Sleeps ms milliseconds, or less once wake_signal_raise is called or until() turns true
// (looked at when the sleep starts and after each wake-up). A raise while nobody sleeps
// ends the next sleep at once; either way the sleep uses the raise up.
void wake_signal_sleep(std::uint32_t ms, bool (*until)());
// Any thread.
void wake_signal_raise();
// Forgets a raise nobody slept on.
void wake_signal_clear();

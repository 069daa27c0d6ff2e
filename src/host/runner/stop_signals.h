// The runner's stop signals and standard streams: what differs between operating systems
// (stop_signals_posix.cpp, stop_signals_win32.cpp; CMake builds one).
#pragma once

#include <csignal>

// The first stop signal caught, 0 while none: the run stops between passes, a write waiting
// on a pipe gives up, and the temporary files go.
extern volatile std::sig_atomic_t runner_interrupted_by;

// Catches every stop signal (clearing runner_interrupted_by) / puts the old handlers back.
void stop_signals_catch();
void stop_signals_restore();

// The signal's name without "SIG" ("INT"), or nullptr.
const char* stop_signal_name(int signal_number);

// A standard stream the program was started without is given the null device, so that no
// output file opened later lands on it. false when standard output was one of them.
bool standard_streams_open();

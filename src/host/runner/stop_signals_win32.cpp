// Stop signals on Windows: the C runtime's SIGINT (Ctrl+C), SIGBREAK (Ctrl+Break) and
// SIGTERM; there is no SIGPIPE or SIGHUP, and a closed console ends the process anyway.
#include <cstdio>
#include <iterator>

#include "host/runner/stop_signals.h"

volatile std::sig_atomic_t runner_interrupted_by = 0;

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGBREAK, SIGTERM};
void (*old_handlers[std::size(STOP_SIGNALS)])(int) = {};

void on_stop_signal(int signal_number) {
    if (runner_interrupted_by == 0) runner_interrupted_by = signal_number;
    std::signal(signal_number, on_stop_signal);  // the runtime resets it to the default
}

}  // namespace

void stop_signals_catch() {
    runner_interrupted_by = 0;
    for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i) {
        old_handlers[i] = std::signal(STOP_SIGNALS[i], on_stop_signal);
        if (old_handlers[i] == SIG_IGN) std::signal(STOP_SIGNALS[i], SIG_IGN);
    }
}

void stop_signals_restore() {
    for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i) {
        std::signal(STOP_SIGNALS[i], old_handlers[i]);
    }
}

const char* stop_signal_name(int signal_number) {
    switch (signal_number) {
        case SIGINT:
            return "INT";
        case SIGBREAK:
            return "BREAK";
        case SIGTERM:
            return "TERM";
        default:
            return nullptr;
    }
}

// A program started without a console or redirection has no standard output at all.
bool standard_streams_open() {
    return _fileno(stdout) >= 0;
}

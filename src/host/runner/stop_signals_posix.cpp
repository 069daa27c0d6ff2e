#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "host/runner/stop_signals.h"

volatile std::sig_atomic_t runner_interrupted_by = 0;

namespace {

// Every signal whose default would end the process with its temporary files left behind: the
// user's and the terminal's (INT, TERM, HUP, QUIT), a reader gone from standard output or an
// output FIFO (PIPE), the file-size limit (XFSZ) and the timers and user signals a script may
// send (ALRM, USR1, USR2). Each stops the run the same way.
constexpr std::array<int, 9> STOP_SIGNALS = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                                             SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM};

void on_stop_signal(int signal_number) {
    if (runner_interrupted_by == 0) runner_interrupted_by = signal_number;
}

// Without SA_RESTART, so that a write blocked on a slow reader returns at once. A signal
// ignored when the program started (as nohup leaves SIGHUP) stays ignored.
std::array<struct sigaction, STOP_SIGNALS.size()> old_actions{};

}  // namespace

void stop_signals_catch() {
    runner_interrupted_by = 0;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
        ::sigaction(STOP_SIGNALS[i], nullptr, &old_actions[i]);
        if (old_actions[i].sa_handler != SIG_IGN) ::sigaction(STOP_SIGNALS[i], &action, nullptr);
    }
}

void stop_signals_restore() {
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
        ::sigaction(STOP_SIGNALS[i], &old_actions[i], nullptr);
    }
}

const char* stop_signal_name(int signal_number) {
    return ::sigabbrev_np(signal_number);
}

// The lowest free descriptor is the one missing, so /dev/null opened then takes its place.
bool standard_streams_open() {
    bool stdout_open = true;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) stdout_open = false;
        ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);  // the lowest free: fd
    }
    return stdout_open;
}

// The window's start when the display fails: one line with the reason and exit status 1,
// also when the display server accepts the connection and then never answers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/runner_support.h"

extern char** environ;

namespace {

// A TCP port on 127.0.0.1 in the X11 range (6000 + display number), listened on and never
// answered: the kernel completes the connection, nothing replies to the client's greeting.
class MuteDisplay {
   public:
    MuteDisplay() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int number = 120; fd_ >= 0 && number < 400; ++number) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd_, 8) == 0) {
                number_ = number;
                return;
            }
        }
    }
    ~MuteDisplay() {
        if (fd_ >= 0) ::close(fd_);
    }
    MuteDisplay(const MuteDisplay&) = delete;
    MuteDisplay& operator=(const MuteDisplay&) = delete;
    int number() const { return number_; }  // -1: none free

   private:
    int fd_ = -1;
    int number_ = -1;
};

// Starts the window with DISPLAY set to display and no Wayland to fall back to, its output
// in capture's "stdout" and "stderr"; its process id, or -1.
int start_window(const std::string& display, const ScratchDir& capture) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
            entry.starts_with("XDG_RUNTIME_DIR=") || entry.starts_with("SDL_VIDEODRIVER=") ||
            entry.starts_with("LSAN_OPTIONS=")) {
            continue;
        }
        env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    // Under LeakSanitizer: the window tests' list of leaks that belong to the system libraries.
    const auto suppressions = std::filesystem::path(__FILE__).parent_path() / "desktop/lsan.supp";
    env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions.string());
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, capture.file("stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, capture.file("stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = HR7413_SIM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Waits for the window started with start_window to end (killing it after 30 s, which shows
// as status -1) and collects its output.
SimResult collect_window(int pid, const ScratchDir& capture) {
    SimResult r;
    if (pid < 0) return r;
    for (int i = 0; i < 3000; ++i) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            break;
        }
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    const auto out = read_bytes(capture.file("stdout"));
    const auto err = read_bytes(capture.file("stderr"));
    if (out) r.out.assign(out->begin(), out->end());
    if (err) r.err.assign(err->begin(), err->end());
    return r;
}

SimResult run_window(const std::string& display) {
    const ScratchDir capture;
    return collect_window(start_window(display, capture), capture);
}

bool window_built(const SimResult& r) {
    return r.err.find("this build has no desktop window") == std::string::npos;
}

TEST(WindowDisplay, ADisplayThatNeverAnswersGivesOneLineAndExitOne) {
    const MuteDisplay mute;
    ASSERT_GE(mute.number(), 0) << "no free port for the display";
    const SimResult r = run_window("127.0.0.1:" + std::to_string(mute.number()));
    if (!window_built(r)) GTEST_SKIP() << "built without the window";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err,
              "hr7413-sim: no display to open the window on (the display server did not answer "
              "within 5 seconds); run hr7413-sim --headless to work without a window\n");
}

TEST(WindowDisplay, AFailedConnectionCarriesSdlsReasonInTheLine) {
    // Display 59000 is port 65000, where nothing listens: the connection is refused at once.
    const SimResult r = run_window("127.0.0.1:59000");
    if (!window_built(r)) GTEST_SKIP() << "built without the window";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("hr7413-sim: no display to open the window on (SDL: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("DISPLAY='127.0.0.1:59000'"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// An Xvfb of the test's own that it can kill: -displayfd has it pick a free display number.
class OwnXvfb {
   public:
    OwnXvfb() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string program = "Xvfb";
        std::string displayfd = "-displayfd";
        std::string three = "3";
        std::string nolisten = "-nolisten";
        std::string tcp = "tcp";
        char* argv[] = {program.data(),  displayfd.data(), three.data(),
                        nolisten.data(), tcp.data(),       nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char number[16] = {};
        std::size_t got = 0;
        while (pid_ > 0 && got < sizeof number - 1) {
            const ssize_t n = ::read(fds[0], number + got, sizeof number - 1 - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
            if (number[got - 1] == '\n') break;
        }
        ::close(fds[0]);
        if (got > 1) display_ = ":" + std::string(number, got - 1);
    }
    ~OwnXvfb() { stop(); }
    OwnXvfb(const OwnXvfb&) = delete;
    OwnXvfb& operator=(const OwnXvfb&) = delete;
    const std::string& display() const { return display_; }  // empty: it did not start
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

   private:
    pid_t pid_ = -1;
    std::string display_;
};

// The X server killed under an open window: Xlib's own lines and its exit() (which would
// tear down the process under the firmware thread) give way to one line and exit status 1.
TEST(WindowDisplay, TheDisplayGoingAwayUnderTheWindowGivesOneLineAndExitOne) {
    OwnXvfb xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb";
    const ScratchDir capture;
    const int pid = start_window(xvfb.display(), capture);
    ASSERT_GT(pid, 0);
    // The window is open once "Start ... " is out and the first frames have gone by.
    for (int i = 0; i < 1000; ++i) {
        if (read_bytes(capture.file("stdout")).value_or(std::vector<std::uint8_t>{}).size() > 0) {
            break;
        }
        ::usleep(10000);
    }
    ::usleep(500000);
    xvfb.stop();
    const SimResult r = collect_window(pid, capture);
    if (!window_built(r)) GTEST_SKIP() << "built without the window";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Start ... \n");
    EXPECT_EQ(r.err, "hr7413-sim: lost the display (the X server closed the connection, DISPLAY='" +
                         xvfb.display() + "'); the window is gone\n");
}

}  // namespace

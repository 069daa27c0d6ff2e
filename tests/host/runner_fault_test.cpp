// The runner under faults from outside: signals at any moment, standard output that fails,
// outputs that cannot be written or would block, and hostile text in arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/runner_support.h"

extern char** environ;

namespace {

constexpr std::size_t DUMP_BYTES = 320 * 240 * 2;

// Runs hr7413-sim with standard output on out_fd, or closed when out_fd is -1.
SimResult run_with_stdout(const std::vector<std::string>& args, int out_fd) {
    const ScratchDir capture;
    const std::string err_path = capture.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd < 0) {
        posix_spawn_file_actions_addclose(&actions, 1);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    SimResult r;
    if (const int pid = spawn_sim(args, &actions); pid >= 0) {
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto err = read_bytes(err_path);
    if (err) r.err.assign(err->begin(), err->end());
    return r;
}

// Waits up to ten seconds for pid to end, leaving it to be collected; kills it if it does not,
// so that a run that hangs fails the test instead of stalling it.
bool ends_soon(int pid) {
    for (int i = 0; i < 1000; ++i) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            return true;
        }
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    return false;
}

// A long run with a dump, started; returns once it has printed its start line, with its
// outputs opened and its signal handlers in place.
struct LongRun {
    ScratchDir dir;
    ScratchDir capture;
    int pid = -1;

    explicit LongRun(const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--headless", "--passes", "10000000", "--lcd-dump",
                                         dir.file("lcd.bin")};
        args.insert(args.end(), more.begin(), more.end());
        pid = start_sim(args, capture.file("stdout"), capture.file("stderr"));
        for (int i = 0; i < 2000 && !started(); ++i) ::usleep(5000);
    }
    bool started() const {
        const auto out = read_bytes(capture.file("stdout"));
        return out && std::string(out->begin(), out->end()) == "Start ... \n";
    }
    SimResult finish() { return finish_sim(pid, capture.file("stdout"), capture.file("stderr")); }
};

// Every signal that would end the process by default ends the run the same way: no file,
// temporary or not, stays, one line names the signal, the status is 128 + the signal.
TEST(RunnerFaults, EveryStopSignalRemovesTheTemporaryFiles) {
    const struct {
        int signal_number;
        const char* name;
    } cases[] = {
        {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},
        {SIGQUIT, "SIGQUIT"}, {SIGPIPE, "SIGPIPE"}, {SIGXFSZ, "SIGXFSZ"},
        {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},
    };
    for (const auto& c : cases) {
        LongRun run;
        ASSERT_TRUE(run.started()) << c.name << ": the run never started";
        ::kill(run.pid, c.signal_number);
        EXPECT_TRUE(ends_soon(run.pid)) << c.name;
        const SimResult r = run.finish();
        EXPECT_EQ(r.status, 128 + c.signal_number) << c.name;
        EXPECT_EQ(r.out, "Start ... \n") << c.name;
        EXPECT_EQ(r.err, std::string("hr7413-sim: interrupted by ") + c.name + "\n");
        EXPECT_TRUE(run.dir.entries().empty()) << c.name;
    }
}

// A run killed outright leaves nothing, as its outputs exist only in memory until the end.
// What a run killed during its last renames did leave, the next run into that folder
// removes: names of its temporary form only, plain files of this user only, and only those
// whose process is gone and that have stood for a while.
TEST(RunnerFaults, AKilledRunLeavesNothingAndTheNextOneSweepsStaleTemporaries) {
    {
        LongRun run;
        ASSERT_TRUE(run.started());
        ::kill(run.pid, SIGKILL);
        run.finish();
        EXPECT_TRUE(run.dir.entries().empty());
    }
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const ScratchDir dir;
    const auto make = [&dir](const std::string& name, bool old) {
        { std::ofstream(dir.file(name)) << "left"; }
        if (!old) return;
        const timeval two_minutes_ago[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
        ::utimes(dir.file(name).c_str(), two_minutes_ago);
    };
    const struct {
        std::string name;
        bool old;
        bool swept;
    } cases[] = {
        {".lcd.bin.tmp-" + dead + "-0", true, true},
        {".screen.png.old-" + dead + "-7", true, true},
        {".lcd.bin.tmp-" + dead + "-1", false, false},  // too recent
        {".lcd.bin.tmp-1-0", true, false},              // its process is alive
        {"lcd.bin.tmp-" + dead + "-0", true, false},    // not hidden
        {".lcd.bin.tmp-" + dead + "-0~", true, false},
        {".lcd.bin.tmp-" + dead, true, false},
        {".lcd.bin.new-" + dead + "-0", true, false},
        {".tmp-" + dead + "-0", true, false},  // no name before the tag
    };
    std::vector<std::string> kept = {"lcd.bin"};
    for (const auto& c : cases) {
        make(c.name, c.old);
        if (!c.swept) kept.push_back(c.name);
    }
    // Not a plain file, or another user's: left alone.
    const std::string folder = ".d.tmp-" + dead + "-0";
    std::filesystem::create_directory(dir.path() / folder);
    const std::string link = ".l.tmp-" + dead + "-0";
    std::filesystem::create_symlink("lcd.bin", dir.path() / link);
    kept.insert(kept.end(), {folder, link});
    if (::geteuid() == 0) {
        const std::string theirs = ".o.tmp-" + dead + "-0";
        make(theirs, true);
        ASSERT_EQ(::chown(dir.file(theirs).c_str(), 65534, 65534), 0);
        kept.push_back(theirs);
    }
    std::sort(kept.begin(), kept.end());
    const SimResult r = run_sim({"--headless", "--lcd-dump", dir.file("lcd.bin")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.entries(), kept);
}

// The dump is larger than a pipe holds, so with a reader that never reads the final write
// waits; a stop signal then still ends the run, and "end." is not printed.
TEST(RunnerFaults, AStopWhileTheDumpWaitsOnAFifoIsHonoured) {
    const ScratchDir dir;
    const ScratchDir capture;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int pid = start_sim({"--headless", "--lcd-dump", fifo}, capture.file("stdout"),
                              capture.file("stderr"));
    int queued = 0;
    for (int i = 0; i < 2000; ++i) {
        ::ioctl(reader, FIONREAD, &queued);
        if (queued > 0 && static_cast<std::size_t>(queued) < DUMP_BYTES) break;
        ::usleep(5000);
    }
    ::usleep(50000);  // the writer now waits for room in the pipe
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(ends_soon(pid)) << "the write on the FIFO swallowed the signal";
    const SimResult r = finish_sim(pid, capture.file("stdout"), capture.file("stderr"));
    ::close(reader);
    EXPECT_GT(queued, 0) << "nothing reached the FIFO";
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(r.out, "Start ... \n");
    EXPECT_EQ(r.err, "hr7413-sim: interrupted by SIGTERM\n");
}

// A file-size limit below the dump's size: the write gets SIGXFSZ, and no partial file stays.
TEST(RunnerFaults, AFileSizeLimitLeavesNoPartialFile) {
    const ScratchDir dir;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ScratchDir capture;
    const int pid = start_sim({"--headless", "--lcd-dump", dir.file("lcd.bin")},
                              capture.file("stdout"), capture.file("stderr"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    const SimResult r = finish_sim(pid, capture.file("stdout"), capture.file("stderr"));
    EXPECT_EQ(r.status, 128 + SIGXFSZ);
    EXPECT_EQ(r.err, "hr7413-sim: interrupted by SIGXFSZ\n");
    EXPECT_TRUE(dir.entries().empty());
}

// Runs hr7413-sim under an address-space limit of kib KiB, its output in capture; -1 when it
// did not exit normally. Forked by hand: the limit must not touch this process, and the
// library's spawn itself maps memory that the limit would refuse.
int run_limited(const std::vector<std::string>& args, long kib, const ScratchDir& capture,
                const ScratchDir& cwd) {
    std::vector<std::string> all = {HR7413_SIM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = capture.file("stdout");
    const std::string err = capture.file("stderr");
    const std::string folder = cwd.path().string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
            ::chdir(folder.c_str()) != 0) {
            ::_exit(120);
        }
        const rlimit limit{static_cast<rlim_t>(kib) * 1024, static_cast<rlim_t>(kib) * 1024};
        ::setrlimit(RLIMIT_AS, &limit);
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    int wstatus = 0;
    if (pid < 0 || ::waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus)) return -1;
    return WEXITSTATUS(wstatus);
}

// Under a tight memory limit a run either succeeds or fails in one line with status 2 and
// no file, temporary or not, left behind; somewhere between the least memory the program
// starts in and the most it needs, the run itself runs out.
TEST(RunnerFaults, RunningOutOfMemoryIsOneLineAndLeavesNoFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
    int ran_out = 0;
    int succeeded = 0;
    for (long kib = 3072; kib <= 12288 && succeeded == 0; kib += 128) {
        const ScratchDir dir;
        const ScratchDir capture;
        if (run_limited({"--headless", "--version"}, kib, capture, dir) != 0) continue;
        const int status =
            run_limited({"--headless", "--passes", "20", "--gif", "v.gif", "--screenshot", "v.png"},
                        kib, capture, dir);
        const auto err = read_bytes(capture.file("stderr")).value_or(std::vector<std::uint8_t>{});
        const std::string text(err.begin(), err.end());
        if (status == 0) {
            ++succeeded;
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"v.gif", "v.png"})) << kib;
            continue;
        }
        EXPECT_EQ(status, 2) << kib << " KiB: " << text;
        EXPECT_EQ(text.rfind("hr7413-sim: ", 0), 0u) << kib << " KiB: " << text;
        EXPECT_EQ(text.find('\n'), text.size() - 1) << kib << " KiB: " << text;
        EXPECT_TRUE(dir.entries().empty()) << kib << " KiB";
        if (text == "hr7413-sim: out of memory\n") ++ran_out;
    }
    EXPECT_GT(ran_out, 0);
    EXPECT_GT(succeeded, 0);
}

// Standard output gone (its reader closed), full or closed: never a silent exit 0, and the
// temporary files go.
TEST(RunnerFaults, StandardOutputThatFailsEndsTheRun) {
    int closed_pipe[2];
    ASSERT_EQ(::pipe(closed_pipe), 0);
    ::close(closed_pipe[0]);
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const struct {
        const char* what;
        int fd;
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {"pipe without reader",
         closed_pipe[1],
         {},
         128 + SIGPIPE,
         "hr7413-sim: interrupted by SIGPIPE\n"},
        {"full",
         full,
         {},
         2,
         "hr7413-sim: cannot write to standard output: No space left on device\n"},
        {"closed", -1, {}, 2, "hr7413-sim: cannot write to standard output: Bad file descriptor\n"},
        {"full, --help",
         full,
         {"--help"},
         2,
         "hr7413-sim: cannot write to standard output: No space left on device\n"},
        {"full, --version",
         full,
         {"--version"},
         2,
         "hr7413-sim: cannot write to standard output: No space left on device\n"},
    };
    for (const auto& c : cases) {
        const ScratchDir dir;
        std::vector<std::string> args = {"--headless", "--lcd-dump", dir.file("lcd.bin")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SimResult r = run_with_stdout(args, c.fd);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_TRUE(dir.entries().empty()) << c.what;
    }
    ::close(closed_pipe[1]);
    ::close(full);
}

// The system's names for standard output reach the pipe it is, just as "-" does: the same
// bytes, and the start and end lines on standard error. Named beside "-" they are one output.
TEST(RunnerFaults, NamesOfStandardOutputWriteToItsPipe) {
    const auto through_pipe = [](const std::string& name, std::string& piped) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        const SimResult r =
            run_with_stdout({"--headless", "--clock", "1700000000", "--state-json", name}, ends[1]);
        ::close(ends[1]);
        char chunk[4096];
        for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) {
            piped.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(ends[0]);
        return r;
    };
    std::string expected;
    ASSERT_EQ(through_pipe("-", expected).status, 0);
    ASSERT_NE(expected.find("\"schema\""), std::string::npos) << expected;
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        std::string piped;
        const SimResult r = through_pipe(name, piped);
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, "Start ... \nend.\n") << name;
        EXPECT_EQ(piped, expected) << name;
    }
    EXPECT_TRUE(refused(run_sim({"--headless", "--state-json", "/dev/stdout", "--lcd-dump", "-"}),
                        "--state-json and --lcd-dump name the same standard output"));
}

// Paths that would block, loop or fail only after the run: refused before "Start".
TEST(RunnerFaults, OutputsThatCannotWorkAreRefusedBeforeTheRun) {
    const ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("loop", dir.path() / "loop");
    const std::vector<std::string> before = dir.entries();
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {dir.file("fifo"), "a FIFO that nobody reads (start the reader first)"},
        {dir.file("loop"), "Too many levels of symbolic links"},
        {dir.file(std::string(256, 'n')), "File name too long"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(refused(run_sim({"--headless", "--state-json", c.path}), c.says, dir, before));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "loop"));
}

// A key file that would wait for a writer, never end or read as nothing: refused at once
// by the runner and by the window alike, in one line, before anything starts.
TEST(RunnerFaults, KeyFilesThatCannotBeReadAreRefusedAtOnce) {
    const ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "folder");
    const std::vector<std::string> before = dir.entries();
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {dir.file("fifo"), "not a regular file (a FIFO)"},
        {"/dev/zero", "not a regular file (a character device)"},
        {dir.file("folder"), "Is a directory"},
    };
    for (const bool headless : {true, false}) {
        for (const auto& c : cases) {
            const ScratchDir capture;
            std::vector<std::string> args = {"--keys", "@" + c.path};
            if (headless) args.insert(args.begin(), "--headless");
            const int pid = start_sim(args, capture.file("stdout"), capture.file("stderr"));
            ASSERT_GT(pid, 0);
            EXPECT_TRUE(ends_soon(pid)) << c.path << (headless ? "" : " (window)");
            const SimResult r = finish_sim(pid, capture.file("stdout"), capture.file("stderr"));
            EXPECT_TRUE(
                refused(r, "cannot read key script '" + c.path + "': " + c.says, dir, before))
                << (headless ? "" : "window");
        }
    }
}

// One run, two outputs, the second a device that fails: the first keeps its old contents,
// the GIF among them.
TEST(RunnerFaults, AFailingLaterOutputLeavesTheEarlierOldFile) {
    for (const std::string name : {"lcd.bin", "run.gif"}) {
        const ScratchDir dir;
        { std::ofstream(dir.file(name)) << "old"; }
        const std::string option = name == "lcd.bin" ? "--lcd-dump" : "--gif";
        const SimResult r = run_sim(
            {"--headless", "--passes", "3", option, dir.file(name), "--state-json", "/dev/full"});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.out, "Start ... \n");
        EXPECT_EQ(r.err, "hr7413-sim: cannot write '/dev/full': No space left on device\n");
        EXPECT_EQ(read_bytes(dir.file(name)), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << option;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{name}));
    }
}

TEST(RunnerFaults, LongNamesAndDanglingLinksAreWritten) {
    const ScratchDir dir;
    const std::string long_name = std::string(251, 'n') + ".bin";
    std::filesystem::create_symlink("made-by-the-run.bin", dir.path() / "link.bin");
    const SimResult r = run_sim(
        {"--headless", "--lcd-dump", dir.file(long_name), "--state-json", dir.file("link.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir.file(long_name)).value_or(std::vector<std::uint8_t>{}).size(),
              DUMP_BYTES);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.bin"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "made-by-the-run.bin"));
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"link.bin", "made-by-the-run.bin", long_name}));
}

// User text reaches standard error escaped and cut: one line, nothing for the terminal to
// obey, and a huge argument shown by its start only.
TEST(RunnerFaults, UserTextInErrorsIsEscapedAndCut) {
    const ScratchDir dir;
    const std::string huge(130000, 'x');  // within the system's limit for one argument
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--passes", "1\n2"}, "bad number '1\\n2' for --passes"},
        {{"--bogus\x1b[2J"}, "unknown option '--bogus\\x1b[2J'"},
        {{"--keys", "P \x07\x7f"}, "unknown token '\\x07\\x7f' in --keys"},
        {{"stray\r\xff"}, "unexpected argument 'stray\\r\\xff'"},
        {{"--lcd-dump", dir.file("no\nsuch/lcd.bin")}, "'" + dir.file("no\\nsuch/lcd.bin") + "'"},
        {{"--signal", "file:" + dir.file("missing\t.txt")}, dir.file("missing\\t.txt")},
        {{"--passes", huge}, "bad number '" + std::string(37, 'x') + "...' for --passes"},
        {{huge}, "unexpected argument '" + std::string(37, 'x') + "...'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SimResult r = run_sim(args);
        EXPECT_TRUE(refused(r, c.says)) << c.says;
        EXPECT_LT(r.err.size(), 400u) << c.says;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.says;
    }
}

}  // namespace

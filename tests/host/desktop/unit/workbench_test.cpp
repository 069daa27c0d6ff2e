// The window's workbench without the window: the firmware thread with the workbench's own
// hooks, keys pushed and a signal file dropped from this thread, the recording written at
// the close, then replayed by the headless runner in-process to the same LCD.
#include "host/common/workbench/workbench.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/core.h"
#include "host/common/workbench/firmware_thread.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/seam/host_screen.h"
#include "host/common/options/key_script_file.h"
#include "host/runner/headless_run.h"

namespace {

std::uint64_t keys_before = 0;
bool in_pass = false;

void before_pass() {
    keys_before = core_keys_taken();
    in_pass = true;
    workbench_before_pass();
}

void after_pass() {
    if (in_pass) {
        workbench_after_pass(core_keys_taken() != keys_before);
    } else {
        host_clock_use_real();  // the start-up's wait went by on the virtual clock
    }
    in_pass = false;
}

using Frame = std::array<std::uint16_t, LCD_WIDTH * LCD_HEIGHT>;

Frame frame_now() {
    Frame f{};
    const auto frame = core_frame();
    std::copy(frame.begin(), frame.end(), f.begin());
    return f;
}

void wait_loaded() {
    while (workbench_loading()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void wait_passes(std::uint64_t n) {
    const std::uint64_t until = firmware_thread_passes() + n;
    while (firmware_thread_passes() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The window's start without the window: the probe, the screen, a virtual clock from now,
// the workbench and the firmware thread at a 2 ms pace, standard error captured.
void start_bench(const HostOptions& options) {
    host_probe_attach(options.probe);  // as the window does before its firmware thread
    host_screen_reset();
    host_clear_stop();
    host_clock_use_virtual(std::time(nullptr));
    workbench_open(options);
    firmware_pace.pass_ms = 2;
    firmware_pace.next_start = 0;
    testing::internal::CaptureStderr();
    firmware_thread_start(options.power_on, after_pass, before_pass);
}

// A session with two keys and, between them, drop (a path, or empty for none); its
// recording and final LCD.
struct Ran {
    std::string recording;
    std::string err;
    Frame frame{};
};

Ran run_with_drop(const std::string& drop, const std::string& record,
                  std::shared_ptr<const ProbeSignal> probe = nullptr) {
    HostOptions options;
    options.front = FRONT_SDL;
    options.record = record;
    options.probe = std::move(probe);
    start_bench(options);
    wait_passes(3);
    workbench_push_key(KEY_RIGHT);
    wait_passes(5);
    if (!drop.empty()) workbench_drop_file(drop);
    wait_loaded();
    wait_passes(5);
    workbench_push_key(KEY_PLUS);
    wait_passes(10);
    firmware_thread_stop();
    EXPECT_TRUE(workbench_close());
    Ran r;
    r.err = testing::internal::GetCapturedStderr();
    r.frame = frame_now();
    std::ifstream in(record);
    r.recording.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

TEST(Workbench, ADroppedSignalFileBecomesTheSignalAndTheRecordingReplaysIt) {
    const std::string dir = testing::TempDir();
    const std::string good = dir + "/steps.txt";
    {
        std::ofstream out(good);
        for (int i = 0; i < 400; ++i) out << (i % 100 < 30 ? 3500 : 600) << "\n";
    }
    const std::string bad = dir + "/bad-signal.txt";
    {
        std::ofstream out(bad);
        out << "12 99999\n";
    }
    const Ran plain = run_with_drop("", dir + "/plain.keys");
    const Ran dropped = run_with_drop(good, dir + "/dropped.keys");
    const Ran refused = run_with_drop(bad, dir + "/refused.keys");
    const Ran missing = run_with_drop(dir + "/no-such-file", dir + "/missing.keys");

    EXPECT_NE(plain.frame, dropped.frame) << "the dropped signal is not shown";
    EXPECT_NE(dropped.recording.find("--drop " + good), std::string::npos) << dropped.recording;
    for (const Ran* r : {&refused, &missing}) {
        EXPECT_EQ(r->recording.find("--drop"), std::string::npos) << r->recording;
        EXPECT_EQ(std::count(r->err.begin(), r->err.end(), '\n'), 2) << r->err;  // and "saved"
        EXPECT_NE(r->err.find("the signal stays as it was"), std::string::npos) << r->err;
    }
    // Each recording replays to its own session's LCD.
    for (const Ran* r : {&plain, &dropped, &refused, &missing}) {
        HostOptions replay;
        std::string error;
        ASSERT_TRUE(parse_key_script_text(r->recording, "recording", replay, error)) << error;
        ASSERT_TRUE(headless_run(replay, *replay.clock));
        EXPECT_EQ(frame_now(), r->frame) << r->recording;
    }
    host_clock_use_virtual(0);
    host_clear_stop();
}

TEST(Workbench, ADroppedCaptureGoesOnTheProbeAndASignalFileTakesItOff) {
    const std::string dir = testing::TempDir();
    // A 1 kHz square of 2 V in the start/increment form, 10 us a sample.
    const std::string capture = dir + "/square.CSV";
    {
        std::ofstream out(capture);
        out << "X,CH1,Start,Increment,\nSequence,Volt,0.0e+00,1.0e-05,\n";
        for (int i = 0; i < 400; ++i) out << i << "," << (i % 100 < 50 ? "1.0" : "-1.0") << ",\n";
    }
    const std::string broken = dir + "/broken.wav";
    {
        std::ofstream out(broken);
        out << "RIFF, but not a WAV file";
    }
    const std::string steps = dir + "/steps2.txt";
    {
        std::ofstream out(steps);
        for (int i = 0; i < 400; ++i) out << (i % 50 < 10 ? 3000 : 900) << "\n";
    }
    const Ran plain = run_with_drop("", dir + "/plain2.keys");
    const Ran probed = run_with_drop(capture, dir + "/probed.keys");
    ASSERT_NE(host_probe_signal(), nullptr) << probed.err;
    EXPECT_GT(host_probe_captures().count, 0u);
    EXPECT_NE(probed.frame, plain.frame) << "the dropped capture is not shown";
    EXPECT_NE(probed.err.find("the probe now plays"), std::string::npos) << probed.err;

    const Ran refused = run_with_drop(broken, dir + "/refused2.keys");
    EXPECT_EQ(host_probe_signal(), nullptr);
    EXPECT_NE(refused.err.find("the signal stays as it was"), std::string::npos) << refused.err;
    // The session runs on real time, so its pass count (and the blink) varies: the refused
    // drop is shown to change nothing by its recording, which holds no drop and replays to
    // the session's LCD.
    EXPECT_EQ(refused.recording.find("--drop"), std::string::npos) << refused.recording;
    {
        HostOptions replay;
        std::string error;
        ASSERT_TRUE(parse_key_script_text(refused.recording, "recording", replay, error)) << error;
        ASSERT_TRUE(headless_run(replay, *replay.clock));
        EXPECT_EQ(frame_now(), refused.frame) << refused.recording;
    }

    // A signal file dropped while the probe plays: the probe comes off and the file shows.
    const Ran filed =
        run_with_drop(steps, dir + "/filed.keys", std::make_shared<const ProbeSignal>());
    EXPECT_EQ(host_probe_signal(), nullptr);
    EXPECT_NE(filed.frame, plain.frame);
    host_clock_use_virtual(0);
    host_clear_stop();
}

// A dropped path is the file's name and nothing else: commas and "key=value" in it are no
// probe items, a line break or an escape sequence in it reaches the terminal escaped, and the
// recording names it so that the replay reads the same file.
TEST(Workbench, ADroppedPathIsTakenLiterallyEscapedInItsLineAndReplayed) {
    const std::string dir = testing::TempDir() + "/drops";
    std::filesystem::create_directories(dir + "/a,seed=1");
    const std::string csv_body = "# sample rate: 100k\n";
    struct Case {
        std::string path;
        std::string content;  // empty: no such file
        const char* said;     // the line's start after the prefix
    };
    const Case cases[] = {
        {dir + "/a,seed=1/x.csv", "", ""},  // content set below
        {dir + "/a,channel=2.csv", "", ""},
        {dir + "/take#2\n\x1b[31mred.txt", "100 3000 100 3000\n", "the signal is now "},
        {dir + "/gone\n\x1b[2J.txt", "", "cannot"},
    };
    for (Case c : cases) {
        if (c.path.ends_with(".csv")) {
            c.content = csv_body;
            for (int i = 0; i < 200; ++i) c.content += i % 20 < 10 ? "1\n" : "-1\n";
            c.said = "the probe now plays ";
        }
        if (!c.content.empty()) std::ofstream(c.path) << c.content;
        const Ran r = run_with_drop(c.path, dir + "/drop.keys");
        const std::string first_line = r.err.substr(0, r.err.find('\n') + 1);
        EXPECT_EQ(first_line.find("hr7413-sim: "), 0u) << r.err;
        EXPECT_EQ(first_line.find('\x1b'), std::string::npos) << "raw escape: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // and "saved"
        if (std::string(c.said) == "cannot") {
            EXPECT_NE(first_line.find("the signal stays as it was"), std::string::npos) << r.err;
            EXPECT_EQ(r.recording.find("--drop"), std::string::npos) << r.recording;
            continue;
        }
        EXPECT_NE(first_line.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.recording.find("--drop "), std::string::npos) << r.recording;
        HostOptions replay;
        std::string error;
        ASSERT_TRUE(parse_key_script_text(r.recording, "recording", replay, error))
            << error << "\n" << r.recording;
        ASSERT_TRUE(headless_run(replay, *replay.clock));
        EXPECT_EQ(frame_now(), r.frame) << r.recording;
    }
    host_clock_use_virtual(0);
    host_clear_stop();
}

// A large capture takes a while to read: the firmware keeps running meanwhile, the title says
// so, and the close does not wait for the read.
TEST(Workbench, ALargeDropIsReadOffTheEventThreadAndTheCloseDoesNotWaitForIt) {
    const std::string big = testing::TempDir() + "/big.csv";
    {
        std::ofstream out(big);
        out << "# sample rate: 1M\n";
        const std::string line = "0.123456789\n";
        for (std::size_t n = 0; n < (16u << 20) / line.size(); ++n) out << line;
    }
    HostOptions options;
    options.front = FRONT_SDL;
    start_bench(options);
    wait_passes(2);
    workbench_drop_file(big);  // returns before the read
    EXPECT_TRUE(workbench_loading());
    EXPECT_NE(workbench_status().find("loading"), std::string::npos);
    wait_passes(3);  // the firmware is not held up by the read
    EXPECT_TRUE(workbench_loading()) << "read before the passes ran: make the file larger";
    firmware_thread_stop();
    EXPECT_TRUE(workbench_close());
    EXPECT_TRUE(workbench_loading()) << "the close waited for the read";
    wait_loaded();  // the abandoned read ends by itself and changes nothing
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("the probe now plays"), std::string::npos) << err;
    EXPECT_EQ(host_probe_signal(), nullptr);
    host_clock_use_virtual(0);
    host_clear_stop();
}

// --record is checked before the window opens: a place the recording could not be written
// is refused then, not found out at the close.
TEST(Workbench, ARecordPlaceThatCannotBeWrittenIsRefusedAtTheStart) {
    const std::string dir = testing::TempDir() + "/record-places";
    std::filesystem::create_directories(dir + "/folder");
    std::filesystem::create_directories(dir + "/locked");
    std::filesystem::permissions(dir + "/locked", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_exec);
    const bool root_writes_anyway = ::access((dir + "/locked").c_str(), W_OK) == 0;
    struct Case {
        std::string path;
        bool good;
    };
    const Case cases[] = {
        {"", true},
        {dir + "/session.keys", true},
        {"/dev/null", true},
        {"/nonexistent/x.keys", false},
        {dir + "/folder", false},
        {dir + "/locked/x.keys", root_writes_anyway},
        {"/dev/full", false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(workbench_check_record(c.path, error), c.good) << c.path << ": " << error;
        EXPECT_EQ(error.empty(), c.good) << c.path << ": " << error;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/session.keys")) << "the check wrote a file";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              2)
        << "a temporary file left";
}

}  // namespace

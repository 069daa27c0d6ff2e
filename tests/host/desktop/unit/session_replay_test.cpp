// Sessions run as in the window (the firmware on its own thread at the real calendar, keys
// pushed from another thread at random moments, bursts that overfill the device queue,
// HOLD's sleeps), recorded, then replayed by the headless runner in-process: the final LCD
// must be the same, value for value, in every trigger mode.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "app/core.h"
#include "app/settings.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/seam/host_screen.h"
#include "host/common/options/key_script_file.h"
#include "host/common/workbench/session_record.h"
#include "host/common/workbench/firmware_thread.h"
#include "host/runner/headless_run.h"

namespace {

SessionRecorder recorder;
std::uint64_t keys_before = 0;
bool in_pass = false;

void before_pass() {
    keys_before = core_keys_taken();
    in_pass = true;
}

void after_pass() {
    if (in_pass) {
        recorder.pass_done(core_keys_taken() != keys_before);
    } else {
        host_clock_use_real();  // the start-up's second went by on the virtual clock
    }
    in_pass = false;
}

void tap(std::int64_t seconds) {
    recorder.calendar_read(seconds);
}

void tap_probe(std::int64_t t0_ns) {
    recorder.probe_captured(t0_ns);
}

void push(KeyCode key) {
    ScopedLock guard(screen_lock);
    if (core_offer_key(key)) recorder.key_accepted(key);
}

using Frame = std::array<std::uint16_t, LCD_WIDTH * LCD_HEIGHT>;

struct Session {
    std::string recording;
    Frame frame{};
    std::uint16_t mode = 0;
    std::uint64_t passes = 0;
    bool clock_changed = false;  // the recording holds more than one calendar value
    int mid_pass_changes = 0;    // calendar changes the firmware saw within a pass
};

// One session in trigger mode (set through the menu first), then random keys for ms.
// With probe (a --probe text) the probe plays on the real clock, as in the window.
Session run_session(int mode, std::uint32_t seed, int ms, const std::string& probe = {}) {
    std::mt19937 random(seed);
    HostOptions options;
    options.front = FRONT_SDL;
    if (!probe.empty()) {
        std::string error;
        EXPECT_TRUE(apply_host_option("--probe", probe, FRONT_SDL, options, error)) << error;
    }
    host_probe_attach(options.probe);
    host_probe_tap(tap_probe);
    options.power_on.battery = static_cast<std::uint16_t>(seed % 5);
    host_screen_reset();
    host_clear_stop();
    // The start-up reads no calendar; its one-second wait takes no time here.
    host_clock_use_virtual(std::time(nullptr));
    recorder.begin(options, host_time_seconds());
    host_clock_tap_calendar(tap);
    firmware_pace.pass_ms = 2 + seed % 3;
    firmware_pace.next_start = 0;
    firmware_thread_start(options.power_on, after_pass, before_pass);
    while (firmware_thread_passes() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<KeyCode> setup = {KEY_LEFT, KEY_LEFT, KEY_LEFT};
    for (int i = 0; i < mode; ++i) setup.push_back(KEY_PLUS);
    setup.push_back(KEY_RIGHT);  // off the trigger mode item, which the keys may reach again
    for (const KeyCode k : setup) {
        while (core_key_pending()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        push(k);
    }
    // With a probe the time base moves as well: every capture then takes another time.
    const KeyCode random_keys[] = {KEY_P, KEY_M, KEY_PLUS, KEY_MINUS};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        // Now and then three at once: the queue keeps two and drops the third.
        const int burst = random() % 6 == 0 ? 3 : 1;
        for (int i = 0; i < burst; ++i) push(random_keys[random() % 4]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    }
    firmware_thread_stop();
    host_clock_tap_calendar(nullptr);
    host_probe_tap(nullptr);
    Session s;
    s.recording = recorder.text();
    s.passes = recorder.passes();
    const auto frame = core_frame();
    std::copy(frame.begin(), frame.end(), s.frame.begin());
    s.mode = settings.trig_mode;
    s.clock_changed = s.recording.find("CLOCK=") != s.recording.rfind("CLOCK=");
    s.mid_pass_changes = 0;
    for (std::size_t at = 0; (at = s.recording.find('@', at)) != std::string::npos; ++at) {
        ++s.mid_pass_changes;
    }
    return s;
}

int differing_values(const Frame& a) {
    const auto b = core_frame();
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST(SessionReplay, TheHeadlessReplayOfARecordedSessionEndsOnTheSameLcd) {
    constexpr int SESSIONS = 20;  // at least, of every trigger mode the sessions end in
    constexpr int MAX_SESSIONS = 40;
    int identical[MODE_SCAN + 1] = {};
    int sessions[MODE_SCAN + 1] = {};
    int with_clock_changes = 0;
    int free_running = 0;
    int mid_pass_changes = 0;
    for (int mode = MODE_AUTO; mode <= MODE_SCAN; ++mode) {
        for (int i = 0; i < MAX_SESSIONS && sessions[mode] < SESSIONS; ++i) {
            const std::uint32_t seed = static_cast<std::uint32_t>(mode * 1000 + i);
            // The free-running mode follows the calendar: its sessions see it change.
            const Session s = run_session(mode, seed, mode == MODE_NONE ? 1100 : 150);
            ++sessions[s.mode];
            HostOptions replay;
            std::string error;
            ASSERT_TRUE(parse_key_script_text(s.recording, "recording", replay, error)) << error;
            ASSERT_TRUE(replay.clock.has_value());
            host_clock_tap_calendar(nullptr);
            ASSERT_TRUE(headless_run(replay, *replay.clock));
            const int bad = differing_values(s.frame);
            EXPECT_EQ(bad, 0) << "mode " << mode << " session " << i << " (" << s.passes
                              << " passes):\n"
                              << s.recording;
            identical[s.mode] += bad == 0;
            if (mode == MODE_NONE) {
                ++free_running;
                with_clock_changes += s.clock_changed;
                mid_pass_changes += s.mid_pass_changes;
            }
        }
    }
    for (int mode = MODE_AUTO; mode <= MODE_SCAN; ++mode) {
        EXPECT_GE(sessions[mode], SESSIONS) << "mode " << mode;
        EXPECT_EQ(identical[mode], sessions[mode]) << "mode " << mode;
        std::printf("  trigger mode %d: %d of %d replays identical\n", mode, identical[mode],
                    sessions[mode]);
    }
    std::printf("  %d calendar changes within a pass in %d free-running sessions\n",
                mid_pass_changes, free_running);
    // Every free-running session lasted past a change of the second.
    EXPECT_EQ(with_clock_changes, free_running);
    host_clock_use_virtual(0);
    host_clear_stop();
}

// The probe samples the real clock in the window: the recording holds the probe and every
// capture's start, so the replay samples the same instants.
TEST(SessionReplay, ARecordedSessionWithAProbeReplaysToTheSameLcd) {
    const char* probes[] = {"sine:freq=1k,vpp=2,noise=0.05", "square:freq=2.5k,vpp=1,offset=0.2"};
    for (const char* probe : probes) {
        for (const int mode : {MODE_AUTO, MODE_NONE}) {
            const Session s = run_session(mode, 77, 300, probe);
            ASSERT_NE(s.recording.find("PROBE="), std::string::npos) << s.recording;
            HostOptions replay;
            std::string error;
            ASSERT_TRUE(parse_key_script_text(s.recording, "recording", replay, error)) << error;
            host_clock_tap_calendar(nullptr);
            ASSERT_TRUE(headless_run(replay, *replay.clock));
            EXPECT_EQ(differing_values(s.frame), 0) << probe << " mode " << mode << ":\n"
                                                    << s.recording;
        }
    }
    host_probe_attach(nullptr);
    host_clock_use_virtual(0);
    host_clear_stop();
}

}  // namespace

// The rewind's ring of states and the workbench's save, load and rewind, driven pass by pass
// from the test's own thread (the hooks the firmware thread would call), so that every frame
// compared is the frame of a known pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/core.h"
#include "host/common/options/key_script_file.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/seam/host_screen.h"
#include "host/common/workbench/rewind_ring.h"
#include "host/common/workbench/workbench.h"
#include "host/runner/headless_run.h"

namespace {

using Frame = std::vector<std::uint16_t>;

Frame frame_now() {
    const auto frame = core_frame();
    return Frame(frame.begin(), frame.end());
}

std::vector<std::uint8_t> state_now() {
    std::vector<std::uint8_t> bytes(core_state_size());
    bytes.resize(core_save_state(bytes));
    return bytes;
}

std::int64_t virtual_ns() {
    return static_cast<std::int64_t>(host_clock_virtual_ms()) * 1'000'000;
}

// A noisy probe, so that every acquisition is new and the frame changes from pass to pass.
std::shared_ptr<const ProbeSignal> noisy_probe() {
    ProbeSignal probe;
    probe.freq = 1234;
    probe.noise = 0.05;
    return std::make_shared<const ProbeSignal>(probe);
}

void power_on_with_probe() {
    core_reset();
    host_screen_reset();
    host_clear_stop();
    host_clock_use_virtual(1'700'000'000);
    host_probe_attach(noisy_probe(), virtual_ns);
    core_power_on(PowerOnOptions{});
}

// A key now and then, as a user would press them.
KeyCode key_at(int pass) {
    constexpr std::array<KeyCode, 4> keys = {KEY_RIGHT, KEY_PLUS, KEY_LEFT, KEY_MINUS};
    return pass % 9 == 4 ? keys[static_cast<std::size_t>(pass / 9) % keys.size()] : KEY_NONE;
}

TEST(RewindRing, EachStepBackGivesTheStateAndFrameOfOnePassEarlierByteForByte) {
    power_on_with_probe();
    RewindRing ring;
    std::vector<std::vector<std::uint8_t>> states;
    std::vector<Frame> frames;
    const auto keep = [&](std::int64_t ms) {
        states.push_back(state_now());
        frames.push_back(frame_now());
        ring.push(states.back(),
                  {host_probe_signal() ? noisy_probe() : nullptr, host_probe_front_state(), {}},
                  ms);
    };
    keep(0);
    constexpr int PASSES = 80;
    for (int pass = 0; pass < PASSES; ++pass) {
        if (const KeyCode key = key_at(pass); key != KEY_NONE) core_push_key(key);
        core_run_pass();
        keep(pass * 50);
    }
    ASSERT_EQ(ring.steps(), static_cast<std::size_t>(PASSES));
    ASSERT_NE(frames.front(), frames.back());
    // Back by these many passes in turn, each time from where the last step left.
    std::size_t at = states.size() - 1;
    for (const std::size_t back : {1u, 2u, 9u, 30u, 38u}) {
        std::vector<std::uint8_t> state;
        RewindTag tag;
        for (std::size_t i = 0; i < back; ++i) ASSERT_TRUE(ring.step_back(state, tag));
        at -= back;
        ASSERT_EQ(state, states[at]) << back << " back";
        ASSERT_TRUE(core_load_state(state));
        EXPECT_EQ(frame_now(), frames[at]) << back << " back";
    }
    std::vector<std::uint8_t> state;
    RewindTag tag;
    EXPECT_EQ(at, 0u);
    EXPECT_FALSE(ring.step_back(state, tag)) << "past the oldest state kept";
}

// The ring keeps the last keep_ms of states and no more than max_bytes, however many passes
// come: the oldest go first, and every state still kept can be reached.
TEST(RewindRing, ItsMemoryAndAgeAreBounded) {
    struct Case {
        RewindLimits limits;
        int passes;
        std::int64_t ms_per_pass;
        std::size_t steps_kept;  // 0: whatever fits in max_bytes
    };
    const Case cases[] = {
        {{1000, 64u << 20}, 100, 100, 10},  // a second of states at 10 passes a second
        {{60'000, 64u << 20}, 100, 20, 100},
        {{60'000, 600u << 10}, 400, 1, 0},  // fast-forward: the bytes bound it
    };
    for (const Case& c : cases) {
        power_on_with_probe();
        RewindRing ring(c.limits);
        std::vector<std::vector<std::uint8_t>> states;
        for (int pass = 0; pass <= c.passes; ++pass) {
            if (pass > 0) core_run_pass();
            states.push_back(state_now());
            ring.push(states.back(), {}, pass * c.ms_per_pass);
            EXPECT_LE(ring.bytes(), c.limits.max_bytes) << pass;
        }
        if (c.steps_kept != 0) {
            EXPECT_EQ(ring.steps(), c.steps_kept);
        } else {
            EXPECT_GT(ring.steps(), 2u);
            EXPECT_LT(ring.steps(), static_cast<std::size_t>(c.passes));
        }
        const std::size_t kept = ring.steps();
        std::vector<std::uint8_t> state;
        RewindTag tag;
        for (std::size_t i = 0; i < kept; ++i) ASSERT_TRUE(ring.step_back(state, tag));
        EXPECT_EQ(state, states[states.size() - 1 - kept]);
        EXPECT_FALSE(ring.step_back(state, tag));
    }
}

// States made by hand for the runs' edges: identical states, one changed everywhere, sizes
// growing and shrinking (to nothing, to a length that is no whole number of words), changes
// at the first and last byte and separated by gaps about a run's end. Each step back gives
// the state before, byte for byte, whether the entries are kept as runs or packed.
std::vector<std::vector<std::uint8_t>> hand_made_states() {
    std::vector<std::vector<std::uint8_t>> states;
    std::vector<std::uint8_t> s(4096);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 7);
    states.push_back(s);
    states.push_back(s);  // identical
    states.push_back(s);
    for (std::uint8_t& b : s) b = static_cast<std::uint8_t>(~b);  // changed everywhere
    states.push_back(s);
    s.front() ^= 1;
    s.back() ^= 1;
    states.push_back(s);
    for (const std::size_t gap : {7u, 8u, 15u, 16u, 17u, 40u}) {  // two changes gap apart
        s[1000] ^= 0x10;
        s[1001 + gap] ^= 0x10;
        states.push_back(s);
    }
    s.resize(10'003, 0xA5);  // grows, the new bytes unlike the zeros a shorter state pads to
    states.push_back(s);
    s[10'002] = 0;
    states.push_back(s);
    s.resize(163);  // shrinks to a length that is no whole number of words
    states.push_back(s);
    s[162] ^= 0xFF;
    states.push_back(s);
    states.push_back({});  // nothing at all
    states.push_back({});
    s.assign(5000, 0);
    states.push_back(s);
    return states;
}

TEST(RewindRing, StepsBackByteForByteOverIdenticalStatesWholeChangesAndSizeChanges) {
    const auto states = hand_made_states();
    // Room for everything; then so little that memory packs entries before any is dropped.
    for (const std::size_t max_bytes : {std::size_t{64} << 20, std::size_t{36} << 10}) {
        RewindRing ring({60'000, max_bytes});
        for (std::size_t i = 0; i < states.size(); ++i) {
            ring.push(states[i], {}, static_cast<std::int64_t>(i));
        }
        if (max_bytes < (1u << 20)) {
            EXPECT_GT(ring.packed_steps(), 0u);
        }
        const std::size_t kept = ring.steps();
        ASSERT_GT(kept, states.size() / 2) << max_bytes;
        std::vector<std::uint8_t> state;
        RewindTag tag;
        for (std::size_t back = 1; back <= kept; ++back) {
            ASSERT_TRUE(ring.step_back(state, tag));
            ASSERT_EQ(state, states[states.size() - 1 - back]) << back << " back, " << max_bytes;
        }
        EXPECT_FALSE(ring.step_back(state, tag));
    }
}

// A pass that changed nothing costs the ring an entry's bookkeeping, not a copy of the state;
// one that changed a few bytes costs about those bytes.
TEST(RewindRing, AnUnchangedStateKeepsNoBytesOfIt) {
    std::vector<std::uint8_t> state(64 << 10, 0x5A);
    RewindRing ring;
    ring.push(state, {}, 0);
    ring.push(state, {}, 1);
    const std::size_t one = ring.bytes();
    for (int i = 2; i < 102; ++i) ring.push(state, {}, i);
    EXPECT_LT((ring.bytes() - one) / 100, 512u) << "bytes per unchanged pass";
    const std::size_t unchanged = ring.bytes();
    for (int i = 102; i < 202; ++i) {
        state[static_cast<std::size_t>(i) * 300] ^= 1;  // one byte each pass
        ring.push(state, {}, i);
    }
    EXPECT_LT((ring.bytes() - unchanged) / 100, 512u + 32) << "bytes per one-byte pass";
    EXPECT_EQ(ring.steps(), 201u);
}

// The workbench driven as the firmware thread drives it: before, the pass, after.
void one_pass() {
    const std::uint64_t before = core_keys_taken();
    workbench_before_pass();
    core_run_pass();
    workbench_after_pass(core_keys_taken() != before);
}

void passes_with_keys(int from, int count) {
    for (int pass = from; pass < from + count; ++pass) {
        if (const KeyCode key = key_at(pass); key != KEY_NONE) workbench_push_key(key);
        one_pass();
    }
}

void open_session(const HostOptions& options) {
    core_reset();
    host_screen_reset();
    host_clear_stop();
    host_clock_use_virtual(std::time(nullptr));
    host_probe_attach(nullptr);
    workbench_open(options);
    core_power_on(options.power_on);
}

void wait_loaded() {
    while (workbench_loading()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// F2 saves, F3 and a drop of the saved file load: each load gives the frame there was at
// the save. A file that cannot be read changes nothing.
TEST(WorkbenchState, SaveThenLoadOrDropGivesTheSavedFrame) {
    const std::string dir = testing::TempDir() + "/workbench-state/folder";
    std::filesystem::remove_all(dir);
    const std::string path = dir + "/state.hr7413";
    HostOptions options;
    options.front = FRONT_SDL;
    testing::internal::CaptureStderr();
    open_session(options);
    workbench_set_state_file(path);
    passes_with_keys(0, 30);
    workbench_save_state();
    workbench_between_passes();
    const Frame saved = frame_now();
    ASSERT_TRUE(std::filesystem::exists(path)) << "the folder is made for it";

    passes_with_keys(30, 30);
    ASSERT_NE(frame_now(), saved);
    workbench_load_state();
    workbench_between_passes();
    EXPECT_EQ(frame_now(), saved);

    passes_with_keys(60, 30);
    ASSERT_NE(frame_now(), saved);
    workbench_drop_file(path);
    wait_loaded();
    workbench_before_pass();  // the drop takes effect before the pass
    EXPECT_EQ(frame_now(), saved);
    core_run_pass();
    workbench_after_pass(false);

    // Damaged and missing files: one line each, the device as it was.
    passes_with_keys(90, 20);
    const Frame before = frame_now();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "\x89HRST\r\n\x1a"
            << "broken";
    }
    workbench_load_state();
    workbench_between_passes();
    EXPECT_EQ(frame_now(), before);
    workbench_drop_file(path);
    wait_loaded();
    workbench_before_pass();
    EXPECT_EQ(frame_now(), before);
    EXPECT_TRUE(workbench_close());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("state saved to " + path), std::string::npos) << err;
    EXPECT_NE(err.find("state loaded from " + path), std::string::npos) << err;
    EXPECT_NE(err.find("the device stays as it was"), std::string::npos) << err;
}

// A held Backspace steps back a pass a step, and the recording goes back with it: its
// replay by the headless runner ends on the window's frame.
TEST(WorkbenchState, ARewindGoesBackPassByPassAndTheRecordingReplaysToTheSameFrame) {
    const std::string record = testing::TempDir() + "/rewound.keys";
    HostOptions options;
    options.front = FRONT_SDL;
    options.record = record;
    testing::internal::CaptureStderr();
    open_session(options);
    std::vector<Frame> frames;
    for (int pass = 0; pass < 40; ++pass) {
        passes_with_keys(pass, 1);
        frames.push_back(frame_now());
    }
    EXPECT_FALSE(workbench_rewind_step()) << "Backspace is not held";
    workbench_rewind(true);
    for (const std::size_t back : {1u, 4u, 12u}) {
        for (std::size_t i = 0; i < back; ++i) ASSERT_TRUE(workbench_rewind_step());
        frames.resize(frames.size() - back);
        EXPECT_EQ(frame_now(), frames.back()) << back << " back";
    }
    workbench_rewind(false);
    EXPECT_FALSE(workbench_rewind_step());
    passes_with_keys(100, 25);  // other keys than the first time
    const Frame window = frame_now();
    EXPECT_TRUE(workbench_close());
    testing::internal::GetCapturedStderr();

    std::ifstream in(record);
    const std::string recording((std::istreambuf_iterator<char>(in)), {});
    HostOptions replay;
    std::string error;
    ASSERT_TRUE(parse_key_script_text(recording, "recording", replay, error)) << error;
    ASSERT_TRUE(headless_run(replay, *replay.clock));
    EXPECT_EQ(frame_now(), window) << recording;
    host_clock_use_virtual(0);
}

}  // namespace

#include "host/common/workbench/firmware_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "app/core.h"
#include "app/key_queue.h"
#include "app/main_loop.h"
#include "app/settings.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_screen.h"

namespace {

std::int64_t virtual_clock() {
    return static_cast<std::int64_t>(host_clock_virtual_ms());
}

class FirmwareThread : public ::testing::Test {
   protected:
    void SetUp() override {
        host_clear_stop();
        host_screen_reset();
        firmware_reset();
        firmware_pace.pass_ms = DEFAULT_PASS_MS;
        firmware_pace.fast_forward = false;
        firmware_pace.next_start = 0;
        firmware_thread_quiet_reset();
    }
    void TearDown() override {
        firmware_thread_stop();
        host_clear_stop();
        host_clock_use_virtual(0);
    }
};

TEST_F(FirmwareThread, PassesLastAtLeastThePacePeriodAndHoldKeepsItsOwnSleep) {
    struct Case {
        std::uint32_t pass_ms;
        bool fast_forward;
        std::uint16_t hold;
        std::uint64_t ms_per_pass;
    };
    const Case cases[] = {
        {40, false, 0, 40},   // RUN at the default pace: a 0.4 s blink period
        {0, false, 0, 0},     // unpaced
        {40, true, 0, 0},     // Tab held
        {40, false, 1, 100},  // HOLD sleeps 100 ms by itself; nothing is added
        {150, false, 1, 150}, {15, false, 0, 15},
    };
    for (const Case& c : cases) {
        firmware_reset();
        host_clock_use_virtual(0);  // firmware sleeps advance this clock and take no time
        firmware_startup();
        settings.hold = c.hold;
        firmware_pace.pass_ms = c.pass_ms;
        firmware_pace.fast_forward = c.fast_forward;
        firmware_pace.next_start = 0;
        const std::uint64_t start = host_clock_virtual_ms();
        for (int i = 0; i < 10; ++i) paced_pass(virtual_clock, host_sleep_ms);
        EXPECT_EQ(host_clock_virtual_ms() - start, 10 * c.ms_per_pass)
            << "pace " << c.pass_ms << " fast-forward " << c.fast_forward << " hold " << c.hold;
    }
}

TEST_F(FirmwareThread, AKeyIsTakenAndDrawnAtOnceWithoutSpeedingUpThePasses) {
    host_clock_use_virtual(0);
    firmware_startup();
    host_clock_use_virtual(0);
    for (int i = 0; i < 3; ++i) paced_pass(virtual_clock, host_sleep_ms);
    const std::uint64_t grid = host_clock_virtual_ms();
    ASSERT_EQ(grid, 120u);
    // Two keys arrive before the fourth pass: it takes one and the fifth, starting at once,
    // takes the other; the sixth, which draws the effect of the last, starts at once too,
    // as the grid may run two periods ahead...
    key_push(KEY_RIGHT);
    key_push(KEY_LEFT);
    paced_pass(virtual_clock, host_sleep_ms);
    EXPECT_EQ(host_clock_virtual_ms(), grid);
    paced_pass(virtual_clock, host_sleep_ms);
    EXPECT_EQ(host_clock_virtual_ms(), grid);
    // ...and then waits out the lead, so that the passes keep to their grid on average.
    paced_pass(virtual_clock, host_sleep_ms);
    EXPECT_EQ(host_clock_virtual_ms(), grid + 120);
    paced_pass(virtual_clock, host_sleep_ms);
    EXPECT_EQ(host_clock_virtual_ms(), grid + 160);
}

// Tab going down in the middle of a pass's wait: the wait ends there and the passes run
// back to back; once it is up, the next pass starts a grid of its own.
TEST_F(FirmwareThread, FastForwardSetDuringTheWaitEndsItAndItsEndStartsANewGrid) {
    host_clock_use_virtual(0);
    firmware_startup();
    host_clock_use_virtual(0);
    paced_pass(virtual_clock, host_sleep_ms);
    ASSERT_EQ(host_clock_virtual_ms(), 40u);
    paced_pass(virtual_clock, [](std::uint32_t) {
        host_sleep_ms(5);  // the sleep woken 5 ms in, Tab down
        firmware_pace.fast_forward = true;
    });
    EXPECT_EQ(host_clock_virtual_ms(), 45u);
    for (int i = 0; i < 3; ++i) paced_pass(virtual_clock, host_sleep_ms);
    EXPECT_EQ(host_clock_virtual_ms(), 45u);
    firmware_pace.fast_forward = false;
    paced_pass(virtual_clock, host_sleep_ms);
    EXPECT_EQ(host_clock_virtual_ms(), 85u);
}

// A nudge that comes while nobody sleeps (the key pushed during a pass) is not lost: it ends
// the next sleep at once, and only that one.
TEST_F(FirmwareThread, ANudgeBeforeTheSleepEndsItAtOnceAndIsUsedUp) {
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    firmware_thread_nudge();
    auto from = steady_clock::now();
    nudgeable_sleep(20000);
    EXPECT_LT(steady_clock::now() - from, milliseconds(10000));
    from = steady_clock::now();
    nudgeable_sleep(100);
    EXPECT_GE(steady_clock::now() - from, milliseconds(90));
    // From another thread, in the middle of the sleep.
    std::thread nudger([] {
        std::this_thread::sleep_for(milliseconds(50));
        firmware_thread_nudge();
    });
    from = steady_clock::now();
    nudgeable_sleep(20000);
    EXPECT_LT(steady_clock::now() - from, milliseconds(10000));
    nudger.join();
}

// The thread asleep for a long period wakes at Tab and runs on.
TEST_F(FirmwareThread, TabDownWakesTheThreadFromItsPacingSleep) {
    host_clock_use_real();
    firmware_pace.pass_ms = 60000;
    firmware_thread_start(PowerOnOptions{}, nullptr);
    // The start-up's one-second wait, then the first pass and its minute-long wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    firmware_thread_fast_forward(true);
    for (int i = 0; i < 5000 && firmware_thread_passes() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(firmware_thread_passes(), 3u);
    firmware_thread_fast_forward(false);
}

// In HOLD every pass sleeps 100 ms of its own; Tab lifts that sleep as it lifts the pace, so
// held it hurries HOLD too: 50 passes, 5 s of HOLD's sleeps, come well within the 4 s given.
TEST_F(FirmwareThread, TabHeldLiftsHoldsOwnSleep) {
    host_clock_use_real();
    firmware_thread_start(PowerOnOptions{}, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the start-up's wait
    core_offer_key(KEY_P);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few passes take it
    firmware_thread_fast_forward(true);
    const std::uint64_t from = firmware_thread_passes();
    for (int i = 0; i < 4000 && firmware_thread_passes() < from + 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(firmware_thread_passes(), from + 50);
    firmware_thread_fast_forward(false);
    firmware_thread_stop();
    EXPECT_NE(settings.hold, 0);  // read once the thread is gone
}

TEST_F(FirmwareThread, StopDuringTheStartUpWaitEndsTheWaitAndRunsNoPass) {
    host_clock_use_real();
    firmware_thread_start(PowerOnOptions{}, nullptr);
    // The start-up screen is drawn before its one-second wait.
    for (int i = 0; i < 2000; ++i) {
        {
            ScopedLock guard(screen_lock);
            if (host_bitmap_serial > 0) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto asked = std::chrono::steady_clock::now();
    firmware_thread_stop();
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(firmware_thread_passes(), 0u);
    // Without the wake-up the join would sit out the rest of the 1000 ms wait.
    EXPECT_LT(waited, std::chrono::milliseconds(700));
    ScopedLock guard(screen_lock);  // the thread did not leave the lock taken
    EXPECT_GT(host_bitmap_serial, 0u);
}

TEST_F(FirmwareThread, StopsBetweenPassesWhileKeysArrive) {
    host_clock_use_real();
    firmware_pace.pass_ms = 1;
    firmware_thread_start(PowerOnOptions{}, nullptr);
    const KeyCode keys[] = {KEY_RIGHT, KEY_PLUS, KEY_MINUS, KEY_LEFT, KEY_M, KEY_P};
    // Keys pushed during the start-up wait and the first passes, as a user might.
    for (int i = 0; i < 400; ++i) {
        key_push(keys[i % 6]);
        std::this_thread::sleep_for(std::chrono::microseconds(i < 200 ? 5000 : 500));
    }
    firmware_thread_stop();
    EXPECT_GT(firmware_thread_passes(), 0u);
    ScopedLock guard(screen_lock);
    EXPECT_GT(host_bitmap_serial, 0u);
}

// The quiet sleep on the virtual clock: each sleep counted, with the frame's changes since
// the last, and a key that may come part of the way through one.
struct QuietDrive {
    int sleeps = 0;
    std::uint64_t key_at = 0;  // virtual ms; 0: none
    bool key_given = false;
};

QuietDrive quiet_drive;

void counted_sleep(std::uint32_t ms) {
    ++quiet_drive.sleeps;
    const std::uint64_t now = host_clock_virtual_ms();
    if (quiet_drive.key_at != 0 && !quiet_drive.key_given && quiet_drive.key_at < now + ms) {
        // The key ends the sleep where it comes, as the host's nudge does.
        host_sleep_ms(static_cast<std::uint32_t>(quiet_drive.key_at - now));
        quiet_drive.key_given = true;
        if (!firmware_thread_park_key(KEY_RIGHT, virtual_clock())) core_offer_key(KEY_RIGHT);
        return;
    }
    host_sleep_ms(ms);
}

std::vector<std::uint16_t> frame_now() {
    const auto frame = core_frame();
    return {frame.begin(), frame.end()};
}

// RUN idle: once ten passes changed only the blink, the thread sleeps from one drawing pass
// to the next, yet over 2 s it runs the 51 passes due, each at its grid time, and its frame
// is the one of a runner that ran as many passes back to back.
TEST_F(FirmwareThread, QuietWakesOnlyForThePassesThatDrawYetRunsEveryPassDue) {
    host_clock_use_virtual(0);
    firmware_startup();
    host_clock_use_virtual(0);
    quiet_drive = QuietDrive{};
    std::uint64_t passes = 0;
    std::uint64_t drawn = 0;  // passes that changed the frame
    std::vector<std::uint16_t> seen = frame_now();
    // Up to the pass whose grid time is 2 s.
    for (int i = 0; i < 200 && firmware_pace.next_start < 2040; ++i) {
        paced_pass(virtual_clock, counted_sleep);
        ++passes;
        const std::vector<std::uint16_t> now = frame_now();
        if (now != seen) ++drawn;
        seen = now;
    }
    EXPECT_EQ(passes, 51u);  // the grid kept: no pass late on it started a new one
    EXPECT_GT(drawn, 5u);
    // Ten passes to see it is quiet, then a wake for each pass that draws (and a sleep cut
    // short by the one-second limit at most).
    EXPECT_LE(quiet_drive.sleeps, static_cast<int>(10 + drawn + 1));
    EXPECT_LT(quiet_drive.sleeps, 30);

    firmware_reset();
    host_screen_reset();
    host_clock_use_virtual(0);
    firmware_startup();
    for (std::uint64_t i = 0; i < passes; ++i) core_run_pass();
    EXPECT_TRUE(frame_now() == seen);
}

// A key in the middle of a quiet sleep: the passes due before it run first, without it, and
// the pass after them takes it at once, at the key's time, not at the sleep's end.
TEST_F(FirmwareThread, AKeyDuringAQuietSleepIsTakenAtOnceAfterThePassesDueBeforeIt) {
    host_clock_use_virtual(0);
    firmware_startup();
    host_clock_use_virtual(0);
    quiet_drive = QuietDrive{};
    // Quiet from pass ten; the key comes 130 ms into a sleep after it.
    while (host_clock_virtual_ms() < 600) paced_pass(virtual_clock, counted_sleep);
    const int sleeps_before = quiet_drive.sleeps;
    quiet_drive.key_at = host_clock_virtual_ms() + 130;
    const std::int64_t grid = firmware_pace.next_start;
    std::uint64_t taken_at_grid = 0;
    for (int i = 0; i < 20 && taken_at_grid == 0; ++i) {
        const std::int64_t pass_grid = firmware_thread_catching_up() ? firmware_pace.next_start : 0;
        const std::uint64_t taken = core_keys_taken();
        paced_pass(virtual_clock, counted_sleep);
        if (core_keys_taken() != taken) {
            taken_at_grid = static_cast<std::uint64_t>(pass_grid == 0 ? virtual_clock() : pass_grid);
            EXPECT_EQ(host_clock_virtual_ms(), quiet_drive.key_at);  // taken at once
        }
    }
    ASSERT_TRUE(quiet_drive.key_given);
    EXPECT_EQ(quiet_drive.sleeps, sleeps_before + 1);  // the one sleep the key cut short
    // The first pass on the grid at or after the key's time takes it.
    ASSERT_NE(taken_at_grid, 0u);
    EXPECT_GE(taken_at_grid, quiet_drive.key_at);
    EXPECT_LT(taken_at_grid, quiet_drive.key_at + DEFAULT_PASS_MS);
    EXPECT_GT(taken_at_grid, static_cast<std::uint64_t>(grid));
}

}  // namespace

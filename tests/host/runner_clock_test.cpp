// The headless runner's virtual clock: sleeps take no time and the calendar follows them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/common/seam/host_clock.h"
#include "host/runner/headless.h"
#include "host/runner/headless_run.h"
#include "host/runner_support.h"
#include "platform/platform.h"

namespace {

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(VirtualClock, HoldPassesAdvanceTheCalendarByTenthsOfASecond) {
    // 1000 ms of start-up, then 100 ms for every pass that begins in HOLD: the pass that
    // pops P still runs in RUN, the pass that pops the second P still sleeps.
    const struct {
        const char* script;
        std::uint64_t ms;
    } cases[] = {
        {"", 1000},    {"25", 1000},   {"P", 1000},         {"P 1", 1100},
        {"P 9", 1900}, {"P 10", 2000}, {"P 25 P 10", 3600}, {"P 4 M 3 P 10", 1900},
    };
    constexpr std::int64_t t0 = 1'700'000'000;
    for (const auto& c : cases) {
        HostOptions options;
        std::string error;
        ASSERT_TRUE(parse_key_script(c.script, options.script, error)) << error;
        headless_run(options, t0);
        EXPECT_EQ(host_clock_virtual_ms(), c.ms) << c.script;
        EXPECT_EQ(host_time_seconds(), t0 + static_cast<std::int64_t>(c.ms / 1000)) << c.script;
    }
}

TEST(VirtualClock, FurtherPassesInHoldCountToo) {
    HostOptions options;
    options.script = {{KEY_P, 1}};
    options.passes = 95;
    headless_run(options, 42);
    EXPECT_EQ(host_clock_virtual_ms(), 1000u + 95 * 100);
    EXPECT_EQ(host_time_seconds(), 42 + 10);
}

TEST(VirtualClock, WithoutClockTheCalendarStartsAtTheRealTime) {
    std::vector<std::string> args = {"hr7413-sim", "--headless", "--keys", "P 20"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const std::int64_t before = now_seconds();
    testing::internal::CaptureStdout();
    const int status = headless_main(static_cast<int>(argv.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::int64_t after = now_seconds();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "Start ... \nend.\n");
    // 1000 ms of start-up and 20 HOLD passes: three virtual seconds past the start.
    EXPECT_GE(host_time_seconds(), before + 3);
    EXPECT_LE(host_time_seconds(), after + 3);
}

// In the free-running trigger mode the sweep starts at (T mod 10) x 10, so the frame shows
// which calendar second --clock gave.
TEST(VirtualClock, ClockOptionSetsTheSecondTheFreeRunningSweepShows) {
    auto frame = [](const char* clock) {
        const ScratchDir dir;
        // From Y.POS three items left to the trigger mode, three modes on to NONE.
        const SimResult r = run_sim({"--headless", "--keys", "LEFT LEFT LEFT PLUS PLUS PLUS 3",
                                     "--clock", clock, "--lcd-dump", dir.file("lcd.bin")});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_bytes(dir.file("lcd.bin")).value_or(std::vector<std::uint8_t>{});
    };
    const auto at_100 = frame("100");
    ASSERT_EQ(at_100.size(), 153600u);
    EXPECT_EQ(frame("110"), at_100);
    EXPECT_EQ(frame("1700000000"), at_100);
    EXPECT_NE(frame("101"), at_100);
    EXPECT_NE(frame("105"), at_100);
}

}  // namespace

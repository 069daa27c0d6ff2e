// The page's pacing on a simulated page clock: the start-up wait and HOLD sleeps held, the
// 40 ms period, a key's passes at once, fast-forward's budget and the held button's repeat.
#include "host/web/web_pace.h"

#include <gtest/gtest.h>

#include "app/core.h"
#include "app/settings.h"
#include "host/web/web_clock.h"
#include "host/web/web_screen.h"

namespace {

double fake_ms = 0;

// Each look at the clock costs a millisecond: passes "take" that long for the budget.
double ticking_clock() {
    return fake_ms += 1;
}

double still_clock() {
    return 0;
}

// Calls the page's frame callback at every millisecond of [from, to); the passes run.
std::uint32_t run_each_ms(std::int64_t from, std::int64_t to) {
    std::uint32_t passes = 0;
    for (std::int64_t t = from; t < to; ++t) passes += web_pace_run(t, still_clock, 10);
    return passes;
}

class WebPaceTest : public ::testing::Test {
   protected:
    void SetUp() override {
        web_pace.pass_ms = 40;
        web_pace.fast_forward = false;
        web_pace_power_on(PowerOnOptions{}, 0);
    }
};

TEST_F(WebPaceTest, TheStartUpScreenIsHeldForTheWaitWhileNoPassRuns) {
    EXPECT_TRUE(web_pace_showing_held(999));
    EXPECT_FALSE(web_pace_showing_held(1000));
    EXPECT_NE(web_clock_held_bitmap(), host_bitmap) << "the logo, not the cleared screen";
    EXPECT_EQ(run_each_ms(0, 1000), 0u);
    EXPECT_EQ(web_pace_run(1000, still_clock, 10), 1u);
}

TEST_F(WebPaceTest, PassesKeepTheirPeriodAndAKeyRunsItsPassesAtOnce) {
    EXPECT_EQ(run_each_ms(1000, 2000), 25u);  // 1000, 1040, ... 1960
    core_push_key(KEY_RIGHT);
    // The pass that takes the key and the one that draws its effect, without waiting.
    EXPECT_EQ(web_pace_run(2010, still_clock, 10), 2u);
    EXPECT_EQ(core_keys_taken(), 1u);
    // Then the grid again: the two early passes are made up by waiting.
    EXPECT_EQ(run_each_ms(2011, 2080), 0u);
    EXPECT_EQ(run_each_ms(2080, 3000), 23u);
}

TEST_F(WebPaceTest, AfterAGapOnePassRunsAndTheGridStartsAgain) {
    run_each_ms(1000, 1100);
    // A hidden tab gets no frame callbacks; back in view, the missed passes are not made up.
    EXPECT_EQ(web_pace_run(6000, still_clock, 10), 1u);
    EXPECT_EQ(run_each_ms(6001, 6040), 0u);
    EXPECT_EQ(web_pace_run(6040, still_clock, 10), 1u);
}

// The page sleeps through passes that change nothing and wakes for a later one: the passes
// due meanwhile run then, each at its own time, so the count and the grid are as if it had
// woken for every one.
TEST_F(WebPaceTest, PassesWokenForLateRunAtTheirOwnTimesOnTheGrid) {
    EXPECT_EQ(run_each_ms(1000, 1001), 1u);
    EXPECT_EQ(web_pace_run(1360, still_clock, 10), 9u);  // 1040, 1080, ... 1360
    EXPECT_EQ(web_pace.last_start, 1360);
    EXPECT_EQ(run_each_ms(1361, 2000), 15u);  // 1400, ... 1960
    core_push_key(KEY_P);
    // At 2000 the pass that takes the key and the one after it, which sleeps to 2100.
    EXPECT_EQ(run_each_ms(2000, 2041), 2u);
    ASSERT_EQ(settings.hold, 1);
    // In HOLD each late pass starts where the sleep before it ended.
    EXPECT_EQ(web_pace_run(2640, still_clock, 10), 6u);  // 2100, 2200, ... 2600
    EXPECT_EQ(web_pace.last_period, 100);
    EXPECT_TRUE(web_pace_showing_held(2699));
    EXPECT_EQ(run_each_ms(2641, 2701), 1u);
}

TEST_F(WebPaceTest, HoldPassesAreHeldForTheirSleep) {
    run_each_ms(1000, 1001);
    core_push_key(KEY_P);
    run_each_ms(1001, 1002);
    ASSERT_EQ(settings.hold, 1);
    // The pass after the key's one sleeps first; each pass in HOLD sleeps 100 ms and shows
    // the screen it drew for that long.
    EXPECT_TRUE(web_pace_showing_held(1100));
    EXPECT_EQ(run_each_ms(1002, 2102), 10u);  // 1101, 1201, ... 2001
    EXPECT_TRUE(web_pace_showing_held(web_pace.held_until - 1));
    EXPECT_TRUE(web_screen_update(true));
    EXPECT_FALSE(web_screen_update(true)) << "converted again with nothing new";
}

// The held copy takes only the rows that changed, and the picture converts only those: both
// must still end as whole copies would. Through two seconds of HOLD (its blink) and a key
// that redraws the menu, after every pass.
TEST_F(WebPaceTest, TheHeldCopyAndThePictureFollowTheScreenRowByRow) {
    run_each_ms(1000, 1001);
    core_push_key(KEY_P);
    const std::uint64_t serial_before = web_clock_held_serial();
    std::uint32_t passes = 0;
    for (std::int64_t t = 1001; t < 3400; ++t) {
        if (t == 2500) core_push_key(KEY_RIGHT);
        const std::uint32_t ran = web_pace_run(t, still_clock, 10);
        if (ran == 0) continue;
        passes += ran;
        web_screen_update(true);
        const HostBitmap& held = web_clock_held_bitmap();
        for (int y = 0; y < LCD_HEIGHT; ++y) {
            for (int x = 0; x < LCD_WIDTH; ++x) {
                const std::uint8_t* in = &held[(LCD_HEIGHT - 1 - y) * HOST_ROW_BYTES + x * 3];
                const std::uint8_t* out = &web_rgba[(y * LCD_WIDTH + x) * 4];
                ASSERT_TRUE(out[0] == in[2] && out[1] == in[1] && out[2] == in[0] && out[3] == 0xFF)
                    << "pixel " << x << ", " << y << " after " << passes << " passes";
            }
        }
    }
    ASSERT_EQ(settings.hold, 1);
    EXPECT_GT(passes, 20u);
    // Only the passes that changed the screen made a new copy: the blink's and the key's.
    EXPECT_LT(web_clock_held_serial() - serial_before, passes / 2);
    EXPECT_GT(web_clock_held_serial() - serial_before, 2u);
}

TEST_F(WebPaceTest, FastForwardFillsItsBudgetAndEndsWithIt) {
    run_each_ms(1000, 1001);
    web_pace.fast_forward = true;
    fake_ms = 0;
    EXPECT_EQ(web_pace_run(1001, ticking_clock, 10), 10u);  // one a millisecond
    web_pace.fast_forward = false;
    EXPECT_EQ(web_pace_run(1002, still_clock, 10), 1u) << "a new grid from the last pass";
    EXPECT_EQ(run_each_ms(1003, 1042), 0u);
}

TEST_F(WebPaceTest, AHeldButtonRepeatsAfter250MsThenEvery67Ms) {
    run_each_ms(1000, 1001);
    repeat_press(web_pace.repeat, KEY_PLUS, 1001, core_push_key);
    run_each_ms(1001, 2001);
    EXPECT_EQ(core_keys_taken(), 13u);  // 1001, 1251, 1318, ... 1988
    repeat_stop(web_pace.repeat);
    run_each_ms(2001, 3001);
    EXPECT_EQ(core_keys_taken(), 13u);
}

}  // namespace

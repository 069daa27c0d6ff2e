/*
 * Drives the button repeat with times made up by the test, so no test waits for real time. A press
 * pushes its key at once, again 250 ms later and then every 67 ms until a stop. The run helper
 * plays a list of presses and stops against a simulated clock and returns the pushes, which the
 * tests compare with those computed by grid. The pushes and the clock are shared by the whole
 * file, so each test that records has to clear them first, as run does.
 */
#include "host/common/workbench/repeat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Push {
    KeyCode key;
    std::int64_t at_ms;
    bool operator==(const Push&) const = default;
};

std::vector<Push> pushes;
std::int64_t clock_ms = 0;

// The callback receives only the key, so the time comes from clock_ms, which must be set before
// any call that may push.
void record(KeyCode key) {
    pushes.push_back({key, clock_ms});
}

enum Action { PRESS, STOP };

struct Step {
    std::int64_t at_ms;
    Action action;
    KeyCode key = KEY_NONE;
};

// Drives the state machine through steps, polling every poll_ms until end_ms, as the event
// loop does between events.
std::vector<Push> run(const std::vector<Step>& steps, std::int64_t end_ms, std::int64_t poll_ms) {
    pushes.clear();
    ButtonRepeat repeat;
    std::size_t next = 0;
    // Steps must be sorted by time and not start before 0: one that is passed over is never taken
    // and holds up all after it. Steps go before the poll of the same millisecond, so a stop beats
    // a repeat due at that moment.
    for (clock_ms = 0; clock_ms <= end_ms; clock_ms += 1) {
        while (next < steps.size() && steps[next].at_ms == clock_ms) {
            if (steps[next].action == PRESS) {
                repeat_press(repeat, steps[next].key, clock_ms, record);
            } else {
                repeat_stop(repeat);
            }
            ++next;
        }
        if (clock_ms % poll_ms == 0) repeat_poll(repeat, clock_ms, record);
    }
    return pushes;
}

// Counts until as inside the range: grid(KEY_LEFT, 0, 400) gives 0, 250, 317 and 384.
std::vector<Push> grid(KeyCode key, std::int64_t pressed_at, std::int64_t until) {
    std::vector<Push> out{{key, pressed_at}};
    for (std::int64_t t = pressed_at + 250; t <= until; t += 67) out.push_back({key, t});
    return out;
}

TEST(ButtonRepeat, ClickReleasedBeforeTheDelayPushesOnce) {
    EXPECT_EQ(run({{0, PRESS, KEY_M}, {249, STOP}}, 2000, 1), (std::vector<Push>{{KEY_M, 0}}));
}

TEST(ButtonRepeat, OneSecondHoldPushesAtZero250AndThenEvery67) {
    const std::vector<Push> got = run({{0, PRESS, KEY_PLUS}, {1000, STOP}}, 2000, 1);
    EXPECT_EQ(got, grid(KEY_PLUS, 0, 1000));
    EXPECT_EQ(got.size(), 13u);  // 0, 250, 317, ..., 987
}

TEST(ButtonRepeat, CoarseWakeUpsKeepTheCountOfAOneSecondHold) {
    // Woken only every 10 ms, each tick comes up to 9 ms late but the grid does not drift.
    const std::vector<Push> got = run({{0, PRESS, KEY_PLUS}, {1000, STOP}}, 2000, 10);
    ASSERT_EQ(got.size(), 13u);
    for (std::size_t i = 1; i < got.size(); ++i) {
        // Due times count from the press, not from the last push. The last one, i = 12, is due at
        // 250 + 67 * 11 = 987 and comes with the poll at 990, still before the stop at 1000.
        const std::int64_t due = 250 + 67 * static_cast<std::int64_t>(i - 1);
        EXPECT_GE(got[i].at_ms, due);
        EXPECT_LT(got[i].at_ms, due + 10);
    }
}

TEST(ButtonRepeat, StopDuringRepeatEndsIt) {
    // Release, loss of focus and a keyboard key all reach the machine as a stop.
    EXPECT_EQ(run({{0, PRESS, KEY_LEFT}, {400, STOP}}, 3000, 1), grid(KEY_LEFT, 0, 400));
    EXPECT_EQ(run({{0, PRESS, KEY_LEFT}, {100, STOP}}, 3000, 1),
              (std::vector<Push>{{KEY_LEFT, 0}}));
}

TEST(ButtonRepeat, SecondPressRestartsTheDelayWithItsOwnKey) {
    // The first key pushes at 0 and 250; its next repeat, due at 317, must not come after the
    // press at 300.
    std::vector<Push> expected = grid(KEY_RIGHT, 0, 299);
    const std::vector<Push> second = grid(KEY_MINUS, 300, 700);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(run({{0, PRESS, KEY_RIGHT}, {300, PRESS, KEY_MINUS}, {700, STOP}}, 2000, 1),
              expected);
    // A fast second click on the same button is a press like the first.
    EXPECT_EQ(run({{0, PRESS, KEY_P}, {60, STOP}, {120, PRESS, KEY_P}, {180, STOP}}, 1000, 1),
              (std::vector<Push>{{KEY_P, 0}, {KEY_P, 120}}));
}

TEST(ButtonRepeat, AStalledLoopGetsOneRepeatNotABurst) {
    pushes.clear();
    ButtonRepeat repeat;
    clock_ms = 0;
    repeat_press(repeat, KEY_M, 0, record);
    clock_ms = 1000;
    repeat_poll(repeat, 1000, record);
    repeat_poll(repeat, 1000, record);
    EXPECT_EQ(pushes, (std::vector<Push>{{KEY_M, 0}, {KEY_M, 1000}}));
    // After a long stall the next repeat is due 67 ms after the late one, at 1067, and not at 1054
    // as on the old grid.
    EXPECT_EQ(repeat_wait_ms(repeat, 1000), 67);
}

TEST(ButtonRepeat, WaitTellsTheEventLoopHowLongItMaySleep) {
    ButtonRepeat repeat;
    EXPECT_EQ(repeat_wait_ms(repeat, 0), -1);
    repeat_press(repeat, KEY_M, 1000, [](KeyCode) {});
    EXPECT_EQ(repeat_wait_ms(repeat, 1000), 250);
    EXPECT_EQ(repeat_wait_ms(repeat, 1200), 50);
    EXPECT_EQ(repeat_wait_ms(repeat, 1300), 0);  // overdue
    // Asking for the wait at 1300 changed nothing, so this poll at 1250 still meets the first
    // repeat just as it falls due.
    repeat_poll(repeat, 1250, [](KeyCode) {});
    EXPECT_EQ(repeat.repeat_state, REPEAT_RUNNING);
    EXPECT_EQ(repeat_wait_ms(repeat, 1250), 67);
    repeat_stop(repeat);
    EXPECT_EQ(repeat.repeat_state, REPEAT_IDLE);
    EXPECT_EQ(repeat_wait_ms(repeat, 1250), -1);
}

}  // namespace

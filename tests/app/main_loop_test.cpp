#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "acquisition/samples.h"
#include "app/key_queue.h"
#include "app/settings.h"
#include "app_helpers.h"
#include "display/furniture.h"
#include "display/lcd.h"
#include "display/text.h"
#include "support/test_host.h"

namespace {

using app_test::clear_requests;
using app_test::shows_text;

class MainLoopTest : public ::testing::Test {
   protected:
    void SetUp() override { reset_all(); }
};

TEST_F(MainLoopTest, StartUpFillsTheSamplesAndPausesOneSecond) {
    firmware_startup();
    EXPECT_EQ(test_host.slept_ms, 1000u);
    EXPECT_EQ(sample_buffer.s[0], 740);
    EXPECT_EQ(sample_buffer.s[60], 3140);
    EXPECT_EQ(sample_buffer.s[4095], 1340);
    // The start-up text is gone: the screen holds exactly the graticule.
    static LcdFrame after_startup;
    after_startup = lcd_frame;
    lcd_frame = LcdFrame{};
    draw_grid();
    EXPECT_TRUE(after_startup.px == lcd_frame.px);
}

// A popup item is selected so that nothing resets blink_on and the item's own request is
// cleared by every refresh: what is left after a pass is the blink step's request.
TEST_F(MainLoopTest, BlinkPhaseRunsTenPassesPerPeriod) {
    struct Pass {
        std::uint8_t phase_seen;
        std::uint8_t blink_on;
        std::uint8_t requested;
    };
    constexpr std::array<Pass, 10> kPeriod = {{{0, 1, 0},
                                               {5, 1, 0},
                                               {10, 1, 0},
                                               {15, 1, 1},
                                               {20, 1, 0},
                                               {25, 0, 0},
                                               {30, 0, 0},
                                               {35, 0, 0},
                                               {40, 0, 0},
                                               {45, 0, 1}}};
    settings.menu_item = ITEM_T1;
    firmware_pass();  // the first pass draws the whole panel
    blink.blink_phase = 0;
    for (int period = 0; period < 2; ++period) {
        for (const Pass& p : kPeriod) {
            SCOPED_TRACE(testing::Message()
                         << "period " << period << " phase " << int{p.phase_seen});
            ASSERT_EQ(blink.blink_phase, p.phase_seen);
            clear_requests();
            firmware_pass();
            EXPECT_EQ(blink.blink_on, p.blink_on);
            EXPECT_EQ(requests.item_dirty[ITEM_T1], p.requested);
        }
    }
    EXPECT_EQ(blink.blink_phase, 0);
}

TEST_F(MainLoopTest, BlinkingItemAlternatesFiveHighlightedAndFivePlainPasses) {
    settings.menu_item = ITEM_VDIV;
    firmware_pass();
    blink.blink_phase = 0;
    std::array<int, 10> highlighted{};
    std::array<int, 10> plain{};
    for (int pass = 0; pass < 20; ++pass) {
        const std::uint8_t phase = blink.blink_phase;
        firmware_pass();
        if (shows_text(40, 224, 0x07FF, TEXT_INVERSE, "0.5V/Div")) ++highlighted[phase / 5];
        if (shows_text(40, 224, 0x07FF, TEXT_NORMAL, "0.5V/Div")) ++plain[phase / 5];
    }
    EXPECT_EQ(highlighted, (std::array<int, 10>{2, 2, 2, 2, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(plain, (std::array<int, 10>{0, 0, 0, 0, 0, 2, 2, 2, 2, 2}));
}

// In HOLD nothing but the panel changes the screen, so the passes the prediction skips
// leave every pixel alone and the pass it names changes some, through whole blink periods.
TEST_F(MainLoopTest, PassesToRedrawNameThePassThatNextChangesTheScreen) {
    firmware_startup();
    key_push(KEY_P);
    // Past what entering HOLD draws.
    for (int i = 0; i < 12; ++i) firmware_pass();
    ASSERT_EQ(settings.hold, 1);
    static LcdFrame before;
    for (int round = 0; round < 12; ++round) {
        const std::uint32_t passes = firmware_passes_to_redraw();
        ASSERT_GE(passes, 1u);
        ASSERT_LE(passes, 11u);
        before = lcd_frame;
        for (std::uint32_t i = 1; i < passes; ++i) firmware_pass();
        EXPECT_TRUE(before.px == lcd_frame.px) << "round " << round << ": a skipped pass drew";
        firmware_pass();
        EXPECT_FALSE(before.px == lcd_frame.px) << "round " << round << ": pass " << passes;
    }
    // A request waiting is drawn by the very next pass.
    clear_requests();
    requests.popup_clear[0] = 1;
    EXPECT_EQ(firmware_passes_to_redraw(), 1u);
}

TEST_F(MainLoopTest, KeyPTogglesRunAndHold) {
    // RUN to HOLD leaves the sequencer state as the pass's acquisition left it: NORM with
    // an unreachable level ends in ACQ_UNTRIGGERED.
    settings.trig_mode = MODE_NORM;
    settings.vt = 186;
    key_push(KEY_P);
    firmware_pass();
    EXPECT_EQ(settings.hold, 1);
    EXPECT_EQ(acq.acq_state, ACQ_UNTRIGGERED);
    EXPECT_EQ(requests.item_dirty[ITEM_RUN_HOLD], 1);
    EXPECT_EQ(blink.last_key, KEY_NONE);

    // HOLD to RUN asks for a new search. With the sweep drawn, a HOLD pass alone would end
    // in ACQ_SCALED.
    clear_requests();
    acq.sweep_done = 1;
    key_push(KEY_P);
    firmware_pass();
    EXPECT_EQ(settings.hold, 0);
    EXPECT_EQ(acq.acq_state, ACQ_IDLE);
    EXPECT_EQ(requests.item_dirty[ITEM_RUN_HOLD], 1);
}

TEST_F(MainLoopTest, HoldPacesEveryPass) {
    firmware_pass();
    EXPECT_EQ(test_host.slept_ms, 0u);
    settings.hold = 1;
    firmware_pass();
    firmware_pass();
    EXPECT_EQ(test_host.slept_ms, 200u);
}

TEST_F(MainLoopTest, KeyPAlsoReachesTheSelectedItem) {
    settings.menu_item = ITEM_INPUT_SCALE;
    settings.input_scale = 1;
    settings.vdiv = 4;
    key_push(KEY_P);
    firmware_pass();
    EXPECT_EQ(settings.hold, 1);
    EXPECT_EQ(settings.vdiv, 9);
    EXPECT_EQ(requests.popup_clear[ITEM_INPUT_SCALE - ITEM_TRIG_SENS], 1);
}

TEST_F(MainLoopTest, OneKeyIsHandledPerPass) {
    settings.menu_item = ITEM_TRIG_MODE;
    key_push(KEY_RIGHT);
    key_push(KEY_RIGHT);
    key_push(KEY_RIGHT);  // the queue holds two: this one is lost
    firmware_pass();
    EXPECT_EQ(settings.menu_item, ITEM_VDIV);
    firmware_pass();
    EXPECT_EQ(settings.menu_item, ITEM_TDIV);
    firmware_pass();
    EXPECT_EQ(settings.menu_item, ITEM_TDIV);
}

TEST_F(MainLoopTest, MainReturnsWhenTheHostAsksToStop) {
    test_host.stop = true;
    firmware_main();
    EXPECT_EQ(sample_buffer.s[30], 1940);
}

}  // namespace

#include "app/readouts.h"

#include <gtest/gtest.h>

#include <string>

#include "app/main_loop.h"
#include "app/panel.h"
#include "app/settings.h"
#include "support/test_host.h"

namespace {

class ReadoutsTest : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_all();
        firmware_startup();
        firmware_pass();
    }

    // Redraws the measurement field alone, as the blink request would.
    static void redraw_measurement() {
        requests.item_dirty[ITEM_MEAS] = 1;
        panel_refresh();
    }
};

TEST_F(ReadoutsTest, FirstPassRecordsTheDefaultReadouts) {
    EXPECT_STREQ(shown_texts.vt_number, "-600 ");
    EXPECT_STREQ(shown_texts.vt_unit, "mV");
    EXPECT_STREQ(shown_texts.v_number, " 3.18");
    EXPECT_STREQ(shown_texts.v_unit, "V ");
    EXPECT_STREQ(shown_texts.dt_number, " 3.30");
    EXPECT_STREQ(shown_texts.dt_unit, "mS");
    EXPECT_STREQ(shown_texts.meas_name, " FREQN ");
    EXPECT_STREQ(shown_texts.meas_number, "");
    EXPECT_STREQ(shown_texts.meas_unit, "");
    EXPECT_STREQ(shown_texts.vdiv, "0.5V/Div");
    EXPECT_STREQ(shown_texts.tdiv, "500uS/Div");
}

TEST_F(ReadoutsTest, ReadoutsFollowTheSettingsWhenRedrawn) {
    settings.vdiv = 11;
    settings.tdiv = 21;
    settings.t1 = 301;  // T2 - T1 negative
    requests.item_dirty[ITEM_VDIV] = 1;
    requests.item_dirty[ITEM_TDIV] = 1;
    panel_refresh();  // item 1 requests 18 and 19, item 2 requests 16, all in this pass
    EXPECT_STREQ(shown_texts.vdiv, "100V/Div");
    EXPECT_STREQ(shown_texts.tdiv, " 10S/Div ");
    EXPECT_STREQ(shown_texts.vt_number, "-120 ");  // -30 rows * 4 V
    EXPECT_STREQ(shown_texts.vt_unit, "V ");
    EXPECT_STREQ(shown_texts.v_number, " 636 ");
    EXPECT_STREQ(shown_texts.v_unit, "V ");
    EXPECT_EQ(shown_texts.dt_number[0], '-');
    EXPECT_STREQ(shown_texts.dt_unit, "S ");
}

// The field holds either the name or a value with its unit, and a HOLD redraw that draws
// nothing leaves the record as it leaves the screen.
TEST_F(ReadoutsTest, MeasurementFieldRecordsWhatWasDrawnLast) {
    settings.hold = 1;
    redraw_measurement();
    EXPECT_STREQ(shown_texts.meas_number, " 416 ");
    EXPECT_STREQ(shown_texts.meas_unit, "Hz");
    EXPECT_STREQ(shown_texts.meas_name, "");

    settings.meas_kind = 2;
    redraw_measurement();
    EXPECT_STREQ(shown_texts.meas_number, " 57.5");
    EXPECT_STREQ(shown_texts.meas_unit, "% ");

    settings.hold = 0;
    redraw_measurement();
    EXPECT_STREQ(shown_texts.meas_name, "  DUTY ");
    EXPECT_STREQ(shown_texts.meas_number, "");
    EXPECT_STREQ(shown_texts.meas_unit, "");

    settings.hold = 1;
    settings.vdiv = 0;  // every sample above the band: no crossings, nothing drawn
    redraw_measurement();
    EXPECT_STREQ(shown_texts.meas_name, "  DUTY ");
    EXPECT_STREQ(shown_texts.meas_number, "");
}

TEST_F(ReadoutsTest, FirmwareResetForgetsTheTexts) {
    firmware_reset();
    for (const char* field : {shown_texts.vt_number, shown_texts.v_unit, shown_texts.meas_name,
                              shown_texts.vdiv, shown_texts.tdiv}) {
        EXPECT_STREQ(field, "");
    }
}

TEST(ShownCopy, CutsALongTextToTheField) {
    char field[4] = {'x', 'x', 'x', 'x'};
    shown_copy(field, "abcdef");
    EXPECT_EQ(std::string(field), "abc");
    shown_copy(field, "");
    EXPECT_EQ(std::string(field), "");
}

}  // namespace

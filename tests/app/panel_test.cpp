/*
 * Checks what one panel_refresh call leaves behind: the pixels on the LCD, the formatted texts and
 * the request flags. Each test starts from reset_all, changes settings, blink phase or acquisition
 * state, raises the requests it is about and refreshes. It then reads the screen back by text, by
 * drawing or by layer. The request flags are input and result at once, since a refresh uses up
 * most of them, keeps some set and raises others for items it has yet to reach or for the next
 * call. Expected positions and values therefore rest on the defaults after reset_all unless a test
 * sets its own.
 */
#include "app/panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "acquisition/samples.h"
#include "app/settings.h"
#include "app_helpers.h"
#include "display/layers.h"
#include "display/lcd.h"
#include "display/markers.h"
#include "display/text.h"
#include "measure/format.h"
#include "support/test_host.h"

namespace {

using app_test::clear_requests;
using app_test::holds_layer;
using app_test::put_layer;
using app_test::shows_drawing;
using app_test::shows_text;
using app_test::vt_dots;

// Red sits in the low five bits of these 16-bit colours, so yellow is red plus green: 0x001F |
// 0x07E0 = 0x07FF.
constexpr std::uint16_t GREEN = 0x07E0;
constexpr std::uint16_t YELLOW = 0x07FF;
constexpr std::uint16_t WHITE = 0xFFFF;
constexpr std::uint16_t RED = 0x001F;

// The popup frame strings in the font's box pieces.
constexpr const char* kBoxTop = "\x22\x3B\x3B\x3B\x3B\x3B\x3B\x23";
// Each frame string is eight characters of 8 columns, so a box placed at column 240 covers
// 240..303. Its last column is also the first column of the label at 303.
constexpr const char* kBoxBottom = "\x24\x5C\x5C\x5C\x5C\x5C\x5C\x26";

// SetUp gives each test a fresh state, but tests that loop over cases share one SetUp and call
// reset_all themselves where a case must not inherit pixels or settings.
class PanelTest : public ::testing::Test {
   protected:
    void SetUp() override { reset_all(); }

    // One refresh with only the given items requested.
    static void refresh_only(std::initializer_list<int> items) {
        // After reset_all the whole panel is requested, as the first test shows. Without this
        // clear the other items would be drawn too, and the result could not be pinned on the
        // given ones.
        clear_requests();
        for (int item : items) requests.item_dirty[item] = 1;
        panel_refresh();
    }
};

// No request is raised here, because reset_all alone must leave the whole panel due for drawing.
TEST_F(PanelTest, FirstRefreshDrawsTheWholePanelWithTheDefaults) {
    panel_refresh();
    // Item 0 comes before any selection check, so it shows highlighted although item 3 is
    // selected; item 1, requested and not selected, turns the highlight off for the rest.
    EXPECT_TRUE(shows_text(3, 224, GREEN, TEXT_INVERSE, "AUTO"));
    EXPECT_TRUE(shows_text(40, 224, YELLOW, TEXT_NORMAL, "0.5V/Div"));
    EXPECT_TRUE(shows_text(109, 224, YELLOW, TEXT_NORMAL, "500uS/Div"));
    EXPECT_TRUE(shows_text(186, 224, LAYER_REF, TEXT_NORMAL, "Y.POS"));
    EXPECT_TRUE(shows_text(231, 224, WHITE, TEXT_NORMAL, " FREQN "));
    EXPECT_TRUE(shows_text(292, 224, GREEN, TEXT_NORMAL, "USB"));
    EXPECT_TRUE(shows_text(284, 2, GREEN, TEXT_NORMAL, "!RUN!"));

    // The bottom line, left to right.
    EXPECT_TRUE(shows_text(3, 2, YELLOW, TEXT_NORMAL, "Vt"));
    EXPECT_TRUE(shows_text(20, 2, YELLOW, TEXT_NORMAL, "="));
    // Vt is at row 80 and the Y.POS line at row 110, so the level is 30 rows below it. At 0.5 V
    // per 25 rows a row is 20 mV: -30 * 20 = -600 mV.
    EXPECT_TRUE(shows_text(28, 2, YELLOW, TEXT_NORMAL, "-600 "));
    EXPECT_TRUE(shows_text(68, 2, YELLOW, TEXT_NORMAL, "mV"));
    EXPECT_TRUE(shows_text(88, 2, WHITE, TEXT_NORMAL, "V1"));
    EXPECT_TRUE(shows_text(105, 2, WHITE, TEXT_NORMAL, "-"));
    EXPECT_TRUE(shows_text(114, 2, WHITE, TEXT_NORMAL, "V2"));
    EXPECT_TRUE(shows_text(131, 2, WHITE, TEXT_NORMAL, "="));
    // V1 at row 199 less V2 at row 40 is 159 rows, and 159 * 20 mV = 3180 mV, which is shown as
    // 3.18 V.
    EXPECT_TRUE(shows_text(139, 2, WHITE, TEXT_NORMAL, " 3.18"));
    EXPECT_TRUE(shows_text(179, 2, WHITE, TEXT_NORMAL, "V "));
    EXPECT_TRUE(shows_text(199, 2, YELLOW, TEXT_NORMAL, "[T="));
    // The time cursors are at columns 68 and 233, 165 apart. At 500 uS per 25 columns a column is
    // 20 uS, so the distance is 3300 uS, shown as 3.30 mS.
    EXPECT_TRUE(shows_text(224, 2, YELLOW, TEXT_NORMAL, " 3.30"));
    EXPECT_TRUE(shows_text(264, 2, YELLOW, TEXT_NORMAL, "mS"));

    // The right-hand labels; no popup, since item 3 is selected.
    EXPECT_TRUE(shows_text(303, 195, YELLOW, TEXT_NORMAL, "TR"));
    EXPECT_TRUE(shows_text(303, 175, YELLOW, TEXT_NORMAL, "^S"));
    EXPECT_TRUE(shows_text(303, 155, YELLOW, TEXT_NORMAL, "*1"));
    EXPECT_TRUE(shows_text(303, 135, YELLOW, TEXT_NORMAL, "FS"));
    EXPECT_TRUE(shows_text(303, 115, YELLOW, TEXT_NORMAL, "FL"));
    EXPECT_TRUE(shows_text(303, 95, YELLOW, TEXT_NORMAL, "Fo"));
    EXPECT_TRUE(shows_text(303, 75, YELLOW, TEXT_NORMAL, "T2"));
    EXPECT_TRUE(shows_text(303, 55, YELLOW, TEXT_NORMAL, "T1"));
    EXPECT_TRUE(shows_text(303, 35, YELLOW, TEXT_NORMAL, "T0"));
    // The Vt line and heads cross the popup area in odd columns and at 300..302.
    for (std::uint16_t y = 32; y < 212; ++y) {
        for (std::uint16_t x = 240; x < 300; x += 2) {
            ASSERT_FALSE(holds_layer(x, y, LAYER_TRIGGER)) << x << "," << y;
        }
    }

    // The last readout formatted is Vt.
    EXPECT_STREQ(num_text.text, "-600 ");
    EXPECT_EQ(num_text.unit_group, 1);

    // The item drawn highlighted stays requested; item 14, unselected, asks for its popup
    // slot to be cleared once more.
    // Item 8 asks for item 1, which this pass has already passed.
    for (int i = 0; i < ITEM_COUNT; ++i) EXPECT_EQ(requests.item_dirty[i], i <= 1 ? 1 : 0) << i;
    // A popup slot is the item number less 6, so item 14 owns slot 8.
    for (int s = 0; s < POPUP_SLOTS; ++s) EXPECT_EQ(requests.popup_clear[s], s == 8 ? 1 : 0) << s;
    // Items of this pass did ask for the markers, but markers are drawn after the items in the
    // same refresh, which uses the flag up.
    EXPECT_EQ(requests.markers_dirty, 0);
    EXPECT_EQ(requests.xbar_dirty, 0);
    EXPECT_EQ(requests.trig_band_clear, 0);

    // Markers: Y.POS hidden, the other lines shown, every head drawn.
    EXPECT_EQ(vt_dots(110, LAYER_REF), 0);
    EXPECT_TRUE(holds_layer(2, 110, LAYER_REF));
    // 149 is the dot count of a complete marker line; the tests below read 149 as drawn and 0 as
    // absent.
    EXPECT_EQ(vt_dots(80), 149);
    EXPECT_TRUE(holds_layer(6, 199, LAYER_CURSOR));
    EXPECT_TRUE(holds_layer(6, 40, LAYER_CURSOR));
    EXPECT_TRUE(holds_layer(68, 22, LAYER_CURSOR));
    EXPECT_TRUE(holds_layer(233, 22, LAYER_CURSOR));
}

// One row of the highlight table. The initializer lists do not own their numbers: the arrays
// behind them live as long as the table, so a copy of a row must not outlive it.
struct BlinkCase {
    const char* name;
    std::uint16_t selected;
    // The cases with phases 0 to 20 can highlight; 25 is in the plain half.
    std::uint8_t phase;
    std::initializer_list<int> dirty;
    // Items and whether each was drawn highlighted (its request stays set exactly then).
    std::initializer_list<std::pair<int, int>> highlighted;
};

// The highlight is one mode carried through the items in ascending order. It starts from the blink
// phase, and a requested item that checks the selection and is not selected switches it off for
// itself and the items after it. With V/div selected, items 0, 1, 2 all stay highlighted; with
// Y.POS selected, item 1 switches it off, so even the selected item 3 comes out plain. Items 0 and
// 2 make no check and take the mode as it stands.
const BlinkCase kBlink[] = {
    {"first pass", ITEM_YPOS, 0, {0, 1, 2, 3, 4}, {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
    {"selected V/div keeps the highlight", ITEM_VDIV, 0, {0, 1, 2}, {{0, 1}, {1, 1}, {2, 1}}},
    {"plain half of the period", ITEM_VDIV, 25, {1}, {{1, 0}}},
    {"last highlighted phase", ITEM_VDIV, 20, {1}, {{1, 1}}},
    {"T/div checks no selection", ITEM_VT, 0, {2}, {{2, 1}}},
    {"Y.POS alone blinks", ITEM_YPOS, 5, {3}, {{3, 1}}},
    {"battery after Y.POS", ITEM_YPOS, 0, {3, 5}, {{3, 1}, {5, 0}}},
    {"unselected V2 resets Vt", ITEM_VT, 0, {17, 19}, {{17, 0}, {19, 0}}},
    {"RUN/HOLD resets V2", ITEM_V2, 0, {15, 17}, {{15, 0}, {17, 0}}},
    {"Vt alone", ITEM_VT, 10, {19}, {{19, 1}}},
    {"measurement name", ITEM_MEAS, 0, {4}, {{4, 1}}},
    {"popup items are done once drawn", ITEM_TRIG_SLOPE, 0, {7}, {{7, 0}}},
};

TEST_F(PanelTest, HighlightFollowsBlinkPhaseAndSelectionChecks) {
    for (const BlinkCase& c : kBlink) {
        reset_all();
        SCOPED_TRACE(c.name);
        settings.menu_item = c.selected;
        blink.blink_phase = c.phase;
        clear_requests();
        for (int item : c.dirty) requests.item_dirty[item] = 1;
        panel_refresh();
        // The flag stands in for the pixels: a highlighted item keeps its request, so the next
        // refresh draws it again and can show it plain once the phase has turned.
        for (const auto& [item, on] : c.highlighted) {
            EXPECT_EQ(requests.item_dirty[item], on) << "item " << item;
        }
    }
}

// The request bytes above mirror the mode used; this checks the pixels of one case each way.
TEST_F(PanelTest, HighlightedItemIsDrawnInverse) {
    settings.menu_item = ITEM_VDIV;
    refresh_only({ITEM_VDIV});
    EXPECT_TRUE(shows_text(40, 224, YELLOW, TEXT_INVERSE, "0.5V/Div"));
    blink.blink_phase = 25;
    refresh_only({ITEM_VDIV});
    EXPECT_TRUE(shows_text(40, 224, YELLOW, TEXT_NORMAL, "0.5V/Div"));

    settings.menu_item = ITEM_V1;
    blink.blink_phase = 0;
    refresh_only({ITEM_V1});
    // Only the name blinks. The minus sign and the difference value are drawn by the same item but
    // stay plain.
    EXPECT_TRUE(shows_text(88, 2, WHITE, TEXT_INVERSE, "V1"));
    EXPECT_TRUE(shows_text(105, 2, WHITE, TEXT_NORMAL, "-"));
    EXPECT_TRUE(shows_text(139, 2, WHITE, TEXT_NORMAL, " 3.18"));
}

TEST_F(PanelTest, StatusTextsFollowTheSettings) {
    settings.menu_item = ITEM_VT;
    // Phase 30 is in the plain half, so items 0 and 2, which check no selection, also come out in
    // normal mode.
    blink.blink_phase = 30;
    settings.trig_mode = MODE_SCAN;
    settings.vdiv = 11;
    settings.tdiv = 21;
    settings.meas_kind = 3;
    refresh_only({ITEM_TRIG_MODE, ITEM_VDIV, ITEM_TDIV, ITEM_MEAS});
    EXPECT_TRUE(shows_text(3, 224, GREEN, TEXT_NORMAL, "SCAN"));
    EXPECT_TRUE(shows_text(40, 224, YELLOW, TEXT_NORMAL, "100V/Div"));
    // The text is padded to nine characters, the length of "500uS/Div", so a shorter time base
    // covers all of a longer one.
    EXPECT_TRUE(shows_text(109, 224, YELLOW, TEXT_NORMAL, " 10S/Div "));
    EXPECT_TRUE(shows_text(231, 224, WHITE, TEXT_NORMAL, "AC.Vp-p"));

    // In HOLD the field shows the measured value: peak-to-peak of the test signal.
    fill_test_signal();
    // The range goes back from 100V/Div to 0.5V/Div, since the measured voltage expected below
    // depends on it.
    settings.vdiv = 4;
    settings.hold = 1;
    refresh_only({ITEM_MEAS, ITEM_RUN_HOLD});
    EXPECT_TRUE(shows_text(231, 224, WHITE, TEXT_NORMAL, " 2.96"));
    EXPECT_TRUE(shows_text(271, 224, WHITE, TEXT_NORMAL, "V "));
    EXPECT_TRUE(shows_text(284, 2, RED, TEXT_NORMAL, "HOLD"));
}

// What each item asks for beyond itself. Markers and readouts requested by an item are
// drawn later in the same refresh, so the test looks at their pixels.
TEST_F(PanelTest, ItemsRequestMarkersAndReadouts) {
    // The two lists together name the items 0 to 19 once each; a new item has to be put in one of
    // them.
    const int marker_items[] = {1, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19};
    const int quiet_items[] = {0, 2, 3, 4, 5, 6, 15, 16};
    for (int item : marker_items) {
        reset_all();
        // Selecting Y.POS hides only the line of its own marker in this phase, so the Vt line at
        // row 80 can serve as the probe for a marker redraw.
        settings.menu_item = ITEM_YPOS;
        refresh_only({item});
        EXPECT_EQ(vt_dots(80), 149) << "item " << item;
    }
    for (int item : quiet_items) {
        // Without this reset the Vt line drawn by the loop above would still be at row 80, and the
        // count of 0 would fail.
        reset_all();
        settings.menu_item = ITEM_YPOS;
        refresh_only({item});
        EXPECT_EQ(vt_dots(80), 0) << "item " << item;
    }

    reset_all();
    refresh_only({ITEM_VDIV});
    EXPECT_TRUE(shows_text(3, 2, YELLOW, TEXT_NORMAL, "Vt"));
    EXPECT_TRUE(shows_text(88, 2, WHITE, TEXT_NORMAL, "V1"));
    // A new voltage range changes the Vt and difference values. The difference is drawn by item
    // V1, so the name V2 has no need to be redrawn.
    EXPECT_FALSE(shows_text(114, 2, WHITE, TEXT_NORMAL, "V2"));

    reset_all();
    refresh_only({ITEM_TDIV});
    EXPECT_TRUE(shows_text(199, 2, YELLOW, TEXT_NORMAL, "[T="));

    // Item 8 comes after item 1, so its request waits for the next refresh.
    reset_all();
    refresh_only({ITEM_INPUT_SCALE});
    EXPECT_EQ(requests.item_dirty[ITEM_VDIV], 1);
}

TEST_F(PanelTest, SelectedRightHandItemShowsItsPopup) {
    struct Case {
        int item;
        std::uint16_t y;
        const char* middle;
    };
    // The rows step down by 20 per item from 195: item 14 is at 195 - 20 * 8 = 35. ITEM_FOUT, at
    // row 95, is left out because its middle line is drawn in three pieces; it is checked further
    // down.
    const Case cases[] = {
        {ITEM_TRIG_SENS, 195, ",TRIG.S]"},   {ITEM_TRIG_SLOPE, 175, ",SLOPE^]"},
        {ITEM_INPUT_SCALE, 155, ",INP*1 ]"}, {ITEM_FILE_SAVE, 135, ",F.SAVE]"},
        {ITEM_FILE_LOAD, 115, ",F.LOAD]"},   {ITEM_T2, 75, ",TIME 2]"},
        {ITEM_T1, 55, ",TIME 1]"},           {ITEM_XPOS, 35, ",X.POS ]"},
    };
    for (const Case& c : cases) {
        reset_all();
        SCOPED_TRACE(c.middle);
        settings.menu_item = static_cast<std::uint16_t>(c.item);
        settings.trig_sens = 0;  // no band
        // Markers below the lowest box, so that only the box is in the popup area.
        settings.y_pos = 22;
        // The lowest box, at y 35, starts at row 32, so marker rows 22, 25, 28 and 29 all stay
        // clear of it.
        settings.vt = 25;
        settings.v1 = 28;
        settings.v2 = 29;
        refresh_only({c.item});
        // The box fills its slot, rows y - 3 .. y + 16; the label starts at column 303.
        EXPECT_TRUE(shows_drawing(
            {{240, static_cast<std::uint16_t>(c.y + 12), LAYER_TRIGGER, TEXT_OR, kBoxTop},
             {240, c.y, LAYER_TRIGGER, TEXT_OR, c.middle},
             {240, static_cast<std::uint16_t>(c.y - 12), LAYER_TRIGGER, TEXT_OR, kBoxBottom}},
            240, 302, c.y - 3, c.y + 16));
        // The next refresh with the slot requested takes the box away again.
        requests.popup_clear[c.item - ITEM_TRIG_SENS] = 1;
        // The item's own request was used up by the refresh before, so nothing draws the box again
        // after its slot is cleared.
        panel_refresh();
        for (std::uint16_t y = static_cast<std::uint16_t>(c.y - 3); y <= c.y + 16; ++y) {
            for (std::uint16_t x = 240; x < 304; ++x) {
                ASSERT_FALSE(holds_layer(x, y, LAYER_TRIGGER)) << x << "," << y;
            }
        }
    }

    // The other texts of the popups that change with the settings.
    settings.trig_slope = 1;
    // No reset_all follows the loop, so the low marker rows of the last case still hold and keep
    // the markers out of the three boxes checked here.
    settings.input_scale = 1;
    settings.fout_index = 14;
    // Each box has its own slot and no slot is asked to be cleared in between, so all three are on
    // the screen together when they are checked.
    for (int item : {ITEM_TRIG_SLOPE, ITEM_INPUT_SCALE, ITEM_FOUT}) {
        settings.menu_item = static_cast<std::uint16_t>(item);
        refresh_only({item});
    }
    EXPECT_TRUE(shows_drawing({{240, 187, LAYER_TRIGGER, TEXT_OR, kBoxTop},
                               {240, 175, LAYER_TRIGGER, TEXT_OR, ",SLOPE_]"},
                               {240, 163, LAYER_TRIGGER, TEXT_OR, kBoxBottom}},
                              240, 302, 172, 191));
    EXPECT_TRUE(shows_drawing({{240, 167, LAYER_TRIGGER, TEXT_OR, kBoxTop},
                               {240, 155, LAYER_TRIGGER, TEXT_OR, ",INP*.1]"},
                               {240, 143, LAYER_TRIGGER, TEXT_OR, kBoxBottom}},
                              240, 302, 152, 171));
    // The six characters from column 248 end at 295, and the closing piece follows at 248 + 6 * 8
    // = 296.
    EXPECT_TRUE(shows_drawing({{240, 107, LAYER_TRIGGER, TEXT_OR, kBoxTop},
                               {240, 95, LAYER_TRIGGER, TEXT_OR, ","},
                               {248, 95, LAYER_TRIGGER, TEXT_OR, " 20 Hz"},
                               {296, 95, LAYER_TRIGGER, TEXT_OR, "]"},
                               {240, 83, LAYER_TRIGGER, TEXT_OR, kBoxBottom}},
                              240, 302, 92, 111));
    // The labels, drawn unselected: a popup's pointer reaches into the label's columns.
    settings.menu_item = ITEM_YPOS;
    refresh_only({ITEM_TRIG_SLOPE, ITEM_INPUT_SCALE});
    EXPECT_TRUE(shows_text(303, 175, YELLOW, TEXT_NORMAL, "_S"));
    EXPECT_TRUE(shows_text(303, 155, YELLOW, TEXT_NORMAL, ".1"));
}

TEST_F(PanelTest, FileLineShowsTheThreeDigitNumber) {
    EXPECT_STREQ(file_no_text, "000");
    struct Case {
        int item;
        std::uint16_t number;
        const char* title;
        const char* digits;
    };
    const Case cases[] = {{ITEM_FILE_SAVE, 7, "!Save File", "007"},
                          {ITEM_FILE_SAVE, 140, "!Save File", "140"},
                          {ITEM_FILE_LOAD, 255, "!Load File", "255"},
                          {ITEM_FILE_LOAD, 1, "!Load File", "001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        settings.menu_item = static_cast<std::uint16_t>(c.item);
        // The number of the other file item is held at 1, so a mix-up of save and load shows: load
        // 255 would come out as "001".
        settings.save_no = c.item == ITEM_FILE_SAVE ? c.number : 1;
        settings.load_no = c.item == ITEM_FILE_LOAD ? c.number : 1;
        refresh_only({c.item});
        EXPECT_STREQ(file_no_text, c.digits);
        EXPECT_TRUE(shows_text(89, 2, WHITE, TEXT_NORMAL, c.title));
        EXPECT_TRUE(shows_text(165, 2, WHITE, TEXT_NORMAL, c.digits));
        // Three digits of 8 columns fill 165..188, so the blank follows directly at 189.
        EXPECT_TRUE(shows_text(189, 2, WHITE, TEXT_NORMAL, " "));
    }
    // An unselected file item draws only its label.
    reset_all();
    refresh_only({ITEM_FILE_SAVE});
    EXPECT_FALSE(shows_text(89, 2, WHITE, TEXT_NORMAL, "!Save File"));
    panel_reset();
    EXPECT_STREQ(file_no_text, "000");
}

TEST_F(PanelTest, ReadoutsScaleByRangeAndTimeBase) {
    struct Case {
        const char* name;
        int item;
        // In each row the readout is b less a: t2 - t1, v1 - v2 or vt - y_pos. The negative cases
        // simply have the larger value in a.
        std::uint16_t Settings::*a;
        std::uint16_t a_value;
        std::uint16_t Settings::*b;
        std::uint16_t b_value;
        std::uint16_t Settings::*scale;
        std::uint16_t scale_value;
        const char* text;
        const char* unit;
    };
    // A division is 25 rows or columns. Widest delta T: 299 columns at 0.4 S each is 119.6,
    // rounded to 120. Widest V: 199 rows at 4 V is 796. Vt above ground: 199 rows at 0.8 mV is
    // 159.2, shown as 159. A zero difference stays in the smallest unit, nS or uV.
    const Case cases[] = {
        // 165 columns at 0.5 S/Div is 3.3e9 ns, past 32 bits.
        {"delta T wide", ITEM_DELTA_T, &Settings::t1, 68, &Settings::t2, 233, &Settings::tdiv, 17,
         " 3.30", "S "},
        {"delta T widest", ITEM_DELTA_T, &Settings::t1, 2, &Settings::t2, 301, &Settings::tdiv, 21,
         " 120", "S "},
        {"delta T negative", ITEM_DELTA_T, &Settings::t1, 233, &Settings::t2, 68, &Settings::tdiv,
         8, "-3.30", "mS"},
        {"delta T zero", ITEM_DELTA_T, &Settings::t1, 150, &Settings::t2, 150, &Settings::tdiv, 8,
         " 0.00", "nS"},
        {"delta T fast", ITEM_DELTA_T, &Settings::t1, 68, &Settings::t2, 233, &Settings::tdiv, 0,
         " 6.60", "uS"},
        {"V widest", ITEM_V1, &Settings::v2, 20, &Settings::v1, 219, &Settings::vdiv, 11, " 796 ",
         "V "},
        {"V negative", ITEM_V1, &Settings::v2, 199, &Settings::v1, 40, &Settings::vdiv, 0, "-127 ",
         "mV"},
        {"Vt above ground", ITEM_VT, &Settings::y_pos, 20, &Settings::vt, 219, &Settings::vdiv, 0,
         " 159 ", "mV"},
        {"Vt at ground", ITEM_VT, &Settings::y_pos, 80, &Settings::vt, 80, &Settings::vdiv, 4,
         " 0.00", "uV"},
    };
    for (const Case& c : cases) {
        reset_all();
        SCOPED_TRACE(c.name);
        settings.*c.a = c.a_value;
        settings.*c.b = c.b_value;
        settings.*c.scale = c.scale_value;
        blink.blink_phase = 30;
        refresh_only({c.item});
        // The formatted text has a fixed width of five, so shorter table texts are padded with
        // blanks. A table text longer than five would make the unsigned subtraction wrap round.
        EXPECT_STREQ(num_text.text,
                     (std::string(c.text) + std::string(5 - std::strlen(c.text), ' ')).c_str());
        switch (c.item) {
            case ITEM_DELTA_T:
                EXPECT_TRUE(shows_text(264, 2, YELLOW, TEXT_NORMAL, c.unit));
                break;
            case ITEM_V1:
                EXPECT_TRUE(shows_text(179, 2, WHITE, TEXT_NORMAL, c.unit));
                break;
            default:
                EXPECT_TRUE(shows_text(68, 2, YELLOW, TEXT_NORMAL, c.unit));
                break;
        }
    }
}

TEST_F(PanelTest, SensitivityBandRowsWhileItemSixIsSelected) {
    struct Case {
        std::uint16_t sens;
        std::initializer_list<int> offsets;
    };
    // The band takes the even offsets from 2 that are less than trig_sens, on both sides of Vt. So
    // 8 gives 2, 4, 6 and only 9 adds offset 8, while 0 to 2 give no row.
    const Case cases[] = {{0, {}}, {1, {}}, {2, {}}, {3, {2}}, {8, {2, 4, 6}}, {9, {2, 4, 6, 8}}};
    for (const Case& c : cases) {
        reset_all();
        SCOPED_TRACE(testing::Message() << "trig_sens " << c.sens);
        settings.menu_item = ITEM_TRIG_SENS;
        settings.trig_sens = c.sens;
        refresh_only({ITEM_TRIG_SENS});
        // The rows are placed around Vt, but drawing them must leave the setting itself as it was.
        EXPECT_EQ(settings.vt, 80);
        // Going on to 12 also proves that odd rows and rows beyond the widest band, at offset 8,
        // stay empty.
        for (int d = 1; d <= 12; ++d) {
            bool in_band = false;
            for (int o : c.offsets) in_band = in_band || o == d;
            EXPECT_EQ(vt_dots(static_cast<std::uint16_t>(80 + d)), in_band ? 149 : 0) << "+" << d;
            EXPECT_EQ(vt_dots(static_cast<std::uint16_t>(80 - d)), in_band ? 149 : 0) << "-" << d;
        }
        EXPECT_EQ(vt_dots(80), 0);  // the level line itself belongs to the markers
    }
}

TEST_F(PanelTest, BandRemovalUsesTheCurrentSensitivity) {
    settings.menu_item = ITEM_TRIG_SENS;
    settings.trig_sens = 9;
    refresh_only({ITEM_TRIG_SENS});
    ASSERT_EQ(vt_dots(88), 149);
    // A grid dot under a band row stays when the band goes.
    put_layer(5, 76, LAYER_GRID);

    // Another item is selected, so that the refresh only takes the band away and does not draw it
    // afresh.
    settings.menu_item = ITEM_MEAS;
    settings.trig_sens = 7;  // lowered without taking the outer rows away
    clear_requests();
    requests.trig_band_clear = 1;
    panel_refresh();
    EXPECT_EQ(requests.trig_band_clear, 0);
    for (int d : {2, 4, 6}) {
        EXPECT_EQ(vt_dots(static_cast<std::uint16_t>(80 + d)), 0) << "+" << d;
        EXPECT_EQ(vt_dots(static_cast<std::uint16_t>(80 - d)), 0) << "-" << d;
    }
    // With trig_sens now 7 the removal covers offsets 2, 4 and 6 only, so the rows at 80 + 8 and
    // 80 - 8 remain. Whoever lowers the sensitivity has to take the outer rows away separately.
    EXPECT_EQ(vt_dots(88), 149);
    EXPECT_EQ(vt_dots(72), 149);
    EXPECT_TRUE(holds_layer(5, 76, LAYER_GRID));
    EXPECT_EQ(settings.vt, 80);
}

// V1 and V2 share the cursor layer, so on one row the marker handled last decides. With V1 hidden
// and V2 shown, V1 is removed and V2 drawn again; the other way round, V2's removal also takes
// V1's line. Swapping the order would turn both results about.
TEST_F(PanelTest, MarkerRedrawProcessesV2AfterV1OnASharedRow) {
    settings.v1 = 120;
    settings.v2 = 120;
    // There is no reset between the two rounds: the second starts with the line of the first on
    // the screen and has to make it go.
    for (int v2_hidden : {0, 1}) {
        clear_requests();
        requests.v1_line_hidden = static_cast<std::uint8_t>(1 - v2_hidden);
        requests.v2_line_hidden = static_cast<std::uint8_t>(v2_hidden);
        requests.markers_dirty = 1;
        panel_refresh();
        EXPECT_EQ(holds_layer(11, 120, LAYER_CURSOR), v2_hidden == 0) << v2_hidden;
        EXPECT_TRUE(holds_layer(0, 120, LAYER_CURSOR));  // heads are always drawn
    }
}

// One bar position: first and last are both lit columns, so last is first + 20.
struct BarCase {
    std::uint8_t page;
    std::uint16_t trig_pos;
    std::uint16_t x_pos;
    int first;
    int last;
};

TEST_F(PanelTest, XPosBarCoversTwentyOneColumnsAtTheWindowPosition) {
    // The first column is 2 + (((page * 300 + trig_pos + x_pos) * 300) >> 12). For page 1, 258 and
    // 150 the sum is 708, and 212400 >> 12 = 51, so the bar covers 53..73. For page 11, 150 and
    // 150 the sum is 3600, which gives 263 and 265..285.
    const BarCase cases[] = {
        {0, 0, 0, 2, 22},         {0, 3796, 0, 280, 300}, {0, 258, 150, 31, 51},
        {1, 258, 150, 53, 73},  // AUTO after a drawn sweep: page has advanced to 1
        {11, 150, 150, 265, 285},
    };
    for (const BarCase& c : cases) {
        reset_all();
        SCOPED_TRACE(testing::Message() << "page " << int{c.page} << " trig_pos " << c.trig_pos
                                        << " x_pos " << c.x_pos);
        acq.page = c.page;
        acq.trig_pos = c.trig_pos;
        settings.x_pos = c.x_pos;
        // Only the bar may be requested: the marker heads at columns 68 and 233 put cursor pixels
        // on row 22, which the scan below would take for a part of the bar.
        clear_requests();
        requests.xbar_dirty = 1;
        panel_refresh();
        EXPECT_EQ(requests.xbar_dirty, 0);
        for (std::uint16_t x = 0; x < 320; ++x) {
            const bool bright = x >= c.first && x <= c.last;
            for (std::uint16_t y = 21; y <= 24; ++y) {
                ASSERT_EQ(holds_layer(x, y, LAYER_CURSOR), bright) << x << "," << y;
            }
            ASSERT_FALSE(holds_layer(x, 20, LAYER_CURSOR)) << x;
            ASSERT_FALSE(holds_layer(x, 25, LAYER_CURSOR)) << x;
        }
    }
}

TEST_F(PanelTest, MovingTheBarLeavesTheTrackUnderIt) {
    for (std::uint16_t x = 1; x <= 300; ++x) {
        put_layer(x, 22, LAYER_GRID);
        put_layer(x, 23, LAYER_GRID);
    }
    acq.trig_pos = 258;
    clear_requests();
    requests.xbar_dirty = 1;
    panel_refresh();
    ASSERT_TRUE(holds_layer(40, 22, LAYER_CURSOR));

    // The old bar holds column 40 and is 21 columns wide, so it ends by column 60. The new one
    // starts at 167, so each old column has to go dark.
    settings.x_pos = 2000;
    requests.xbar_dirty = 1;
    panel_refresh();
    for (std::uint16_t x = 1; x <= 300; ++x) {
        const bool bright = x >= 167 && x <= 187;  // (2258 * 300) >> 12 = 165
        for (std::uint16_t y = 21; y <= 24; ++y) {
            ASSERT_EQ(holds_layer(x, y, LAYER_CURSOR), bright) << x << "," << y;
        }
        // Layers share a pixel, so taking the cursor away must clear its layer alone and leave the
        // grid, in both the old and the new bar columns.
        ASSERT_TRUE(holds_layer(x, 22, LAYER_GRID)) << x;
        ASSERT_TRUE(holds_layer(x, 23, LAYER_GRID)) << x;
    }
}

// A dark column is taken away from row 21 up and stops at the first row without the cursor
// layer, so cursor pixels above a gap at row 21 stay.
TEST_F(PanelTest, BarTakeAwayStopsAtTheFirstRowWithoutTheCursor) {
    // Column 100 has its gap at row 21, so the walk ends at once and rows 22 and 23 stay. Column
    // 120 loses rows 21 and 22, then stops at the gap in row 23, and row 24 stays.
    put_layer(100, 22, LAYER_CURSOR);
    put_layer(100, 23, LAYER_CURSOR);
    put_layer(120, 21, LAYER_CURSOR);
    put_layer(120, 22, LAYER_CURSOR);
    put_layer(120, 24, LAYER_CURSOR);
    clear_requests();
    requests.xbar_dirty = 1;
    panel_refresh();
    EXPECT_TRUE(holds_layer(100, 22, LAYER_CURSOR));
    EXPECT_TRUE(holds_layer(100, 23, LAYER_CURSOR));
    EXPECT_FALSE(holds_layer(120, 21, LAYER_CURSOR));
    EXPECT_FALSE(holds_layer(120, 22, LAYER_CURSOR));
    EXPECT_TRUE(holds_layer(120, 24, LAYER_CURSOR));
}

TEST_F(PanelTest, PopupSlotsClearTheirTwentyRows) {
    for (int s = 0; s < POPUP_SLOTS; ++s) {
        reset_all();
        // Slot 0 covers rows 192..211 and slot 8 rows 32..51, the same rows y - 3 .. y + 16 that
        // the boxes fill.
        const int top = 211 - 20 * s;
        const int bottom = 192 - 20 * s;
        // One row beyond each end is filled as well, to show that clearing a slot does not reach
        // into its neighbours. Columns 240 and 303 are the outermost ones of a box.
        for (int y = bottom - 1; y <= top + 1; ++y) {
            put_layer(240, static_cast<std::uint16_t>(y), LAYER_TRIGGER);
            put_layer(303, static_cast<std::uint16_t>(y), LAYER_TRIGGER);
        }
        clear_requests();
        requests.popup_clear[s] = 1;
        panel_refresh();
        SCOPED_TRACE(testing::Message() << "slot " << s);
        EXPECT_EQ(requests.popup_clear[s], 0);
        for (int y = bottom - 1; y <= top + 1; ++y) {
            const bool kept = y < bottom || y > top;
            EXPECT_EQ(holds_layer(240, static_cast<std::uint16_t>(y), LAYER_TRIGGER), kept) << y;
            EXPECT_EQ(holds_layer(303, static_cast<std::uint16_t>(y), LAYER_TRIGGER), kept) << y;
        }
    }
}

}  // namespace

/*
 * Checks what a single key does to the selected menu item: where the selection goes, how a value
 * steps or stops at its limit, and which pixels go at once. Each test sets up the global settings,
 * acquisition state and screen, calls the key action directly and then reads the same globals
 * back. The key action erases old markers and mostly leaves the new drawing to flags in requests,
 * so many tests look at both the screen and the flags. No panel refresh runs here, which is why
 * some tests redraw markers themselves between two presses.
 */
#include "app/menu_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "acquisition/samples.h"
#include "acquisition/trace.h"
#include "app/settings.h"
#include "app_helpers.h"
#include "display/furniture.h"
#include "display/layers.h"
#include "display/lcd.h"
#include "display/markers.h"
#include "support/test_host.h"

namespace {

using app_test::clear_requests;
using app_test::holds_layer;
using app_test::put_layer;
using app_test::vt_dots;

// KEY_NONE is left out, since the tests that loop over this list are about real presses.
constexpr std::array<KeyCode, 6> kAllKeys = {KEY_P,     KEY_M,    KEY_PLUS,
                                             KEY_MINUS, KEY_LEFT, KEY_RIGHT};

// The helpers count pixels by layer rather than by exact colour, so a test can ask whether one
// layer's drawing is gone whatever else shares the pixel.
class MenuKeysTest : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_all();
        // This has to follow the reset, so that a request found set after a press comes from that
        // press and not from the starting state.
        clear_requests();
    }

    // Selects the item by plain assignment, so a test needs no walk along the ring to reach it and
    // leaving the previous item has no side effects. The key goes straight to the action, without
    // the queue or a main loop pass.
    static void press(std::uint16_t item, KeyCode key) {
        settings.menu_item = item;
        menu_key_action(key);
    }

    // Pixels of column x holding the layer, rows 0..239.
    static int column_pixels(std::uint16_t x, std::uint16_t layer) {
        int n = 0;
        for (std::uint16_t y = 0; y < LCD_HEIGHT; ++y) n += holds_layer(x, y, layer) ? 1 : 0;
        return n;
    }
    static int row_pixels(std::uint16_t y, std::uint16_t layer) {
        int n = 0;
        for (std::uint16_t x = 0; x < LCD_WIDTH; ++x) n += holds_layer(x, y, layer) ? 1 : 0;
        return n;
    }
    // Pixels of the reference waveform on the screen.
    static int ref_pixels() {
        // Counts whatever holds LAYER_REF in columns 2..301, and the Y.POS marker is drawn in that
        // layer too. The count therefore stands for the waveform only in tests that have not drawn
        // that marker.
        int n = 0;
        for (std::uint16_t x = 2; x < 302; ++x) n += column_pixels(x, LAYER_REF);
        return n;
    }
};

// One step of the selection ring. The table lists two moving keys for each item, and at a corner
// the way back may use another axis: item 4 goes to 6 with KEY_RIGHT, and 6 returns to 4 with
// KEY_PLUS.
struct NavCase {
    std::uint16_t from;
    KeyCode key;
    std::uint16_t to;
};

// Both directions of every ring step, including the corners where the ring turns.
constexpr NavCase kRing[] = {
    {0, KEY_LEFT, 19},  {0, KEY_RIGHT, 1},   {1, KEY_LEFT, 0},   {1, KEY_RIGHT, 2},
    {2, KEY_LEFT, 1},   {2, KEY_RIGHT, 3},   {3, KEY_LEFT, 2},   {3, KEY_RIGHT, 4},
    {4, KEY_LEFT, 3},   {4, KEY_RIGHT, 6},   {6, KEY_PLUS, 4},   {6, KEY_MINUS, 7},
    {7, KEY_PLUS, 6},   {7, KEY_MINUS, 8},   {8, KEY_PLUS, 7},   {8, KEY_MINUS, 9},
    {9, KEY_PLUS, 8},   {9, KEY_MINUS, 10},  {10, KEY_PLUS, 9},  {10, KEY_MINUS, 11},
    {11, KEY_PLUS, 10}, {11, KEY_MINUS, 12}, {12, KEY_PLUS, 11}, {12, KEY_MINUS, 13},
    {13, KEY_PLUS, 12}, {13, KEY_MINUS, 14}, {14, KEY_PLUS, 13}, {14, KEY_MINUS, 17},
    {17, KEY_LEFT, 18}, {17, KEY_RIGHT, 14}, {18, KEY_LEFT, 19}, {18, KEY_RIGHT, 17},
    {19, KEY_LEFT, 0},  {19, KEY_RIGHT, 18},
};

// The cases need no reset between them, because press sets the starting item anew and only the
// resulting selection is compared.
TEST_F(MenuKeysTest, RingStepsFollowTheScreenEdge) {
    for (const NavCase& c : kRing) {
        SCOPED_TRACE(testing::Message() << "item " << c.from << " key " << int{c.key});
        press(c.from, c.key);
        EXPECT_EQ(settings.menu_item, c.to);
    }
}

TEST_F(MenuKeysTest, ValueAndActionKeysKeepTheSelection) {
    // These are the 17 items on the ring; 5, 15 and 16 are not stops on it. With six keys that
    // makes 102 pairs, of which the 34 in kRing are skipped and 68 are checked here.
    const std::array<std::uint16_t, 17> items = {0,  1,  2,  3,  4,  6,  7,  8, 9,
                                                 10, 11, 12, 13, 14, 17, 18, 19};
    for (std::uint16_t item : items) {
        for (KeyCode key : kAllKeys) {
            const bool moves =
                std::any_of(std::begin(kRing), std::end(kRing),
                            [&](const NavCase& c) { return c.from == item && c.key == key; });
            if (moves) continue;
            // The keys tried here also change values, run state and the saved trace, so each pair
            // starts from a fresh state instead of what the previous key left.
            reset_all();
            SCOPED_TRACE(testing::Message() << "item " << item << " key " << int{key});
            press(item, key);
            EXPECT_EQ(settings.menu_item, item);
        }
    }
}

// The moving keys are included: leaving an item has to remove its box just as changing its value
// does. Boxes are numbered from ITEM_TRIG_SENS, so item 7 owns slot 7 - 6 = 1.
TEST_F(MenuKeysTest, EveryKeyOnAPopupItemTakesItsBoxAway) {
    for (std::uint16_t item = ITEM_TRIG_SLOPE; item <= ITEM_XPOS; ++item) {
        for (KeyCode key : kAllKeys) {
            reset_all();
            clear_requests();
            SCOPED_TRACE(testing::Message() << "item " << item << " key " << int{key});
            press(item, key);
            // Looking at the whole slot array also catches a key that clears a neighbour's box by
            // an index that is one off.
            for (int s = 0; s < POPUP_SLOTS; ++s) {
                EXPECT_EQ(requests.popup_clear[s], s == item - ITEM_TRIG_SENS ? 1 : 0) << s;
            }
        }
    }
    // Item 6 keeps its box while its keys change the band.
    for (KeyCode key : {KEY_P, KEY_M, KEY_LEFT, KEY_RIGHT}) {
        reset_all();
        clear_requests();
        press(ITEM_TRIG_SENS, key);
        EXPECT_EQ(requests.popup_clear[0], 0) << int{key};
        EXPECT_EQ(requests.trig_band_clear, 0) << int{key};
    }
}

// KEY_PLUS and KEY_MINUS are the two keys that move off this item. The band has a request flag of
// its own besides the popup slot, so both must be set or one of the two would stay on the screen.
TEST_F(MenuKeysTest, LeavingTheSensitivityItemTakesBandAndBoxAway) {
    for (KeyCode key : {KEY_PLUS, KEY_MINUS}) {
        clear_requests();
        press(ITEM_TRIG_SENS, key);
        EXPECT_EQ(requests.trig_band_clear, 1) << int{key};
        EXPECT_EQ(requests.popup_clear[0], 1) << int{key};
    }
}

// Save and load are neighbours on the ring: KEY_MINUS on save leads to load and KEY_PLUS on load
// leads back. Only a step out of this pair requests the two V items, and it requests both
// together.
TEST_F(MenuKeysTest, LeavingTheFileItemsOffTheirPairRedrawsTheVReadout) {
    struct Case {
        std::uint16_t from;
        KeyCode key;
        bool redraws;
    };
    const Case cases[] = {{ITEM_FILE_SAVE, KEY_PLUS, true},
                          {ITEM_FILE_SAVE, KEY_MINUS, false},
                          {ITEM_FILE_LOAD, KEY_MINUS, true},
                          {ITEM_FILE_LOAD, KEY_PLUS, false}};
    for (const Case& c : cases) {
        clear_requests();
        press(c.from, c.key);
        SCOPED_TRACE(testing::Message() << "from " << c.from << " key " << int{c.key});
        EXPECT_EQ(requests.item_dirty[ITEM_V2], c.redraws ? 1 : 0);
        EXPECT_EQ(requests.item_dirty[ITEM_V1], c.redraws ? 1 : 0);
    }
}

using Field = std::uint16_t Settings::*;

// Describes one press as a value before and after; equal values mean that the limit held, while 4
// to 0 for the trigger mode means that it wraps. The field is a pointer to member, so one loop
// serves all the settings. Leave other null when the limit is fixed. V/div needs it: with
// input_scale 0 the range is 0..8, with 1 it is 9..11.
struct ValueCase {
    std::uint16_t item;
    KeyCode key;
    Field field;
    std::uint16_t before;
    std::uint16_t after;
    Field other = nullptr;  // a second setting the condition reads
    std::uint16_t other_value = 0;
};

// Each value one step off its limit and at it.
const ValueCase kValues[] = {
    {ITEM_TRIG_MODE, KEY_PLUS, &Settings::trig_mode, 3, 4},
    {ITEM_TRIG_MODE, KEY_PLUS, &Settings::trig_mode, 4, 0},
    {ITEM_TRIG_MODE, KEY_MINUS, &Settings::trig_mode, 1, 0},
    {ITEM_TRIG_MODE, KEY_MINUS, &Settings::trig_mode, 0, 4},
    {ITEM_VDIV, KEY_PLUS, &Settings::vdiv, 7, 8, &Settings::input_scale, 0},
    {ITEM_VDIV, KEY_PLUS, &Settings::vdiv, 8, 8, &Settings::input_scale, 0},
    {ITEM_VDIV, KEY_PLUS, &Settings::vdiv, 10, 11, &Settings::input_scale, 1},
    {ITEM_VDIV, KEY_PLUS, &Settings::vdiv, 11, 11, &Settings::input_scale, 1},
    {ITEM_VDIV, KEY_MINUS, &Settings::vdiv, 1, 0, &Settings::input_scale, 0},
    {ITEM_VDIV, KEY_MINUS, &Settings::vdiv, 0, 0, &Settings::input_scale, 0},
    {ITEM_VDIV, KEY_MINUS, &Settings::vdiv, 10, 9, &Settings::input_scale, 1},
    {ITEM_VDIV, KEY_MINUS, &Settings::vdiv, 9, 9, &Settings::input_scale, 1},
    {ITEM_TDIV, KEY_PLUS, &Settings::tdiv, 20, 21},
    {ITEM_TDIV, KEY_PLUS, &Settings::tdiv, 21, 21},
    {ITEM_TDIV, KEY_MINUS, &Settings::tdiv, 1, 0},
    {ITEM_TDIV, KEY_MINUS, &Settings::tdiv, 0, 0},
    {ITEM_YPOS, KEY_PLUS, &Settings::y_pos, 218, 219},
    {ITEM_YPOS, KEY_PLUS, &Settings::y_pos, 219, 219},
    {ITEM_YPOS, KEY_MINUS, &Settings::y_pos, 21, 20},
    {ITEM_YPOS, KEY_MINUS, &Settings::y_pos, 20, 20},
    {ITEM_MEAS, KEY_PLUS, &Settings::meas_kind, 5, 6},
    {ITEM_MEAS, KEY_PLUS, &Settings::meas_kind, 6, 0},
    {ITEM_MEAS, KEY_MINUS, &Settings::meas_kind, 1, 0},
    {ITEM_MEAS, KEY_MINUS, &Settings::meas_kind, 0, 6},
    {ITEM_TRIG_SLOPE, KEY_LEFT, &Settings::trig_slope, 0, 1},
    {ITEM_TRIG_SLOPE, KEY_RIGHT, &Settings::trig_slope, 1, 0},
    {ITEM_FILE_SAVE, KEY_RIGHT, &Settings::save_no, 254, 255},
    {ITEM_FILE_SAVE, KEY_RIGHT, &Settings::save_no, 255, 255},
    {ITEM_FILE_SAVE, KEY_LEFT, &Settings::save_no, 2, 1},
    {ITEM_FILE_SAVE, KEY_LEFT, &Settings::save_no, 1, 1},
    {ITEM_FILE_LOAD, KEY_RIGHT, &Settings::load_no, 254, 255},
    {ITEM_FILE_LOAD, KEY_RIGHT, &Settings::load_no, 255, 255},
    {ITEM_FILE_LOAD, KEY_LEFT, &Settings::load_no, 2, 1},
    {ITEM_FILE_LOAD, KEY_LEFT, &Settings::load_no, 1, 1},
    {ITEM_FOUT, KEY_RIGHT, &Settings::fout_index, 14, 15},
    {ITEM_FOUT, KEY_RIGHT, &Settings::fout_index, 15, 15},
    {ITEM_FOUT, KEY_LEFT, &Settings::fout_index, 1, 0},
    {ITEM_FOUT, KEY_LEFT, &Settings::fout_index, 0, 0},
    {ITEM_T2, KEY_RIGHT, &Settings::t2, 300, 301},
    {ITEM_T2, KEY_RIGHT, &Settings::t2, 301, 301},
    {ITEM_T2, KEY_LEFT, &Settings::t2, 3, 2},
    {ITEM_T2, KEY_LEFT, &Settings::t2, 2, 2},
    {ITEM_T1, KEY_RIGHT, &Settings::t1, 300, 301},
    {ITEM_T1, KEY_RIGHT, &Settings::t1, 301, 301},
    {ITEM_T1, KEY_LEFT, &Settings::t1, 3, 2},
    {ITEM_T1, KEY_LEFT, &Settings::t1, 2, 2},
    {ITEM_XPOS, KEY_LEFT, &Settings::x_pos, 1, 0},
    {ITEM_XPOS, KEY_LEFT, &Settings::x_pos, 0, 0},
    {ITEM_V2, KEY_PLUS, &Settings::v2, 218, 219},
    {ITEM_V2, KEY_PLUS, &Settings::v2, 219, 219},
    {ITEM_V2, KEY_MINUS, &Settings::v2, 21, 20},
    {ITEM_V2, KEY_MINUS, &Settings::v2, 20, 20},
    {ITEM_V1, KEY_PLUS, &Settings::v1, 218, 219},
    {ITEM_V1, KEY_PLUS, &Settings::v1, 219, 219},
    {ITEM_V1, KEY_MINUS, &Settings::v1, 21, 20},
    {ITEM_V1, KEY_MINUS, &Settings::v1, 20, 20},
    // Vt rises while below 219 - trig_sens and falls while above trig_sens + 24 and above 25
    // (at 24 its arrow heads would overlap the X.POS track at row 23).
    {ITEM_VT, KEY_PLUS, &Settings::vt, 210, 211, &Settings::trig_sens, 8},
    {ITEM_VT, KEY_PLUS, &Settings::vt, 211, 211, &Settings::trig_sens, 8},
    {ITEM_VT, KEY_PLUS, &Settings::vt, 218, 219, &Settings::trig_sens, 0},
    {ITEM_VT, KEY_MINUS, &Settings::vt, 33, 32, &Settings::trig_sens, 8},
    {ITEM_VT, KEY_MINUS, &Settings::vt, 32, 32, &Settings::trig_sens, 8},
    {ITEM_VT, KEY_MINUS, &Settings::vt, 26, 25, &Settings::trig_sens, 0},
    {ITEM_VT, KEY_MINUS, &Settings::vt, 25, 25, &Settings::trig_sens, 0},
    {ITEM_VT, KEY_MINUS, &Settings::vt, 26, 25, &Settings::trig_sens, 1},
    {ITEM_VT, KEY_MINUS, &Settings::vt, 25, 25, &Settings::trig_sens, 1},
    // The sensitivity rises while the band stays within rows 24..218 (exclusive).
    {ITEM_TRIG_SENS, KEY_RIGHT, &Settings::trig_sens, 8, 9, &Settings::vt, 33},
    {ITEM_TRIG_SENS, KEY_RIGHT, &Settings::trig_sens, 8, 8, &Settings::vt, 32},
    {ITEM_TRIG_SENS, KEY_RIGHT, &Settings::trig_sens, 8, 9, &Settings::vt, 209},
    {ITEM_TRIG_SENS, KEY_RIGHT, &Settings::trig_sens, 8, 8, &Settings::vt, 210},
    {ITEM_TRIG_SENS, KEY_LEFT, &Settings::trig_sens, 1, 0, &Settings::vt, 80},
    {ITEM_TRIG_SENS, KEY_LEFT, &Settings::trig_sens, 0, 0, &Settings::vt, 80},
};

// The limits of Vt and the sensitivity depend on each other. With trig_sens 8, Vt stops rising at
// 219 - 8 = 211 and stops falling at 8 + 24 = 32. In the other direction, sensitivity 8 may grow
// at vt 33, where 33 - 8 = 25 is still above 24, but not at vt 32, where the difference is exactly
// 24.
TEST_F(MenuKeysTest, ValueActionsStopAtTheirLimits) {
    for (const ValueCase& c : kValues) {
        // Without the reset, a second setting from an earlier case, such as input_scale 1, would
        // shift the limits of the cases after it.
        reset_all();
        if (c.other != nullptr) settings.*c.other = c.other_value;
        settings.*c.field = c.before;
        SCOPED_TRACE(testing::Message()
                     << "item " << c.item << " key " << int{c.key} << " from " << c.before);
        press(c.item, c.key);
        EXPECT_EQ(settings.*c.field, c.after);
    }
}

TEST_F(MenuKeysTest, TriggerModeChangeRestartsInRun) {
    for (KeyCode key : {KEY_PLUS, KEY_MINUS}) {
        clear_requests();
        // Hold, state and page all start away from the values expected later, so the checks can
        // pass only if the key itself put them back. They are set again for the second key because
        // the first one has already restarted the search.
        settings.hold = 1;
        acq.acq_state = ACQ_SCALED;
        acq.page = 7;
        press(ITEM_TRIG_MODE, key);
        EXPECT_EQ(settings.hold, 0);
        EXPECT_EQ(acq.acq_state, ACQ_IDLE);
        EXPECT_EQ(acq.page, 0);
        EXPECT_EQ(requests.item_dirty[ITEM_RUN_HOLD], 1);
    }
}

// The range key takes the reference away and restarts even at its limit; the time-base
// key does nothing at all at its limit.
TEST_F(MenuKeysTest, RangeAndTimeBaseKeysTakeTheReferenceAway) {
    // The flag acts tells whether the key has side effects, not whether the value changes: V/div
    // at 8 stays at 8 on KEY_PLUS and still acts.
    struct Case {
        std::uint16_t item;
        KeyCode key;
        Field field;
        std::uint16_t value;
        bool acts;
    };
    const Case cases[] = {
        {ITEM_VDIV, KEY_PLUS, &Settings::vdiv, 8, true},
        {ITEM_VDIV, KEY_MINUS, &Settings::vdiv, 0, true},
        {ITEM_VDIV, KEY_PLUS, &Settings::vdiv, 4, true},
        {ITEM_TDIV, KEY_PLUS, &Settings::tdiv, 21, false},
        {ITEM_TDIV, KEY_MINUS, &Settings::tdiv, 0, false},
        {ITEM_TDIV, KEY_MINUS, &Settings::tdiv, 8, true},
    };
    for (const Case& c : cases) {
        reset_all();
        SCOPED_TRACE(testing::Message() << "item " << c.item << " key " << int{c.key});
        settings.*c.field = c.value;
        trace_replay(REPLAY_DRAW, LAYER_REF);
        const int drawn = ref_pixels();
        // Guards against an empty pass: were no reference on the screen, finding 0 pixels after
        // the key would prove nothing. More than 300 pixels over 300 columns also means that some
        // columns hold a vertical run, which has to go completely.
        ASSERT_GT(drawn, 300);
        acq.acq_state = ACQ_SCALED;
        press(c.item, c.key);
        EXPECT_EQ(ref_pixels(), c.acts ? 0 : drawn);
        EXPECT_EQ(acq.acq_state, c.acts ? ACQ_IDLE : ACQ_SCALED);
    }
}

// The step right depends on the sum of trigger position and x_pos, which must be below 3796 before
// the step. With trig_pos 258, x_pos 3537 gives 3795 and may rise to 3538; there the sum is 3796
// and the key does nothing.
TEST_F(MenuKeysTest, XPosRisesOnlyBelowTheLastTriggerWindow) {
    struct Case {
        std::uint16_t trig_pos;
        std::uint16_t x_pos;
        std::uint16_t after;
    };
    const Case cases[] = {
        {258, 3537, 3538}, {258, 3538, 3538},
        {3796, 0, 0},  // no trigger found: the window is already at the end
        {0, 3795, 3796},   {0, 3796, 3796},
    };
    for (const Case& c : cases) {
        acq.trig_pos = c.trig_pos;
        // Starts as done so that a cleared flag shows the step asked for a new sweep. A press at
        // the limit must leave it at 1, or holding the key there would redraw the same window
        // again and again.
        acq.sweep_done = 1;
        settings.x_pos = c.x_pos;
        press(ITEM_XPOS, KEY_RIGHT);
        SCOPED_TRACE(testing::Message() << "trig_pos " << c.trig_pos << " x_pos " << c.x_pos);
        EXPECT_EQ(settings.x_pos, c.after);
        EXPECT_EQ(acq.sweep_done, c.after != c.x_pos ? 0 : 1);
    }
    settings.x_pos = 1;
    acq.sweep_done = 1;
    press(ITEM_XPOS, KEY_LEFT);
    EXPECT_EQ(acq.sweep_done, 0);
}

TEST_F(MenuKeysTest, YPosStepTakesTheMarkerAwayAndRequestsItsRedraw) {
    draw_ypos_line();
    draw_ypos_arrows();
    // The line starts as shown, so the 1 expected after the step can only come from the step.
    requests.ypos_line_hidden = 0;
    press(ITEM_YPOS, KEY_PLUS);
    EXPECT_EQ(settings.y_pos, 111);
    // The old marker was on row 110 with heads reaching the rows beside it. Row 111 is the new
    // position and must be empty as well: the key only erases, and the new marker waits for the
    // refresh that markers_dirty asks for.
    EXPECT_EQ(row_pixels(110, LAYER_REF), 0);
    EXPECT_EQ(row_pixels(111, LAYER_REF) + row_pixels(112, LAYER_REF), 0);
    EXPECT_EQ(requests.ypos_line_hidden, 1);
    EXPECT_EQ(requests.t1_line_hidden, 1);
    EXPECT_EQ(requests.t2_line_hidden, 1);
    EXPECT_EQ(requests.markers_dirty, 1);
    EXPECT_EQ(requests.item_dirty[ITEM_VT], 1);

    clear_requests();
    press(ITEM_YPOS, KEY_MINUS);
    EXPECT_EQ(settings.y_pos, 110);
    EXPECT_EQ(requests.markers_dirty, 1);
    EXPECT_EQ(requests.item_dirty[ITEM_VT], 1);

    // At the limit nothing happens, the redraw requests included.
    reset_all();
    clear_requests();
    settings.y_pos = 219;
    // Zero is the value a real step would overwrite with 1, as the first half of this test shows,
    // so finding it unchanged proves that the step was skipped.
    requests.t1_line_hidden = 0;
    draw_ypos_arrows();
    press(ITEM_YPOS, KEY_PLUS);
    EXPECT_EQ(requests.t1_line_hidden, 0);
    EXPECT_EQ(requests.markers_dirty, 0);
    EXPECT_EQ(requests.item_dirty[ITEM_VT], 0);
    EXPECT_TRUE(holds_layer(2, 219, LAYER_REF));
}

// Pairs each marker item with its flag through a pointer to member, so a flag wired to the wrong
// item shows up both as a missing toggle and as a stray change in the inner loop.
TEST_F(MenuKeysTest, MarkerKeyTogglesTheLineOfTheSelectedMarker) {
    struct Case {
        std::uint16_t item;
        std::uint8_t Requests::*flag;
    };
    const Case cases[] = {
        {ITEM_YPOS, &Requests::ypos_line_hidden}, {ITEM_T2, &Requests::t2_line_hidden},
        {ITEM_T1, &Requests::t1_line_hidden},     {ITEM_V2, &Requests::v2_line_hidden},
        {ITEM_V1, &Requests::v1_line_hidden},     {ITEM_VT, &Requests::vt_line_hidden},
    };
    for (const Case& c : cases) {
        reset_all();
        // Copies the flags as the reset leaves them, so the test does not depend on which lines
        // start hidden. The first press must give 1 - before and the second must bring the old
        // value back.
        const Requests before = requests;
        press(c.item, KEY_M);
        SCOPED_TRACE(testing::Message() << "item " << c.item);
        EXPECT_EQ(requests.*c.flag, 1 - before.*c.flag);
        // No other line flag moves.
        for (const Case& o : cases) {
            if (o.flag != c.flag) {
                EXPECT_EQ(requests.*o.flag, before.*o.flag) << o.item;
            }
        }
        press(c.item, KEY_M);
        EXPECT_EQ(requests.*c.flag, before.*c.flag);
    }
    // Showing or hiding Y.POS shows at once although item 3 requests no marker redraw.
    clear_requests();
    press(ITEM_YPOS, KEY_M);
    EXPECT_EQ(requests.markers_dirty, 1);
}

TEST_F(MenuKeysTest, SaveCopiesTheShownTraceAndAdvancesTheFileNumber) {
    // The rows run from 19 to 218 and differ from one column to the next, so a copy shifted by a
    // column would not compare equal. The sum also fits the byte it is stored in.
    for (int i = 0; i < TRACE_COLUMNS; ++i)
        trace_shown[i] = static_cast<std::uint8_t>(19 + i % 200);
    settings.vdiv = 10;
    settings.tdiv = 17;
    settings.save_no = 42;
    press(ITEM_FILE_SAVE, KEY_M);
    EXPECT_EQ(file_slot.rows, trace_shown);
    EXPECT_EQ(file_slot.vdiv, 10);
    EXPECT_EQ(file_slot.tdiv, 17);
    // The load number follows the file just written, so a load right after a save names the same
    // file: saving as 42 leaves load at 42 and save at 43. At 255 the save number stays, and both
    // end up equal.
    EXPECT_EQ(settings.load_no, 42);
    EXPECT_EQ(settings.save_no, 43);

    settings.save_no = 255;
    press(ITEM_FILE_SAVE, KEY_M);
    EXPECT_EQ(settings.load_no, 255);
    EXPECT_EQ(settings.save_no, 255);
}

TEST_F(MenuKeysTest, LoadReplacesTheReferenceAndTakesItsRanges) {
    // A flat trace needs exactly one pixel in each column, which makes the final count of 300 a
    // strict test that nothing of the old reference is left.
    trace_shown.fill(150);
    settings.vdiv = 6;
    settings.tdiv = 3;
    press(ITEM_FILE_SAVE, KEY_M);

    // Moves both ranges away from the saved 6 and 3, so finding those values after the load shows
    // that they came from the slot.
    settings.vdiv = 2;
    settings.tdiv = 20;
    settings.load_no = 200;  // only labels the one slot
    trace_replay(REPLAY_DRAW, LAYER_REF);
    // Entry 8 of the record is screen column 10, since the trace starts at column 2. The row is
    // read now because the load overwrites ref_wave, and the old pixel must still be found to
    // check that it was erased.
    const std::uint8_t demo_row = ref_wave.rows[8];
    ASSERT_TRUE(holds_layer(10, demo_row, LAYER_REF));
    acq.acq_state = ACQ_SCALED;
    clear_requests();

    press(ITEM_FILE_LOAD, KEY_M);
    EXPECT_EQ(ref_wave.rows, file_slot.rows);
    EXPECT_EQ(settings.vdiv, 6);
    EXPECT_EQ(settings.tdiv, 3);
    EXPECT_EQ(requests.item_dirty[ITEM_DELTA_T], 1);
    EXPECT_EQ(requests.item_dirty[ITEM_TDIV], 1);
    EXPECT_EQ(requests.item_dirty[ITEM_VDIV], 1);
    EXPECT_EQ(acq.acq_state, ACQ_SCALED);  // the acquisition is not restarted
    EXPECT_FALSE(holds_layer(10, demo_row, LAYER_REF));
    for (std::uint16_t x = 2; x < 302; ++x) EXPECT_TRUE(holds_layer(x, 150, LAYER_REF)) << x;
    EXPECT_EQ(ref_pixels(), 300);
}

TEST_F(MenuKeysTest, LoadBeforeAnySaveOnlyTakesThePopupAway) {
    trace_replay(REPLAY_DRAW, LAYER_REF);
    const int drawn = ref_pixels();
    const TraceRecord demo = ref_wave;
    // Drops the pixel calls made by drawing the reference, so the zero expected below covers the
    // load key alone. Comparing the pixel count by itself would miss an erase followed by an
    // identical redraw.
    clear_host_log();
    press(ITEM_FILE_LOAD, KEY_M);
    EXPECT_EQ(test_host.pixel_calls, 0u);
    EXPECT_EQ(ref_pixels(), drawn);
    EXPECT_EQ(ref_wave.rows, demo.rows);
    EXPECT_EQ(settings.vdiv, 4);
    EXPECT_EQ(settings.tdiv, 8);
    for (int i = 0; i < ITEM_COUNT; ++i) EXPECT_EQ(requests.item_dirty[i], 0) << i;
    EXPECT_EQ(requests.popup_clear[ITEM_FILE_LOAD - ITEM_TRIG_SENS], 1);

    // A reset forgets an earlier save.
    press(ITEM_FILE_SAVE, KEY_M);
    reset_all();
    press(ITEM_FILE_LOAD, KEY_M);
    EXPECT_EQ(settings.vdiv, 4);
    EXPECT_EQ(settings.tdiv, 8);
}

TEST_F(MenuKeysTest, TCursorStepTakesAwayItsOwnLineOnly) {
    settings.t1 = 68;
    settings.t2 = 233;
    // Both lines start hidden. A step of either T cursor brings both lines back, while a V cursor
    // step leaves its flags as they are.
    requests.t1_line_hidden = 1;
    requests.t2_line_hidden = 1;
    for (std::uint16_t c : {settings.t1, settings.t2}) {
        draw_tcursor_line(c);
        draw_tcursor_arrows(c);
    }
    press(ITEM_T1, KEY_RIGHT);
    EXPECT_EQ(settings.t1, 69);
    // Covers the old column 68 with the two on each side that the heads can reach. The new column
    // 69 is among them, so this also shows that the key does not draw the moved cursor.
    EXPECT_EQ(column_pixels(66, LAYER_CURSOR) + column_pixels(67, LAYER_CURSOR) +
                  column_pixels(68, LAYER_CURSOR) + column_pixels(69, LAYER_CURSOR) +
                  column_pixels(70, LAYER_CURSOR),
              0);
    // A full T cursor, line and heads together, has 72 pixels in its own column. The tests with
    // neighbouring cursors use the same number to show that one is whole.
    EXPECT_EQ(column_pixels(233, LAYER_CURSOR), 72);
    EXPECT_EQ(requests.t1_line_hidden, 0);
    EXPECT_EQ(requests.t2_line_hidden, 0);
    EXPECT_EQ(requests.item_dirty[ITEM_DELTA_T], 1);

    clear_requests();
    press(ITEM_T2, KEY_LEFT);
    EXPECT_EQ(settings.t2, 232);
    EXPECT_EQ(column_pixels(233, LAYER_CURSOR), 0);
    EXPECT_EQ(requests.item_dirty[ITEM_DELTA_T], 1);

    // At the limit no step and no readout request.
    clear_requests();
    settings.t2 = 301;
    press(ITEM_T2, KEY_RIGHT);
    EXPECT_EQ(requests.item_dirty[ITEM_DELTA_T], 0);
}

// Heads of neighbouring cursors share pixels, so the test redraws the markers after the
// first move as the panel refresh does; the point is that the second move takes nothing.
TEST_F(MenuKeysTest, TCursorLeavingASharedColumnLeavesTheOtherCursor) {
    settings.t1 = 99;
    settings.t2 = 100;
    for (std::uint16_t c : {settings.t1, settings.t2}) {
        draw_tcursor_line(c);
        draw_tcursor_arrows(c);
    }
    press(ITEM_T1, KEY_RIGHT);  // onto T2's column: column 99 goes
    EXPECT_EQ(settings.t1, 100);
    EXPECT_EQ(column_pixels(99, LAYER_CURSOR), 0);
    draw_tcursor_line(100);
    draw_tcursor_arrows(100);
    ASSERT_EQ(column_pixels(100, LAYER_CURSOR), 72);

    press(ITEM_T1, KEY_RIGHT);  // away again
    EXPECT_EQ(settings.t1, 101);
    // T1 leaves a column where T2 still stands, so the erase has to be skipped altogether;
    // otherwise T2 would lose its line until the next marker redraw.
    EXPECT_EQ(column_pixels(100, LAYER_CURSOR), 72);
    EXPECT_EQ(column_pixels(99, LAYER_CURSOR), 4);  // T2's heads reach column 99
}

TEST_F(MenuKeysTest, VCursorStepSparesASharedRow) {
    // Looks only at the dot positions of a V line, columns 6, 11 and so on up to 296, which makes
    // (296 - 6) / 5 + 1 = 59 dots. Pixels of the arrow heads between these columns do not enter
    // the count.
    const auto line_dots = [](std::uint16_t y) {
        int n = 0;
        for (std::uint16_t x = 6; x < 301; x += 5) n += holds_layer(x, y, LAYER_CURSOR) ? 1 : 0;
        return n;
    };
    settings.v1 = 120;
    settings.v2 = 120;
    draw_vcursor_line(120);
    draw_vcursor_arrows(120);
    // Both cursors lie on row 120 and one drawing stands for the two, so V1 moving away must leave
    // this count unchanged for V2.
    const int shared = row_pixels(120, LAYER_CURSOR);
    requests.v1_line_hidden = 1;
    press(ITEM_V1, KEY_PLUS);
    EXPECT_EQ(settings.v1, 121);
    EXPECT_EQ(row_pixels(120, LAYER_CURSOR), shared);
    EXPECT_EQ(requests.v1_line_hidden, 1);  // a V step leaves the line flags alone

    // Puts V1 on its new row as a refresh would. Now V2 is alone on row 120, so its step must
    // empty that row, yet V1's line one row above has to survive with its 59 dots.
    draw_vcursor_line(121);
    draw_vcursor_arrows(121);
    press(ITEM_V2, KEY_MINUS);
    EXPECT_EQ(settings.v2, 119);
    EXPECT_EQ(row_pixels(120, LAYER_CURSOR), 0);
    EXPECT_EQ(line_dots(121), 59);
}

TEST_F(MenuKeysTest, VtStepTakesTheTriggerMarkerAway) {
    draw_vt_line();
    draw_vt_arrows();
    press(ITEM_VT, KEY_PLUS);
    EXPECT_EQ(settings.vt, 81);
    // Rows 78..82 are the old row 80 and two rows to each side. The new row 81 lies inside, so the
    // new marker must not have been drawn by the key either.
    for (std::uint16_t y = 78; y <= 82; ++y) EXPECT_EQ(row_pixels(y, LAYER_TRIGGER), 0) << y;
}

TEST_F(MenuKeysTest, VtAtItsLowestRowLeavesThePositionTrackIntact) {
    draw_grid();
    // With no sensitivity band the marker can go down to row 25; a sensitivity of 8 would already
    // stop it at 32, too far up to test the track.
    settings.trig_sens = 0;
    // From row 80 it takes 55 steps to reach 25, and the other 25 presses push against the limit.
    // The marker is redrawn before each press, so each step has something to erase and any damage
    // to the track adds up.
    for (int i = 0; i < 80; ++i) {
        draw_vt_line();
        draw_vt_arrows();
        press(ITEM_VT, KEY_MINUS);
    }
    EXPECT_EQ(settings.vt, 25);
    draw_vt_arrows();
    // This step erases the heads drawn at the lowest row, the closest that an erase in the trigger
    // layer comes to the track, which uses the same layer.
    press(ITEM_VT, KEY_PLUS);
    for (std::uint16_t x = 1; x <= 301; ++x) {
        EXPECT_EQ(lcd_read(x, 22), colour_to_lcd(LAYER_TRIGGER)) << x;
        EXPECT_TRUE(holds_layer(x, 23, LAYER_TRIGGER)) << x;
    }
}

// The rows with KEY_LEFT and KEY_RIGHT flip the scale, and the range then follows it. For scale 1
// a range below 9 goes up by 3 but at least to 9: 4 gives 7, raised to 9, and 8 gives 11. For
// scale 0 a range above 8 goes down by 3: 11 gives 8. A range that already fits, such as 7 for
// scale 0, stays.
TEST_F(MenuKeysTest, InputScaleKeysRealignTheRange) {
    struct Case {
        std::uint16_t scale;
        std::uint16_t vdiv;
        KeyCode key;
        std::uint16_t scale_after;
        std::uint16_t vdiv_after;
    };
    const Case cases[] = {
        {0, 4, KEY_RIGHT, 1, 9},
        {0, 5, KEY_LEFT, 1, 9},
        {0, 6, KEY_RIGHT, 1, 9},
        {0, 8, KEY_RIGHT, 1, 11},
        {1, 9, KEY_LEFT, 0, 6},
        {1, 11, KEY_RIGHT, 0, 8},
        {1, 7, KEY_LEFT, 0, 7},  // a loaded range that already fits *1
        // Every key re-aligns, even one that only leaves the item or does nothing.
        {1, 4, KEY_PLUS, 1, 9},
        {1, 4, KEY_MINUS, 1, 9},
        {1, 4, KEY_P, 1, 9},
        {1, 8, KEY_M, 1, 11},
        {0, 10, KEY_P, 0, 7},
        {1, 10, KEY_M, 1, 10},
    };
    for (const Case& c : cases) {
        reset_all();
        settings.input_scale = c.scale;
        settings.vdiv = c.vdiv;
        acq.acq_state = ACQ_SCALED;
        trace_replay(REPLAY_DRAW, LAYER_REF);
        const int drawn = ref_pixels();
        press(ITEM_INPUT_SCALE, c.key);
        SCOPED_TRACE(testing::Message()
                     << "scale " << c.scale << " vdiv " << c.vdiv << " key " << int{c.key});
        EXPECT_EQ(settings.input_scale, c.scale_after);
        EXPECT_EQ(settings.vdiv, c.vdiv_after);
        // Unlike the V/div keys, this item changes the range without restarting the search or
        // removing the reference, so both must be as they were before the press.
        EXPECT_EQ(acq.acq_state, ACQ_SCALED);
        EXPECT_EQ(ref_pixels(), drawn);
    }
}

// Lowering the sensitivity takes away the band rows the narrower band no longer has:
// vt + o, then vt - o, for o = trig_sens - 1 when it is even and at least 2.
TEST_F(MenuKeysTest, SensitivityDownTakesAwayTheOuterBandRows) {
    struct Case {
        std::uint16_t sens;
        int offset;  // 0: nothing is taken away
    };
    // The offset is the new sensitivity where that is even and at least 2. From 9 it becomes 8, so
    // rows 108 and 92 go; from 8 it becomes 7, which is odd, and nothing goes; from 1 it becomes 0
    // and the centre row must stay.
    const Case cases[] = {{9, 8}, {8, 0}, {7, 6}, {3, 2}, {2, 0}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        reset_all();
        settings.vt = 100;
        settings.trig_sens = c.sens;
        // Fills rows 90..110, more than the band itself covers, so erasing a wrong row also shows.
        // Each row gets the dots at columns 3, 5 and so on up to 299, which makes 149.
        for (std::uint16_t d = 0; d <= 10; ++d) {
            for (std::uint16_t x = 3; x < 301; x += 2) {
                put_layer(x, static_cast<std::uint16_t>(100 + d), LAYER_TRIGGER);
                put_layer(x, static_cast<std::uint16_t>(100 - d), LAYER_TRIGGER);
            }
        }
        clear_host_log();
        press(ITEM_TRIG_SENS, KEY_LEFT);
        SCOPED_TRACE(testing::Message() << "trig_sens " << c.sens);
        EXPECT_EQ(settings.trig_sens, c.sens == 0 ? 0 : c.sens - 1);
        EXPECT_EQ(settings.vt, 100);
        for (int d = 0; d <= 10; ++d) {
            // Offset 0 stands for no erase, so d != 0 is needed to keep the centre row from being
            // expected empty in those cases.
            const int expected = d == c.offset && d != 0 ? 0 : 149;
            EXPECT_EQ(vt_dots(static_cast<std::uint16_t>(100 + d)), expected) << "+" << d;
            EXPECT_EQ(vt_dots(static_cast<std::uint16_t>(100 - d)), expected) << "-" << d;
        }
        if (c.offset != 0) {
            // Has to be an ASSERT, because the log is read at index 149 next. Entries 0..148 are
            // the row at vt + offset, and entry 149 is the first dot of the row at vt - offset,
            // which fixes the order of the two erases.
            ASSERT_EQ(test_host.pixel_calls, 2u * 149u);
            EXPECT_EQ(test_host.log[0].row, 100 + c.offset);
            EXPECT_EQ(test_host.log[149].row, 100 - c.offset);
        } else {
            EXPECT_EQ(test_host.pixel_calls, 0u);
        }
    }
}

}  // namespace

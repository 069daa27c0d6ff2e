// A seeded random-key soak of the whole firmware: start-up, then many main-loop passes with
// random keys, checking after every pass that the key actions keep every setting in range
// and that the acquisition is never left mid-state between passes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "acquisition/samples.h"
#include "acquisition/trace.h"
#include "app/key_queue.h"
#include "app/main_loop.h"
#include "app/settings.h"
#include "app_helpers.h"
#include "display/layers.h"
#include "support/test_host.h"

namespace {

using app_test::holds_layer;

constexpr int kPasses = 200'000;

// The first range a setting leaves, or nullptr.
const char* broken_invariant() {
    const Settings& s = settings;
    if (s.trig_mode > 4) return "trig_mode";
    if (s.vdiv > 11) return "vdiv";
    if (s.tdiv > 21) return "tdiv";
    if (s.meas_kind > 6) return "meas_kind";
    if (s.battery != 4) return "battery";
    if (s.trig_slope > 1) return "trig_slope";
    if (s.input_scale > 1) return "input_scale";
    if (s.save_no < 1 || s.save_no > 255) return "save_no";
    if (s.load_no < 1 || s.load_no > 255) return "load_no";
    if (s.fout_index > 15) return "fout_index";
    if (s.hold > 1) return "hold";
    if (s.y_pos < 20 || s.y_pos > 219) return "y_pos";
    if (s.v1 < 20 || s.v1 > 219) return "v1";
    if (s.v2 < 20 || s.v2 > 219) return "v2";
    if (s.t1 < 2 || s.t1 > 301) return "t1";
    if (s.t2 < 2 || s.t2 > 301) return "t2";
    // The band vt +- trig_sens keeps clear of the X.POS track at rows 22..23 and of the top.
    const std::int32_t vt = s.vt;
    const std::int32_t sens = s.trig_sens;
    if (vt - sens < 24) return "vt - trig_sens";
    if (vt + sens > 219) return "vt + trig_sens";
    if (vt < 25) return "vt";  // its arrow heads at row 24 would cover the track
    if (s.x_pos > 3796) return "x_pos";
    if (s.menu_item >= ITEM_COUNT || s.menu_item == ITEM_BATTERY || s.menu_item == ITEM_RUN_HOLD ||
        s.menu_item == ITEM_DELTA_T) {
        return "menu_item";
    }
    if (blink.blink_phase > 45 || blink.blink_phase % 5 != 0) return "blink_phase";
    if (blink.last_key != KEY_NONE) return "last_key";
    for (std::uint8_t row : trace_shown) {
        if (row > 219) return "trace_shown row";
    }
    if (acq.acq_state > ACQ_SCALING || acq.acq_state == ACQ_ARMED || acq.acq_state == ACQ_SCALING) {
        return "acq_state";
    }
    if (acq.scan_count > 300) return "scan_count";
    return nullptr;
}

// The track of the graticule at rows 22..23 is drawn in the trigger layer; away from the
// frame columns, where the Vt arrow heads reach, nothing may take it away.
bool track_intact() {
    for (std::uint16_t x = 3; x <= 299; ++x) {
        if (!holds_layer(x, 22, LAYER_TRIGGER) || !holds_layer(x, 23, LAYER_TRIGGER)) return false;
    }
    return true;
}

TEST(SoakTest, RandomKeysKeepEverySettingInRange) {
    reset_all();
    firmware_startup();
    ASSERT_TRUE(track_intact());

    std::mt19937 rng(7413);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> any_key(KEY_P, KEY_RIGHT);

    std::array<bool, ITEM_COUNT> item_seen{};
    std::array<std::array<bool, 2>, 5> mode_seen{};  // by trig_mode and hold
    std::array<bool, 12> vdiv_seen{};
    std::array<bool, 22> tdiv_seen{};
    // The queue is empty before every push, so a key acts on the item selected now.
    bool saved = false;
    int loads_after_save = 0;

    for (int pass = 0; pass < kPasses; ++pass) {
        // A key before four passes in ten. P is pushed less often than the others, so that
        // HOLD (and SIGN, which sets it) does not cut the walk along the ring short.
        if (percent(rng) < 40) {
            KeyCode key = static_cast<KeyCode>(any_key(rng));
            if (key == KEY_P && percent(rng) < 50) key = static_cast<KeyCode>(any_key(rng));
            if (key == KEY_M && settings.menu_item == ITEM_FILE_SAVE) saved = true;
            if (key == KEY_M && settings.menu_item == ITEM_FILE_LOAD && saved) ++loads_after_save;
            key_push(key);
        }
        firmware_pass();

        const char* broken = broken_invariant();
        ASSERT_EQ(broken, nullptr) << "after pass " << pass;
        item_seen[settings.menu_item] = true;
        mode_seen[settings.trig_mode][settings.hold] = true;
        vdiv_seen[settings.vdiv] = true;
        tdiv_seen[settings.tdiv] = true;
        if (pass % 1000 == 999) {
            ASSERT_TRUE(track_intact()) << "after pass " << pass;
        }
    }

    // The walk reached every selectable item, every mode in RUN and HOLD and every range.
    for (int item = 0; item < ITEM_COUNT; ++item) {
        const bool selectable =
            item != ITEM_BATTERY && item != ITEM_RUN_HOLD && item != ITEM_DELTA_T;
        EXPECT_EQ(item_seen[item], selectable) << "item " << item;
    }
    for (int mode = 0; mode < 5; ++mode) {
        EXPECT_TRUE(mode_seen[mode][1]) << "mode " << mode << " in HOLD";
        // SIGN sets HOLD within its own pass, so it is never seen in RUN between passes.
        if (mode != MODE_SIGN) {
            EXPECT_TRUE(mode_seen[mode][0]) << "mode " << mode << " in RUN";
        }
    }
    for (int v = 0; v < 12; ++v) EXPECT_TRUE(vdiv_seen[v]) << "vdiv " << v;
    for (int t = 0; t < 22; ++t) EXPECT_TRUE(tdiv_seen[t]) << "tdiv " << t;
    EXPECT_GT(loads_after_save, 0);
}

}  // namespace

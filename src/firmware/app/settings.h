// The firmware's state block: user settings, marker positions, the selected menu item,
// the redraw requests between the key actions and the panel refresh, and the blink state.
// One instance of each structure, read and written by the firmware thread only.
#pragma once

#include <array>
#include <cstdint>

#include "app/key_queue.h"

enum MenuItem : std::uint8_t {
    ITEM_TRIG_MODE = 0,
    ITEM_VDIV = 1,
    ITEM_TDIV = 2,
    ITEM_YPOS = 3,
    ITEM_MEAS = 4,
    ITEM_BATTERY = 5,
    ITEM_TRIG_SENS = 6,
    ITEM_TRIG_SLOPE = 7,
    ITEM_INPUT_SCALE = 8,
    ITEM_FILE_SAVE = 9,
    ITEM_FILE_LOAD = 10,
    ITEM_FOUT = 11,
    ITEM_T2 = 12,
    ITEM_T1 = 13,
    ITEM_XPOS = 14,
    ITEM_RUN_HOLD = 15,
    ITEM_DELTA_T = 16,
    ITEM_V2 = 17,
    ITEM_V1 = 18,
    ITEM_VT = 19,
};

inline constexpr int ITEM_COUNT = 20;
inline constexpr int POPUP_SLOTS = 9;

enum TrigMode : std::uint8_t {
    MODE_AUTO = 0,
    MODE_NORM = 1,
    MODE_SIGN = 2,
    MODE_NONE = 3,
    MODE_SCAN = 4
};

struct Settings {
    std::uint16_t trig_mode = 0;
    std::uint16_t vdiv = 4;
    std::uint16_t tdiv = 8;
    std::uint16_t meas_kind = 0;
    std::uint16_t battery = 4;
    std::uint16_t trig_sens = 8;
    std::uint16_t trig_slope = 0;
    std::uint16_t input_scale = 0;
    std::uint16_t save_no = 1;
    std::uint16_t load_no = 10;
    std::uint16_t fout_index = 9;
    std::uint16_t x_pos = 150;
    std::uint16_t hold = 0;
    std::uint16_t y_pos = 110;
    std::uint16_t v1 = 199;
    std::uint16_t v2 = 40;
    std::uint16_t vt = 80;
    std::uint16_t t1 = 68;
    std::uint16_t t2 = 233;
    std::uint16_t menu_item = ITEM_YPOS;
};

template <std::size_t N>
constexpr std::array<std::uint8_t, N> filled_bytes(std::uint8_t v) {
    std::array<std::uint8_t, N> a{};
    a.fill(v);
    return a;
}

// Redraw requests: nonzero means pending. Producers set them, the panel refresh clears them.
struct Requests {
    std::array<std::uint8_t, ITEM_COUNT> item_dirty = filled_bytes<ITEM_COUNT>(1);
    std::array<std::uint8_t, POPUP_SLOTS> popup_clear = filled_bytes<POPUP_SLOTS>(1);
    std::uint8_t markers_dirty = 1;
    std::uint8_t xbar_dirty = 1;
    std::uint8_t trig_band_clear = 1;
    // Marker line visibility; nonzero hides the line at the next marker redraw.
    std::uint8_t ypos_line_hidden = 1;
    std::uint8_t vt_line_hidden = 0;
    std::uint8_t v1_line_hidden = 0;
    std::uint8_t v2_line_hidden = 0;
    std::uint8_t t1_line_hidden = 0;
    std::uint8_t t2_line_hidden = 0;
};

struct BlinkState {
    std::uint8_t blink_phase = 0;  // 0, 5, ... 45, one step per main-loop pass
    std::uint8_t blink_on = 0;     // 1 while blink_phase < 21; the text mode of a highlight
    KeyCode last_key = KEY_NONE;   // the key handled in the current pass
};

extern Settings settings;
extern Requests requests;
extern BlinkState blink;

// Puts the three structures back to their power-on values.
void settings_reset();

#include "app/menu_keys.h"

#include <array>
#include <cstdint>

#include "acquisition/samples.h"
#include "acquisition/trace.h"
#include "acquisition/trigger.h"
#include "app/firmware_state.h"
#include "app/settings.h"
#include "display/geometry.h"
#include "display/layers.h"
#include "display/markers.h"

namespace {

// Where each navigation key leads from each item; STAY means the key acts on the value
// (or does nothing). Items 5, 15 and 16 are not on the ring.
constexpr std::uint8_t STAY = 0xFF;

struct RingStep {
    std::uint8_t left;
    std::uint8_t right;
    std::uint8_t plus;
    std::uint8_t minus;
};

constexpr std::array<RingStep, ITEM_COUNT> ring = {{
    {ITEM_VT, ITEM_VDIV, STAY, STAY},                // 0 trigger mode
    {ITEM_TRIG_MODE, ITEM_TDIV, STAY, STAY},         // 1 V/div
    {ITEM_VDIV, ITEM_YPOS, STAY, STAY},              // 2 T/div
    {ITEM_TDIV, ITEM_MEAS, STAY, STAY},              // 3 Y.POS
    {ITEM_YPOS, ITEM_TRIG_SENS, STAY, STAY},         // 4 measurement
    {STAY, STAY, STAY, STAY},                        // 5 battery
    {STAY, STAY, ITEM_MEAS, ITEM_TRIG_SLOPE},        // 6 TR
    {STAY, STAY, ITEM_TRIG_SENS, ITEM_INPUT_SCALE},  // 7 slope
    {STAY, STAY, ITEM_TRIG_SLOPE, ITEM_FILE_SAVE},   // 8 input scale
    {STAY, STAY, ITEM_INPUT_SCALE, ITEM_FILE_LOAD},  // 9 F.SAVE
    {STAY, STAY, ITEM_FILE_SAVE, ITEM_FOUT},         // 10 F.LOAD
    {STAY, STAY, ITEM_FILE_LOAD, ITEM_T2},           // 11 output frequency
    {STAY, STAY, ITEM_FOUT, ITEM_T1},                // 12 T2
    {STAY, STAY, ITEM_T2, ITEM_XPOS},                // 13 T1
    {STAY, STAY, ITEM_T1, ITEM_V2},                  // 14 X.POS
    {STAY, STAY, STAY, STAY},                        // 15 RUN/HOLD
    {STAY, STAY, STAY, STAY},                        // 16 delta T
    {ITEM_V1, ITEM_XPOS, STAY, STAY},                // 17 V2
    {ITEM_VT, ITEM_V2, STAY, STAY},                  // 18 V1
    {ITEM_TRIG_MODE, ITEM_V1, STAY, STAY},           // 19 Vt
}};

// The first row above the X.POS track: the trigger band and the Vt arrows stay clear of it.
constexpr std::int32_t ABOVE_TRACK = TRACK_ROW + TRACK_HEIGHT;

// Set by the first F.SAVE. Loading an untouched slot would put a flat trace on row 0 and
// switch to the 20mV and 1uS ranges, so F.LOAD waits until something has been saved.
bool file_saved = false;

std::uint8_t ring_target(std::uint16_t item, KeyCode key) {
    if (item >= ITEM_COUNT) return STAY;
    switch (key) {
        case KEY_LEFT:
            return ring[item].left;
        case KEY_RIGHT:
            return ring[item].right;
        case KEY_PLUS:
            return ring[item].plus;
        case KEY_MINUS:
            return ring[item].minus;
        default:
            return STAY;
    }
}

void leave_item(std::uint16_t item, std::uint8_t target) {
    if (item == ITEM_TRIG_SENS) {
        requests.trig_band_clear = 1;
        requests.popup_clear[0] = 1;
    }
    // The file line of items 9 and 10 covers the V readout on the bottom line.
    if ((item == ITEM_FILE_SAVE && target == ITEM_INPUT_SCALE) ||
        (item == ITEM_FILE_LOAD && target == ITEM_FOUT)) {
        requests.item_dirty[ITEM_V2] = 1;
        requests.item_dirty[ITEM_V1] = 1;
    }
}

std::uint8_t toggled(std::uint8_t flag) {
    return static_cast<std::uint8_t>(1 - flag);
}
std::uint16_t toggled16(std::uint16_t flag) {
    return static_cast<std::uint16_t>(1 - flag);
}

std::uint16_t stepped(std::uint16_t value, int delta) {
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(value) + delta);
}

void restart_without_reference() {
    trace_replay(REPLAY_ERASE, LAYER_REF);
    acq.acq_state = ACQ_IDLE;
}

void trig_mode_key(KeyCode key) {
    const std::int32_t mode = settings.trig_mode;
    if (key == KEY_PLUS) {
        settings.trig_mode = mode >= MODE_SCAN ? 0 : stepped(settings.trig_mode, 1);
    } else if (key == KEY_MINUS) {
        settings.trig_mode = mode == 0 ? std::uint16_t{MODE_SCAN} : stepped(settings.trig_mode, -1);
    } else {
        return;
    }
    acq.acq_state = ACQ_IDLE;
    acq.page = 0;
    settings.hold = 0;
    requests.item_dirty[ITEM_RUN_HOLD] = 1;
}

void vdiv_key(KeyCode key) {
    if (key != KEY_PLUS && key != KEY_MINUS) return;
    // The reference goes and the search restarts even when the range is at its limit.
    restart_without_reference();
    const std::int32_t vdiv = settings.vdiv;
    const bool x1 = settings.input_scale == 0;
    if (key == KEY_PLUS) {
        if ((x1 && vdiv < 8) || (!x1 && vdiv < 11)) settings.vdiv = stepped(settings.vdiv, 1);
    } else {
        if ((x1 && vdiv > 0) || (!x1 && vdiv > 9)) settings.vdiv = stepped(settings.vdiv, -1);
    }
}

void tdiv_key(KeyCode key) {
    const std::int32_t tdiv = settings.tdiv;
    if (key == KEY_PLUS && tdiv < 21) {
        settings.tdiv = stepped(settings.tdiv, 1);
    } else if (key == KEY_MINUS && tdiv > 0) {
        settings.tdiv = stepped(settings.tdiv, -1);
    } else {
        return;
    }
    restart_without_reference();
}

void ypos_key(KeyCode key) {
    const std::int32_t y = settings.y_pos;
    int delta = 0;
    if (key == KEY_PLUS && y < GRID_TOP) delta = 1;
    if (key == KEY_MINUS && y > GRID_BOTTOM + 1) delta = -1;
    if (key == KEY_M) {
        requests.ypos_line_hidden = toggled(requests.ypos_line_hidden);
        requests.markers_dirty = 1;
        return;
    }
    if (delta == 0) return;
    erase_ypos_arrows();
    erase_ypos_line();
    settings.y_pos = stepped(settings.y_pos, delta);
    requests.ypos_line_hidden = 1;
    requests.t2_line_hidden = 1;
    requests.t1_line_hidden = 1;
    // The arrows come back at the new row at once rather than at the next foreign request,
    // and the Vt readout is measured from Y.POS.
    requests.markers_dirty = 1;
    requests.item_dirty[ITEM_VT] = 1;
    // A held capture moves with its ground, as a stored trace does: drawn again at the new row.
    if (memory_source.live != 0) acq.sweep_done = 0;
}

void meas_key(KeyCode key) {
    const std::int32_t kind = settings.meas_kind;
    if (key == KEY_PLUS) settings.meas_kind = kind >= 6 ? 0 : stepped(settings.meas_kind, 1);
    if (key == KEY_MINUS) settings.meas_kind = kind == 0 ? 6 : stepped(settings.meas_kind, -1);
}

void trig_sens_key(KeyCode key) {
    const std::int32_t vt = settings.vt;
    const std::int32_t sens = settings.trig_sens;
    if (key == KEY_RIGHT) {
        // vt - sens stays at ABOVE_TRACK or above: a band row on the track would be taken
        // away later together with the track under it.
        if (vt + sens < GRID_TOP - 1 && vt - sens > ABOVE_TRACK) {
            settings.trig_sens = stepped(settings.trig_sens, 1);
        }
    } else if (key == KEY_LEFT && sens > 0) {
        // The band has rows at even offsets below sens; the pair at offset sens - 1 is what
        // the narrower band no longer covers.
        const std::int32_t offset = sens - 1;
        if (offset >= 2 && offset % 2 == 0) {
            settings.vt = static_cast<std::uint16_t>(vt + offset);
            erase_vt_line();
            settings.vt = static_cast<std::uint16_t>(vt - offset);
            erase_vt_line();
            settings.vt = static_cast<std::uint16_t>(vt);
        }
        settings.trig_sens = stepped(settings.trig_sens, -1);
    }
}

void save_trace() {
    file_slot.rows = trace_shown;
    file_slot.vdiv = static_cast<std::uint8_t>(settings.vdiv & 0xFF);
    file_slot.tdiv = static_cast<std::uint8_t>(settings.tdiv & 0xFF);
    settings.load_no = settings.save_no;
    if (settings.save_no < 255) settings.save_no = stepped(settings.save_no, 1);
    file_saved = true;
}

void load_trace() {
    if (!file_saved) return;
    trace_replay(REPLAY_ERASE, LAYER_REF);
    ref_wave = file_slot;
    settings.vdiv = ref_wave.vdiv;
    settings.tdiv = ref_wave.tdiv;
    requests.item_dirty[ITEM_DELTA_T] = 1;
    requests.item_dirty[ITEM_TDIV] = 1;
    requests.item_dirty[ITEM_VDIV] = 1;
    trace_replay(REPLAY_DRAW, LAYER_REF);
}

// LEFT lowers and RIGHT raises value within lo..hi, without wrapping.
void bounded_number_key(KeyCode key, std::uint16_t& value, std::int32_t lo, std::int32_t hi) {
    const std::int32_t v = value;
    if (key == KEY_RIGHT && v < hi) value = stepped(value, 1);
    if (key == KEY_LEFT && v > lo) value = stepped(value, -1);
}

// What tells the T cursors (columns) from the V cursors (rows): the keys that move them,
// how far, and what takes a cursor's marks away from where it was.
struct CursorAxis {
    KeyCode raise;
    KeyCode lower;
    std::int32_t lowest;
    std::int32_t highest;
    void (*erase_arrows)(std::uint16_t);
    void (*erase_line)(std::uint16_t);
};

constexpr CursorAxis T_AXIS = {
    KEY_RIGHT, KEY_LEFT, GRID_LEFT + 1, GRID_RIGHT, erase_tcursor_arrows, erase_tcursor_line};
constexpr CursorAxis V_AXIS = {
    KEY_PLUS, KEY_MINUS, GRID_BOTTOM + 1, GRID_TOP, erase_vcursor_arrows, erase_vcursor_line};

// M shows or hides the cursor's line; the axis keys move it one step within its range.
// True when it moved.
bool cursor_key(const CursorAxis& axis, KeyCode key, std::uint16_t& own, std::uint16_t other,
                std::uint8_t& own_hidden) {
    const std::int32_t at = own;
    int delta = 0;
    if (key == axis.raise && at < axis.highest) delta = 1;
    if (key == axis.lower && at > axis.lowest) delta = -1;
    if (key == KEY_M) own_hidden = toggled(own_hidden);
    if (delta == 0) return false;
    // A shared position's line and arrows belong to the other cursor too.
    if (own != other) {
        axis.erase_arrows(own);
        axis.erase_line(own);
    }
    own = stepped(own, delta);
    return true;
}

void tcursor_key(KeyCode key, std::uint16_t& own, std::uint16_t other, std::uint8_t& own_hidden) {
    if (!cursor_key(T_AXIS, key, own, other, own_hidden)) return;
    requests.t1_line_hidden = 0;
    requests.t2_line_hidden = 0;
    requests.item_dirty[ITEM_DELTA_T] = 1;
}

void xpos_key(KeyCode key) {
    const std::int32_t x = settings.x_pos;
    if (key == KEY_RIGHT && x < TRIGGER_SEARCH_END - static_cast<std::int32_t>(acq.trig_pos)) {
        settings.x_pos = stepped(settings.x_pos, 1);
    } else if (key == KEY_LEFT && x > 0) {
        settings.x_pos = stepped(settings.x_pos, -1);
    } else {
        return;
    }
    acq.sweep_done = 0;
}

void vt_key(KeyCode key) {
    const std::int32_t vt = settings.vt;
    const std::int32_t sens = settings.trig_sens;
    int delta = 0;
    if (key == KEY_PLUS && vt < GRID_TOP - sens) delta = 1;
    // Never down to ABOVE_TRACK: the arrow heads there cover the X.POS track's end pixels,
    // which share LAYER_TRIGGER and would go with the heads when Vt moves on.
    if (key == KEY_MINUS && vt > sens + ABOVE_TRACK && vt > ABOVE_TRACK + 1) delta = -1;
    if (key == KEY_M) requests.vt_line_hidden = toggled(requests.vt_line_hidden);
    if (delta == 0) return;
    erase_vt_arrows();
    erase_vt_line();
    settings.vt = stepped(settings.vt, delta);
}

void value_action(std::uint16_t item, KeyCode key) {
    switch (item) {
        case ITEM_TRIG_MODE:
            trig_mode_key(key);
            break;
        case ITEM_VDIV:
            vdiv_key(key);
            break;
        case ITEM_TDIV:
            tdiv_key(key);
            break;
        case ITEM_YPOS:
            ypos_key(key);
            break;
        case ITEM_MEAS:
            meas_key(key);
            break;
        case ITEM_TRIG_SENS:
            trig_sens_key(key);
            break;
        case ITEM_TRIG_SLOPE:
            if (key == KEY_LEFT || key == KEY_RIGHT) {
                settings.trig_slope = toggled16(settings.trig_slope);
            }
            break;
        case ITEM_INPUT_SCALE:
            if (key == KEY_LEFT || key == KEY_RIGHT) {
                settings.input_scale = toggled16(settings.input_scale);
            }
            break;
        case ITEM_FILE_SAVE:
            if (key == KEY_M) save_trace();
            bounded_number_key(key, settings.save_no, 1, 255);
            break;
        case ITEM_FILE_LOAD:
            if (key == KEY_M) load_trace();
            bounded_number_key(key, settings.load_no, 1, 255);
            break;
        case ITEM_FOUT:
            bounded_number_key(key, settings.fout_index, 0, 15);
            break;
        case ITEM_T2:
            tcursor_key(key, settings.t2, settings.t1, requests.t2_line_hidden);
            break;
        case ITEM_T1:
            tcursor_key(key, settings.t1, settings.t2, requests.t1_line_hidden);
            break;
        case ITEM_XPOS:
            xpos_key(key);
            break;
        case ITEM_V2:
            cursor_key(V_AXIS, key, settings.v2, settings.v1, requests.v2_line_hidden);
            break;
        case ITEM_V1:
            cursor_key(V_AXIS, key, settings.v1, settings.v2, requests.v1_line_hidden);
            break;
        case ITEM_VT:
            vt_key(key);
            break;
        default:
            break;
    }
}

// Keeps vdiv inside the ranges of the input scale: 0..8 at *1, 9..11 at .1.
void realign_vdiv() {
    const std::int32_t vdiv = settings.vdiv;
    if (settings.input_scale == 0) {
        if (vdiv > 8) settings.vdiv = stepped(settings.vdiv, -3);
    } else if (vdiv < 6) {
        settings.vdiv = 9;
    } else if (vdiv < 9) {
        settings.vdiv = stepped(settings.vdiv, 3);
    }
}

}  // namespace

void menu_key_action(KeyCode key) {
    const std::uint16_t item = settings.menu_item;
    // Any key on a popup item takes its box away; the next blink request draws it again.
    if (item >= ITEM_TRIG_SLOPE && item <= ITEM_XPOS) {
        requests.popup_clear[item - ITEM_TRIG_SENS] = 1;
    }
    const std::uint8_t target = ring_target(item, key);
    if (target != STAY) {
        leave_item(item, target);
        settings.menu_item = target;
    } else {
        value_action(item, key);
    }
    if (item == ITEM_INPUT_SCALE) realign_vdiv();
}

void menu_keys_state_fields(StateIo& io) {
    io.flag(file_saved);
}

void menu_keys_reset() {
    file_saved = false;
}

#include "app/main_loop.h"

#include <array>
#include <cstddef>

#include "acquisition/samples.h"
#include "acquisition/sequencer.h"
#include "acquisition/signal.h"
#include "acquisition/trace.h"
#include "app/key_queue.h"
#include "app/menu_keys.h"
#include "app/panel.h"
#include "app/readouts.h"
#include "app/settings.h"
#include "display/furniture.h"
#include "display/lcd.h"
#include "display/palette.h"
#include "display/text.h"
#include "measure/format.h"
#include "platform/platform.h"

namespace {

constexpr std::uint8_t BLINK_STEP = 5;
constexpr std::uint8_t BLINK_LAST = 40;  // a phase above it starts the cycle again at 0
// Requesting the item at this phase lights a newly selected item without waiting for the
// next phase 0.
constexpr std::uint8_t BLINK_MIDDLE = 20;

// One pass's step of the blink phase; true when it asks for the selected item's redraw.
bool blink_step(std::uint8_t& phase) {
    if (phase > BLINK_LAST) {
        phase = 0;
        return true;
    }
    phase = static_cast<std::uint8_t>(phase + BLINK_STEP);
    return phase == BLINK_MIDDLE;
}

template <std::size_t N>
bool any_set(const std::array<std::uint8_t, N>& flags) {
    for (std::uint8_t f : flags) {
        if (f != 0) return true;
    }
    return false;
}

}  // namespace

std::uint32_t firmware_passes_to_redraw() {
    // The one-shot requests a key leaves behind are drawn by the next pass.
    if (any_set(requests.popup_clear) || requests.trig_band_clear != 0) return 1;
    // The selected item is drawn again on every lit pass and once unlit, so the picture
    // changes where the highlight does: at the first pass whose phase lights it otherwise
    // than the pass before.
    std::uint8_t phase = blink.blink_phase;
    bool lit = blink_lit(phase == 0 ? BLINK_LAST + BLINK_STEP
                                    : static_cast<std::uint8_t>(phase - BLINK_STEP));
    std::uint32_t passes = 1;
    while (blink_lit(phase) == lit) {
        lit = blink_lit(phase);
        blink_step(phase);
        ++passes;
    }
    return passes;
}

void firmware_startup() {
    draw_logo();
    draw_text(8, 87, COLOUR_GREEN, TEXT_NORMAL, "         System Initialize...");
    draw_text(8, 55, COLOUR_GREEN, TEXT_NORMAL, "            Please Wait");
    draw_text(8, 23, COLOUR_WHITE, TEXT_NORMAL, " HR7413 Oscilloscope Firmware Ver 1.0 ");
    fill_test_signal();
    host_sleep_ms(1000);
    lcd_clear();
    draw_grid();
}

void firmware_pass() {
    acquire();
    panel_refresh();
    if (settings.hold == 1) host_sleep_ms(100);

    if (blink_step(blink.blink_phase)) requests.item_dirty[settings.menu_item] = 1;

    blink.last_key = key_pop();
    if (blink.last_key == KEY_NONE) return;
    if (blink.last_key == KEY_P) {
        requests.item_dirty[ITEM_RUN_HOLD] = 1;
        if (settings.hold == 0) {
            settings.hold = 1;
        } else {
            settings.hold = 0;
            acq.acq_state = ACQ_IDLE;
        }
    }
    menu_key_action(blink.last_key);
    blink.last_key = KEY_NONE;
}

void firmware_main() {
    firmware_startup();
    while (!host_stop_requested()) firmware_pass();
}

void firmware_reset() {
    settings_reset();
    key_queue_reset();
    lcd_reset();
    samples_reset();
    signal_reset();
    trace_reset();
    panel_reset();
    readouts_reset();
    menu_keys_reset();
    num_text = NumText{};
}

#include "app/main_loop.h"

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

    if (blink.blink_phase > 40) {
        blink.blink_phase = 0;
        requests.item_dirty[settings.menu_item] = 1;
    } else {
        blink.blink_phase += 5;
        // Requesting the item at phase 20 lights a newly selected item without waiting
        // for the next phase 0.
        if (blink.blink_phase == 20) requests.item_dirty[settings.menu_item] = 1;
    }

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

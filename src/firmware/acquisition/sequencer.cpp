#include "acquisition/sequencer.h"

#include "acquisition/samples.h"
#include "acquisition/trace.h"
#include "acquisition/trigger.h"
#include "app/settings.h"
#include "display/layers.h"

namespace {

// Draws only a completed scale that has not been drawn yet: a HOLD pass after a drawn sweep
// rescales but leaves the screen alone.
void draw_if_pending() {
    if (acq.acq_state > ACQ_UNTRIGGERED && acq.sweep_done == 0) trace_draw();
}

void scale_and_draw() {
    trace_scale();
    draw_if_pending();
}

// HOLD never searches: the window is rescaled from the stored trig_pos.
void hold_rescale() {
    acq.acq_state = ACQ_TRIGGERED;
    acq.scan_count = 0;
    scale_and_draw();
}

bool search_wanted(std::uint8_t state) {
    return state == ACQ_IDLE || state == ACQ_ARMED;
}

// The start of a pass in the searching modes (AUTO, NORM, SIGN): HOLD rescales and the pass is
// done; RUN asks for a new drawing and searches when a new sweep is wanted. Returns true in RUN.
bool begin_searching_pass() {
    acq.page = 0;
    if (settings.hold != 0) {
        hold_rescale();
        return false;
    }
    acq.sweep_done = 0;
    if (search_wanted(acq.acq_state)) trigger_search();
    return true;
}

void acquire_auto() {
    if (!begin_searching_pass()) return;
    // An untriggered sweep is shown too, from trig_pos 150.
    if (acq.acq_state == ACQ_TRIGGERED || acq.acq_state == ACQ_UNTRIGGERED) trace_scale();
    draw_if_pending();
}

void acquire_norm() {
    if (!begin_searching_pass()) return;
    // Without a trigger the trace is taken away, and the state stays untriggered: no later
    // RUN pass searches again until a key action sets the state back to idle.
    if (acq.acq_state == ACQ_UNTRIGGERED) trace_replay(REPLAY_ERASE, LAYER_TRACE);
    if (acq.acq_state == ACQ_TRIGGERED) trace_scale();
    draw_if_pending();
}

void acquire_single() {
    acquire_norm();
    settings.hold = 1;
    requests.item_dirty[ITEM_RUN_HOLD] = 1;
}

void acquire_free_running() {
    acq.page = 0;
    acq.scan_count = 0;
    if (settings.hold != 0) {
        acq.acq_state = ACQ_TRIGGERED;
    } else {
        acq.acq_state = ACQ_UNTRIGGERED;
        acq.sweep_done = 0;
    }
    scale_and_draw();
}

// trace_draw advances the page at the end of each sweep and, in this mode, takes the sweep
// away again.
void acquire_scan() {
    acq.scan_count = 0;
    if (settings.hold != 0) {
        acq.acq_state = ACQ_TRIGGERED;
        acq.page = 0;
    } else {
        acq.sweep_done = 0;
        if (acq.acq_state == ACQ_IDLE) trace_replay(REPLAY_ERASE, LAYER_TRACE);
        acq.acq_state = ACQ_UNTRIGGERED;
    }
    scale_and_draw();
}

}  // namespace

void acquire() {
    switch (settings.trig_mode) {
        case MODE_AUTO:
            acquire_auto();
            break;
        case MODE_NORM:
            acquire_norm();
            break;
        case MODE_SIGN:
            acquire_single();
            break;
        case MODE_NONE:
            acquire_free_running();
            break;
        case MODE_SCAN:
            acquire_scan();
            break;
        default:
            break;
    }
}

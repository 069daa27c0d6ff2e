#include "acquisition/sequencer.h"

#include <cstdint>

#include "acquisition/capture.h"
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

enum PassStart : std::uint8_t { PASS_HELD, PASS_WAITING, PASS_RUNNING };

// The start of a pass in the searching modes (AUTO, NORM, SIGN): HOLD rescales and the pass is
// done; RUN asks for a new drawing and, when a new sweep is wanted, takes a new acquisition
// and searches it. With a probe attached, a mode that waits for its trigger (NORM, SIGN) and
// finds none puts the previous sweep back and stays idle, so the next pass acquires again
// and the screen keeps the last triggered trace.
PassStart begin_searching_pass(bool waits_for_trigger) {
    acq.page = 0;
    if (settings.hold != 0) {
        hold_rescale();
        return PASS_HELD;
    }
    if (!search_wanted(acq.acq_state)) {
        acq.sweep_done = 0;
        return PASS_RUNNING;
    }
    const bool live = capture_fresh(waits_for_trigger);
    acq.sweep_done = 0;
    trigger_search();
    if (live && waits_for_trigger && acq.acq_state == ACQ_UNTRIGGERED) {
        capture_restore();
        acq.acq_state = ACQ_IDLE;
        return PASS_WAITING;
    }
    return PASS_RUNNING;
}

void acquire_auto() {
    if (begin_searching_pass(false) != PASS_RUNNING) return;
    // An untriggered sweep is shown too, from trig_pos 150.
    if (acq.acq_state == ACQ_TRIGGERED || acq.acq_state == ACQ_UNTRIGGERED) trace_scale();
    draw_if_pending();
}

// Returns PASS_WAITING while a probe's signal has not yet fired the trigger.
PassStart acquire_norm() {
    const PassStart start = begin_searching_pass(true);
    if (start != PASS_RUNNING) return start;
    // Without a trigger the trace is taken away, and the state stays untriggered: no later
    // RUN pass searches again until a key action sets the state back to idle.
    if (acq.acq_state == ACQ_UNTRIGGERED) trace_replay(REPLAY_ERASE, LAYER_TRACE);
    if (acq.acq_state == ACQ_TRIGGERED) trace_scale();
    draw_if_pending();
    return PASS_RUNNING;
}

// A single sweep holds once it has fired (or, with the fixed memory, after one search).
void acquire_single() {
    if (acquire_norm() == PASS_WAITING) return;
    settings.hold = 1;
    requests.item_dirty[ITEM_RUN_HOLD] = 1;
}

void acquire_free_running() {
    acq.page = 0;
    acq.scan_count = 0;
    if (settings.hold != 0) {
        acq.acq_state = ACQ_TRIGGERED;
    } else {
        capture_fresh(false);  // every free-running sweep is a new acquisition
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
        // A walk through the pages starts from a new acquisition.
        if (acq.acq_state == ACQ_IDLE) {
            trace_replay(REPLAY_ERASE, LAYER_TRACE);
            capture_fresh(false);
        }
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

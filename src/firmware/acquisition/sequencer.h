// The acquisition sequencer: one pass of search, scale and draw per trigger mode and
// RUN/HOLD, driven by acq.acq_state.
#pragma once

void acquire();

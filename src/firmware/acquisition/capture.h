// Fresh acquisitions from the host's probe: with a probe attached the sample memory is
// captured anew whenever the sequencer starts a new acquisition, and a triggered mode that
// finds no trigger in it can go back to the sweep it showed before.
#pragma once

// Captures the whole sample memory at the current range, time base, Y.POS and Fo; with
// keep_replaced, remembering the memory, trig_pos and sweep_done it replaces, for a mode that
// may go back to the sweep it showed. false, with nothing changed, when the host has no probe.
bool capture_fresh(bool keep_replaced);

// Puts back what the last successful capture_fresh with keep_replaced replaced.
void capture_restore();

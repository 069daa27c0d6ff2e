// Fresh acquisitions from the host's probe: with a probe attached the sample memory is
// captured anew whenever the sequencer starts a new acquisition, and a triggered mode that
// finds no trigger in it can go back to the sweep it showed before.
#pragma once

// Captures the whole sample memory at the current range, time base, Y.POS and Fo, remembering
// the memory, trig_pos and sweep_done it replaces. false, with nothing changed, when the
// host has no probe.
bool capture_fresh();

// Puts back what the last successful capture_fresh replaced.
void capture_restore();

// Pause and single step at the host level: the firmware thread waits at the gate between two
// passes while the host holds it paused, and a step lets exactly one pass through. The
// device knows nothing of it (its own HOLD is another thing); keys pushed meanwhile wait in
// the device's queue as they would during a long pass.
#pragma once

// Host thread.
void pause_gate_set(bool paused);
bool pause_gate_paused();
// While paused: lets one more pass through.
void pause_gate_step();
// Wakes a waiting firmware thread after host_request_stop.
void pause_gate_release();
// Before the firmware thread starts: what the thread runs when asked while it waits at the
// gate (a picture or a recording of the paused frame), nullptr for nothing.
void pause_gate_serve(void (*serve)());
// Has a waiting firmware thread run the serve hook once, at once; otherwise it runs at the
// next wait.
void pause_gate_request();

// Firmware thread, before a pass: returns once the pass may run, or false when a stop ended
// the wait. Requests made meanwhile run the serve hook here, outside the gate's lock.
bool pause_gate_wait();

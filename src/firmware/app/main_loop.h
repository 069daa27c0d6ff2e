// The firmware's entry: the start-up sequence, then main-loop passes until the host asks
// the firmware to stop.
#pragma once

void firmware_startup();
void firmware_pass();
void firmware_main();
// Puts every firmware structure back to its power-on state (for tests and the runner).
void firmware_reset();

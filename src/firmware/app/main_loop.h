// The firmware's entry: the start-up sequence, then main-loop passes until the host asks
// the firmware to stop.
#pragma once

#include <cstdint>

void firmware_startup();
void firmware_pass();
void firmware_main();
// Between passes: the passes from now to the first whose panel refresh has something to draw
// when no key comes (1: the next one); the trace (with the markers and the position bar)
// may still change on any pass.
std::uint32_t firmware_passes_to_redraw();
// Puts every firmware structure back to its power-on state (for tests and the runner).
void firmware_reset();

// The firmware's front door for hosts: power on with the host's options, run a main-loop
// pass, push a key, read the frame. Hosts drive the device only through these calls and never
// write firmware structures themselves; readers that only look (the state document, tests)
// may still read them between passes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "acquisition/signal.h"
#include "app/key_queue.h"
#include "display/lcd.h"

// What the host chooses at power-on, before the start-up sequence runs.
struct PowerOnOptions {
    SignalSource signal;        // what the start-up puts into the sample memory
    std::uint16_t battery = 4;  // battery indicator state: 0 empty .. 3 full, 4 USB
};

inline constexpr std::uint16_t BATTERY_STATE_MAX = 4;

// Every firmware structure back to its power-on state; no pixel is drawn.
void core_reset();
// core_reset, then the options, then the start-up sequence (logo, test signal, the 1000 ms
// wait, the cleared screen with the grid). Runs on the firmware thread.
void core_power_on(const PowerOnOptions& options);
// One main-loop pass (it takes at most one key). Firmware thread.
void core_run_pass();
// Between passes: how many passes from now until the first whose panel refresh has
// something to draw, if no key comes (1: the next one). The trace, and the markers and
// position bar drawn with it, may change on any pass.
std::uint32_t core_passes_to_redraw();
// Start-up, then passes until the host requests a stop. Firmware thread.
void core_run(const PowerOnOptions& options);

// Between passes (firmware thread): the sample memory refilled from signal as the start-up
// fills it, as if the probe had been moved to another point.
void core_set_signal(const SignalSource& signal);

// Host thread: queues a key for a later pass; with two keys pending it is dropped.
void core_push_key(KeyCode key);
// The same, saying whether the queue took the key: a host that records its session keeps
// only those.
bool core_offer_key(KeyCode key);
// True while a pushed key waits for a pass to take it. Any thread.
bool core_key_pending();
// Keys the passes have taken since power-on. Any thread.
std::uint64_t core_keys_taken();

// The firmware's state as bytes (app/firmware_state.h): every field that shapes later
// passes, little-endian, field by field. Between passes, on the firmware thread or while
// none runs. The size is that of the state there is now.
std::size_t core_state_size();
// Writes the state into out: the bytes used, or 0 when out is too small.
std::size_t core_save_state(std::span<std::uint8_t> out);
// Carries on from a saved state instead of power-on: true when bytes were one whole state
// with every field in range, false with nothing changed otherwise. The pixels that change
// reach the host as drawing does.
bool core_load_state(std::span<const std::uint8_t> bytes);

// The LCD memory as the firmware last drew it: element y * 320 + x, row 0 at the bottom.
// Read between passes, or while no firmware thread runs.
std::span<const std::uint16_t, LCD_WIDTH * LCD_HEIGHT> core_frame();

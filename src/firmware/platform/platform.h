// The platform seam: everything the firmware reaches outside itself. The firmware owns this
// header; every host (the desktop window, the headless runner, the benchmark and test hosts)
// implements it. Naming rule: each call the firmware makes to its host is host_*.
#pragma once

#include <cstdint>
#include <span>

#include "platform/recursive_lock.h"

// The one lock of the process. Guards the key queue and the host screen surface. Every pixel
// store happens under it: every drawing operation (a trace draw or replay, a text, a marker,
// the popup clear, the X.POS bar, the grid, the logo, the screen clear) holds it from its first
// pixel to its last, so a host that copies the surface under it never sees half an operation,
// and a key push or a paint waits at most one operation.
extern RecursiveLock screen_lock;

// Stores one pixel (host colour: red bits 0..7, green 8..15, blue 16..23) into the host's
// copy of the LCD. Row 0..239 from the bottom, column 0..319; callers keep them in range and
// hold screen_lock. Only pixels that change are sent: the host's copy is the frame's.
void host_put_pixel(std::uint32_t colour, std::uint16_t row, std::uint16_t column);

// Sleeps for ms milliseconds; returns at once when a stop has been requested.
void host_sleep_ms(std::uint32_t ms);

// Calendar time in whole seconds.
std::int64_t host_time_seconds();

// True once the host has asked the firmware thread to stop.
bool host_stop_requested();

// What an analog front end needs to fill the sample memory: the input range and time base
// the acquisition runs at, the Y.POS row that ground is measured from, and the frequency the
// device's own Fo output is set to (fout_index), for a probe hooked to that output.
struct CaptureRequest {
    std::uint16_t vdiv;
    std::uint16_t tdiv;
    std::uint16_t y_pos;
    std::uint16_t fout_index;
};

// Asks the host for a fresh acquisition of the whole sample memory from its probe. Returns
// false, and leaves the memory untouched, when no probe is attached.
bool host_capture(const CaptureRequest& request, std::span<std::uint16_t> memory);

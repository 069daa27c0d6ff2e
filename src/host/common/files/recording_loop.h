// How a recording goes on after its last value. A capture is often shorter than an
// acquisition and rarely ends where a period ends, so it is looped at a whole number of the
// periods found in its values, which leaves no seam; without a period it plays once and
// holds its last value. The choice is made once, when the file is read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/common/seam/probe.h"

enum RecordingLoop : std::uint8_t {
    LOOP_PERIOD,  // a whole number of periods, or once and hold when none is found
    LOOP_WHOLE,   // the whole recording, its last value leading back to the first
    LOOP_OFF,     // once, then the last value held
};

// The period of values in samples (a fraction allowed), or 0 when they hold none: the mean
// spacing of their crossings through the middle level, kept only when the values shifted by
// it match themselves.
double recording_period(std::span<const float> values);

// Sets r.loop and r.hold_last for mode, and returns the line that says what was chosen and
// how long the loop is ("probe file 'a.csv': a period of 1 ms; it loops every 2 periods,
// 2 ms of its 2.4 ms").
std::string choose_recording_loop(Recording& r, RecordingLoop mode);

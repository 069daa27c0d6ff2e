// The seven waveform measurements over the whole sample memory, drawn in the measurement
// field of the top status line in HOLD.
#pragma once

#include <cstdint>

enum MeasKind : std::uint8_t {
    MEAS_FREQN = 0,
    MEAS_CYCLE = 1,
    MEAS_DUTY = 2,
    MEAS_VPP = 3,
    MEAS_VRMS = 4,
    MEAS_VAVG_AC = 5,
    MEAS_VAVG_DC = 6,
};

void measure_show();
std::int32_t isqrt(std::int32_t a);

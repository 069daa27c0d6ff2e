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

// The selected measurement: its value in hertz, nanoseconds, thousandths of a percent or
// microvolts, and the unit text that goes with the value's size. shown is false (value 0,
// unit null) when the field is to be left as it is.
struct Measurement {
    bool shown;
    std::int64_t value;
    const char* unit;
};

// Computes the measurement selected by meas_kind from the sample memory; draws nothing.
Measurement measure_compute();
// Computes the selected measurement and draws its number and unit at row 224 from column 231.
void measure_show();
// floor(sqrt(a)) for a >= 0; 0 for a negative a.
std::int32_t isqrt(std::int32_t a);

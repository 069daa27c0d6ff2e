// Signal sources for the sample memory: a description of a waveform (triangle, sine, square,
// sawtooth, dc, noise or a table of values) and the integer generator that writes 4096 samples
// from it. The power-on source is the built-in test triangle.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "acquisition/samples.h"

enum SignalKind : std::uint8_t {
    SIGNAL_TRIANGLE = 0,
    SIGNAL_SINE = 1,
    SIGNAL_SQUARE = 2,
    SIGNAL_SAWTOOTH = 3,
    SIGNAL_DC = 4,
    SIGNAL_NOISE = 5,
    SIGNAL_TABLE = 6,
};

inline constexpr std::uint16_t SIGNAL_PERIOD_MIN = 2;
inline constexpr std::uint16_t SIGNAL_PERIOD_MAX = 4096;
inline constexpr std::uint16_t SIGNAL_VALUE_MAX = 4095;
inline constexpr std::uint8_t SIGNAL_DUTY_MIN = 1;
inline constexpr std::uint8_t SIGNAL_DUTY_MAX = 99;
inline constexpr int SIGNAL_TABLE_SIZE = SAMPLE_COUNT;

// Every kind reads sample i of the unshifted waveform at i + phase: a phase moves the waveform
// phase samples to the left (it starts phase samples into its period, or into the noise
// sequence or the table). A delay d is phase = period - d. Each kind uses only its own fields:
//   triangle  period, min, max, phase: min at 0, rising for period/2 samples (rounded down)
//             to max, falling over the remaining samples back towards min; an odd period
//             therefore falls one sample more slowly than it rises, but reaches max exactly.
//   sine      period, min, max, phase: starts at the midpoint, rising; max at a quarter.
//   square    period, min, max, phase, duty: max for round(period * duty / 100) samples,
//             then min; each level lasts at least one sample.
//   sawtooth  period, min, max, phase: min at 0 rising to max at period - 1, then back to min.
//   dc        level.
//   noise     min, max, seed, phase: uniform over min..max, a function of seed and index only.
//   table     table, count, phase: table[(i + phase) mod count], repeated from the start; a
//             table with no values gives all zeros.
// Values between the end points are rounded to the nearest count. Out-of-range fields are
// clamped (period to 2..4096, values to 0..4095, min to max, duty to 1..99, count to 4096)
// rather than trusted.
struct SignalSource {
    std::uint8_t kind = SIGNAL_TRIANGLE;
    std::uint16_t period = 120;
    std::uint16_t min = 740;
    std::uint16_t max = 3140;
    std::uint16_t phase = 0;
    std::uint8_t duty = 50;  // percent of the period at max (square)
    std::uint32_t seed = 1;
    std::uint16_t level = 1940;  // dc
    std::uint16_t count = 0;     // values held in table
    std::array<std::uint16_t, SIGNAL_TABLE_SIZE> table{};
};

// The source fill_test_signal reads; the host may replace it before start-up.
extern SignalSource signal_source;

// signal_source back to the built-in triangle.
void signal_reset();

// Writes all 4096 samples of src into out.
void signal_fill(const SignalSource& src, std::span<std::uint16_t, SAMPLE_COUNT> out);

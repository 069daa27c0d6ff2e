// The signal at the probe tip, in volts and seconds: a generated waveform (sine, square,
// triangle, sawtooth, pulse, dc, noise) with added Gaussian noise, or a recording (a CSV or
// WAV capture) played in time; and the analog front end that samples it into ADC codes at
// an input range and time base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum ProbeKind : std::uint8_t {
    PROBE_SINE,
    PROBE_SQUARE,
    PROBE_TRIANGLE,
    PROBE_SAWTOOTH,
    PROBE_PULSE,
    PROBE_DC,
    PROBE_NOISE,
    PROBE_RECORDING,
    PROBE_FOUT,  // the device's Fo output: a square at the frequency its Fo item names
};

// The bounds every recording reader holds a file to: the values kept (64 MiB of them) and
// the time between two values, whose range keeps every instant's place in the recording a
// finite number that fits the sample index.
inline constexpr std::size_t RECORDING_MAX_VALUES = std::size_t{1} << 24;
inline constexpr double RECORDING_MIN_INTERVAL = 1e-12;  // seconds: 1 THz
inline constexpr double RECORDING_MAX_INTERVAL = 1e3;    // seconds: 1 mHz
// The largest magnitude of a value, in volts: far beyond any range, well inside a float.
inline constexpr double RECORDING_MAX_VOLTS = 1e9;

// A recorded capture: values in volts, one every interval seconds. After loop samples' time
// it starts again from the first (loop 0: the whole recording, the last value leading back to
// the first), or, with hold_last, it stays at its last value for ever.
struct Recording {
    std::string format;  // "csv" or "wav"
    std::string path;    // as given
    std::vector<float> volts;
    double interval = 0;  // seconds between values
    double start = 0;     // the time of the first value in the file (reported only)
    std::string channel;  // the column or channel played, as the file names it
    double loop = 0;      // samples, a fraction allowed: a whole number of the signal's periods
    bool hold_last = false;

    // wav: the volts an integer sample's full scale was read as, to read the file again
    double full_scale = 1;
};

struct ProbeSignal {
    ProbeKind kind = PROBE_SINE;
    double freq = 1000;  // Hz
    double vpp = 2;      // volts peak to peak
    double offset = 0;   // volts added
    double phase = 0;    // degrees into the period at time 0
    double duty = 50;    // percent of the period high (square, pulse)
    double noise = 0;    // volts rms of Gaussian noise added (the whole signal for noise)
    std::uint32_t seed = 1;
    Recording recording;  // PROBE_RECORDING only
};

// The probe's name for a kind ("sine" ... "noise", or the recording's format).
const char* probe_kind_name(const ProbeSignal& probe);

// The voltage at the tip t_ns nanoseconds after power-on. The noise is a function of seed
// and time only, so the same instant reads the same in every capture.
double probe_volts(const ProbeSignal& probe, std::int64_t t_ns);

// The ADC code whose raw row at vdiv is y_pos + volts / uv_per_row[vdiv]: the row-to-code
// scaling of the range inverted exactly (the smallest code reaching that row) and clamped to
// 0..4095, so a signal beyond the range clips at the rails.
std::uint16_t volts_to_code(double volts, std::uint16_t vdiv, std::uint16_t y_pos);

// Fills memory with sample i taken at t0_ns + i * ns_per_column[tdiv]: the codes
// probe_sample_plain gives, by loops that step through the capture.
void probe_sample(const ProbeSignal& probe, std::int64_t t0_ns, std::uint16_t vdiv,
                  std::uint16_t tdiv, std::uint16_t y_pos, std::span<std::uint16_t> memory);

// Whether any code lies on a rail, 0 or SIGNAL_VALUE_MAX, where the front end clamps a
// signal beyond the ADC's reach.
bool codes_on_rail(std::span<const std::uint16_t> codes);

// The lanes probe_sample works codes out in at a time: the widest the processor has (0, the
// default: 8 floats or 4 doubles with AVX2), or 4 floats and 2 doubles on any, which a test
// asks for to check the narrower loops.
void probe_lanes(int lanes);

// The same capture one sample at a time, as the model states it: the code of probe_volts at
// each instant, except a sine's, which rotates a unit vector from the first instant's phase by
// one sample's turn a sample.
void probe_sample_plain(const ProbeSignal& probe, std::int64_t t0_ns, std::uint16_t vdiv,
                        std::uint16_t tdiv, std::uint16_t y_pos, std::span<std::uint16_t> memory);

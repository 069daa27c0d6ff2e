#include "host/common/seam/probe.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "acquisition/samples.h"
#include "acquisition/signal.h"

namespace {

constexpr double NS = 1e-9;
constexpr double UV = 1e-6;

// A splitmix64 finaliser: the noise is a pure function of seed and instant.
constexpr std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in (0, 1]: never 0, so the logarithm below stays finite.
double unit_uniform(std::uint64_t z) {
    return static_cast<double>((z >> 11) + 1) * 0x1.0p-53;
}

// A standard normal value by Box-Muller from two hashes of (seed, instant).
double gaussian(std::uint32_t seed, std::int64_t t_ns) {
    const std::uint64_t key = mix64(seed + 0x9E3779B97F4A7C15ull);
    const std::uint64_t a = mix64(key ^ static_cast<std::uint64_t>(t_ns));
    const std::uint64_t b = mix64(a + 0x632BE59BD9B4E019ull);
    return std::sqrt(-2.0 * std::log(unit_uniform(a))) *
           std::cos(2.0 * std::numbers::pi * unit_uniform(b));
}

// Position 0..1 within the period at t_ns.
double cycle_at(const ProbeSignal& p, std::int64_t t_ns) {
    const double cycles = static_cast<double>(t_ns) * NS * p.freq + p.phase / 360.0;
    return cycles - std::floor(cycles);
}

// The waveform between -1 and 1.
double unit_wave(const ProbeSignal& p, std::int64_t t_ns) {
    const double c = cycle_at(p, t_ns);
    switch (p.kind) {
        case PROBE_SINE:
            return std::sin(2.0 * std::numbers::pi * c);
        case PROBE_SQUARE:
        case PROBE_PULSE:
            return c < p.duty / 100.0 ? 1.0 : -1.0;
        case PROBE_TRIANGLE:  // from the minimum up to the maximum at half the period
            return c < 0.5 ? 4.0 * c - 1.0 : 3.0 - 4.0 * c;
        case PROBE_SAWTOOTH:
            return 2.0 * c - 1.0;
        default:
            return 0.0;
    }
}

// Linear between the recorded values; after the loop's length back to the first value (the
// whole recording's: the last value leads back to the first), or the last value held.
double recorded(const Recording& r, std::int64_t t_ns) {
    const std::size_t n = r.volts.size();
    if (n == 0 || r.interval <= 0) return 0.0;
    double pos = static_cast<double>(t_ns) * NS / r.interval;
    if (r.hold_last) {
        if (!(pos < static_cast<double>(n - 1))) return r.volts[n - 1];
        pos = std::max(pos, 0.0);
    } else {
        const double span = r.loop > 0 ? r.loop : static_cast<double>(n);
        // fmod is exact where pos - floor(pos / span) * span rounds below 0 for a long run.
        pos = std::fmod(pos, span);
        if (pos < 0) pos += span;
    }
    const auto i = std::min(static_cast<std::size_t>(pos), n - 1);
    const double frac = pos - static_cast<double>(i);
    const double a = r.volts[i];
    const double b = r.volts[(i + 1) % n];
    return a + (b - a) * frac;
}

}  // namespace

const char* probe_kind_name(const ProbeSignal& probe) {
    switch (probe.kind) {
        case PROBE_SINE:
            return "sine";
        case PROBE_SQUARE:
            return "square";
        case PROBE_TRIANGLE:
            return "triangle";
        case PROBE_SAWTOOTH:
            return "sawtooth";
        case PROBE_PULSE:
            return "pulse";
        case PROBE_DC:
            return "dc";
        case PROBE_NOISE:
            return "noise";
        case PROBE_RECORDING:
            return probe.recording.format.c_str();
        case PROBE_FOUT:
            return "fo";
    }
    return "?";
}

double probe_volts(const ProbeSignal& probe, std::int64_t t_ns) {
    double v = probe.offset;
    if (probe.kind == PROBE_RECORDING) {
        v += recorded(probe.recording, t_ns);
    } else {
        v += 0.5 * probe.vpp * unit_wave(probe, t_ns);
    }
    if (probe.noise > 0) v += probe.noise * gaussian(probe.seed, t_ns);
    return v;
}

namespace {

// The range's volts-to-code scaling: row = y_pos + volts / volts_per_row, and code * gain >>
// shift inverted, taking the smallest code whose row reaches row so that a whole row (0 V at
// Y.POS) comes back as itself. Both scalings are products with constants: a capture makes
// 4096 of these.
struct AdcScale {
    double rows_per_volt;
    double codes_per_row;
    double y_pos;

    AdcScale(std::uint16_t vdiv, std::uint16_t y)
        : rows_per_volt(1.0 / (uv_per_row[vdiv] * UV)),
          codes_per_row(std::ldexp(1.0, shift_tab[vdiv]) / gain_tab[vdiv]),
          y_pos(y) {}

    std::uint16_t code(double volts) const {
        const double c = (y_pos + volts * rows_per_volt) * codes_per_row;
        if (!(c > 0)) return 0;
        if (c >= SIGNAL_VALUE_MAX) return SIGNAL_VALUE_MAX;
        // The ceiling, without the library call it costs where the CPU has no rounding
        // instruction.
        const auto whole = static_cast<std::uint16_t>(c);
        return static_cast<std::uint16_t>(whole < c ? whole + 1 : whole);
    }
};

// A sine sampled on an even grid by rotating a unit vector: one complex product a sample
// instead of a sine, drifting by parts in 10^12 over a capture.
void sample_sine(const ProbeSignal& p, std::int64_t t0_ns, std::int64_t step_ns,
                 const AdcScale& adc, std::span<std::uint16_t> memory) {
    const double start = 2.0 * std::numbers::pi * cycle_at(p, t0_ns);
    const double turn = static_cast<double>(step_ns) * NS * p.freq;
    const double advance = 2.0 * std::numbers::pi * (turn - std::floor(turn));
    double re = std::cos(start);
    double im = std::sin(start);
    const double step_re = std::cos(advance);
    const double step_im = std::sin(advance);
    const double amplitude = 0.5 * p.vpp;
    for (std::size_t i = 0; i < memory.size(); ++i) {
        double v = p.offset + amplitude * im;
        if (p.noise > 0)
            v += p.noise * gaussian(p.seed, t0_ns + static_cast<std::int64_t>(i) * step_ns);
        memory[i] = adc.code(v);
        const double next_re = re * step_re - im * step_im;
        im = re * step_im + im * step_re;
        re = next_re;
    }
}

}  // namespace

std::uint16_t volts_to_code(double volts, std::uint16_t vdiv, std::uint16_t y_pos) {
    return AdcScale(vdiv, y_pos).code(volts);
}

void probe_sample(const ProbeSignal& probe, std::int64_t t0_ns, std::uint16_t vdiv,
                  std::uint16_t tdiv, std::uint16_t y_pos, std::span<std::uint16_t> memory) {
    const std::int64_t step = ns_per_column[tdiv];
    const AdcScale adc(vdiv, y_pos);
    if (probe.kind == PROBE_SINE) {
        sample_sine(probe, t0_ns, step, adc, memory);
        return;
    }
    for (std::size_t i = 0; i < memory.size(); ++i) {
        memory[i] = adc.code(probe_volts(probe, t0_ns + static_cast<std::int64_t>(i) * step));
    }
}

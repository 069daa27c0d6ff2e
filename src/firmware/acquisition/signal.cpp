#include "acquisition/signal.h"

SignalSource signal_source;

namespace {

// pi / 2 in Q30.
constexpr std::int64_t HALF_PI_Q30 = 1686629713;
constexpr std::int64_t ONE_Q30 = std::int64_t{1} << 30;

// sin(x) for x in 0..pi/2, argument and result in Q30: the Taylor series up to x^15, whose
// remainder at pi/2 is below 1e-9. Every product stays below 2^63.
constexpr std::int64_t sin_q30(std::int64_t x) {
    const std::int64_t x2 = (x * x) >> 30;
    std::int64_t term = x;
    std::int64_t sum = x;
    for (std::int64_t n = 1; n <= 7; ++n) {
        term = -((term * x2) >> 30) / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}
static_assert(sin_q30(0) == 0);
static_assert(sin_q30(HALF_PI_Q30) > ONE_Q30 - 8 && sin_q30(HALF_PI_Q30) < ONE_Q30 + 8);

// sin(2 pi p / period) in Q30 for p in 0..period-1, folded onto the first quadrant.
std::int64_t sine_at(std::uint32_t p, std::uint32_t period) {
    const std::uint32_t quarter = (4 * p) / period;
    std::uint32_t r = (4 * p) % period;
    if (quarter & 1) r = period - r;  // second and fourth quadrants mirror the first
    const std::int64_t x = (HALF_PI_Q30 * r + period / 2) / period;
    const std::int64_t s = sin_q30(x);
    return quarter >= 2 ? -s : s;
}

// A murmur-style 32-bit finaliser: the noise is a pure function of seed and index.
constexpr std::uint32_t mix32(std::uint32_t z) {
    z ^= z >> 16;
    z *= 0x7FEB352Du;
    z ^= z >> 15;
    z *= 0x846CA68Bu;
    z ^= z >> 16;
    return z;
}

// lo + span * num / den, rounded to the nearest count.
std::uint16_t scaled(std::uint32_t lo, std::uint32_t span, std::uint32_t num, std::uint32_t den) {
    return static_cast<std::uint16_t>(lo + (span * num + den / 2) / den);
}

template <typename T>
T clamp_to(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void signal_reset() {
    signal_source = SignalSource{};
}

void signal_fill(const SignalSource& src, std::span<std::uint16_t, SAMPLE_COUNT> out) {
    const std::uint32_t period = clamp_to(src.period, SIGNAL_PERIOD_MIN, SIGNAL_PERIOD_MAX);
    const std::uint32_t hi = src.max > SIGNAL_VALUE_MAX ? SIGNAL_VALUE_MAX : src.max;
    const std::uint32_t lo = src.min > hi ? hi : src.min;
    const std::uint32_t span = hi - lo;
    const std::uint32_t phase = src.phase;

    switch (src.kind) {
        case SIGNAL_TRIANGLE: {
            const std::uint32_t rise = period / 2;
            const std::uint32_t fall = period - rise;
            for (std::uint32_t i = 0; i < SAMPLE_COUNT; ++i) {
                const std::uint32_t p = (i + phase) % period;
                out[i] = p <= rise ? scaled(lo, span, p, rise) : scaled(lo, span, period - p, fall);
            }
            break;
        }
        case SIGNAL_SINE:
            for (std::uint32_t i = 0; i < SAMPLE_COUNT; ++i) {
                const std::int64_t s = sine_at((i + phase) % period, period);
                out[i] = static_cast<std::uint16_t>(lo + ((span * (ONE_Q30 + s) + ONE_Q30) >> 31));
            }
            break;
        case SIGNAL_SQUARE: {
            const std::uint32_t duty = clamp_to(src.duty, SIGNAL_DUTY_MIN, SIGNAL_DUTY_MAX);
            const std::uint32_t high = clamp_to((period * duty + 50) / 100, 1u, period - 1);
            for (std::uint32_t i = 0; i < SAMPLE_COUNT; ++i) {
                out[i] = static_cast<std::uint16_t>((i + phase) % period < high ? hi : lo);
            }
            break;
        }
        case SIGNAL_SAWTOOTH:
            for (std::uint32_t i = 0; i < SAMPLE_COUNT; ++i) {
                out[i] = scaled(lo, span, (i + phase) % period, period - 1);
            }
            break;
        case SIGNAL_DC: {
            const std::uint16_t level = src.level > SIGNAL_VALUE_MAX ? SIGNAL_VALUE_MAX : src.level;
            for (auto& s : out) s = level;
            break;
        }
        case SIGNAL_NOISE: {
            const std::uint32_t key = mix32(src.seed);
            for (std::uint32_t i = 0; i < SAMPLE_COUNT; ++i) {
                const std::uint64_t z = mix32((i + phase) * 0x9E3779B9u + key);
                out[i] = static_cast<std::uint16_t>(lo + ((z * (span + 1)) >> 32));
            }
            break;
        }
        case SIGNAL_TABLE: {
            const std::uint32_t count =
                src.count > SIGNAL_TABLE_SIZE ? SIGNAL_TABLE_SIZE : src.count;
            for (std::uint32_t i = 0; i < SAMPLE_COUNT; ++i) {
                const std::uint16_t v = count == 0 ? 0 : src.table[(i + phase) % count];
                out[i] = v > SIGNAL_VALUE_MAX ? SIGNAL_VALUE_MAX : v;
            }
            break;
        }
        default:  // an unknown kind clears the memory rather than leave stale samples
            for (auto& s : out) s = 0;
            break;
    }
}

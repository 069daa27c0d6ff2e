#include "host/common/seam/probe.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "acquisition/samples.h"
#include "acquisition/signal.h"

namespace {

constexpr double NS = 1e-9;
constexpr double UV = 1e-6;

// A splitmix64 finaliser: turns the seed into the key of its noise sequence.
constexpr std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top Bits bits of the 128-bit product of a and b, its halves folded together by exclusive
// or. Each half is shifted before the two are folded: so GCC keeps them in registers, where
// folding them first sent them through the stack.
template <int Bits>
inline std::uint64_t folded_product_top(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ using Wide = unsigned __int128;
    const Wide p = static_cast<Wide>(a) * b;
    return (static_cast<std::uint64_t>(p) >> (64 - Bits)) ^
           static_cast<std::uint64_t>(p >> (128 - Bits));
#else
    const std::uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32;
    const std::uint64_t b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
    const std::uint64_t lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo;
    const std::uint64_t lo_hi = a_lo * b_hi, hi_hi = a_hi * b_hi;
    const std::uint64_t cross = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFFu) + lo_hi;
    const std::uint64_t high = hi_hi + (hi_lo >> 32) + (cross >> 32);
    return (((cross << 32) | (lo_lo & 0xFFFFFFFFu)) ^ high) >> (64 - Bits);
#endif
}

// The noise draws one of NORMAL_COUNT equally likely values an instant: the standard normal
// distribution's quantiles at the middles of NORMAL_COUNT equal slices of probability (out
// to 4.17 rms), scaled so that their rms is exactly 1. Their mean is 0 by symmetry.
constexpr int NORMAL_BITS = 16;
constexpr std::size_t NORMAL_COUNT = std::size_t{1} << NORMAL_BITS;

void fill_normal_quantiles(std::array<float, NORMAL_COUNT>& table) {
    // Outward from the median, each quantile by Newton's method on the upper tail
    // 0.5 erfc(x / sqrt 2) from the one before it, which lies close.
    std::array<double, NORMAL_COUNT / 2> upper{};
    double x = 0;
    double squares = 0;
    for (std::size_t k = 0; k < upper.size(); ++k) {
        const double tail = (static_cast<double>(upper.size() - 1 - k) + 0.5) / NORMAL_COUNT;
        for (int step = 0; step < 4; ++step) {
            const double density = std::exp(-0.5 * x * x) / std::sqrt(2 * std::numbers::pi);
            x += (0.5 * std::erfc(x / std::numbers::sqrt2) - tail) / density;
        }
        upper[k] = x;
        squares += 2 * x * x;
    }
    const double scale = 1 / std::sqrt(squares / NORMAL_COUNT);
    for (std::size_t k = 0; k < upper.size(); ++k) {
        const auto z = static_cast<float>(upper[k] * scale);
        table[NORMAL_COUNT / 2 + k] = z;
        table[NORMAL_COUNT / 2 - 1 - k] = -z;
    }
}

const float* normal_quantiles() {
    static std::array<float, NORMAL_COUNT> table;  // static storage: too large for a stack
    static const bool filled = (fill_normal_quantiles(table), true);
    (void)filled;
    return table.data();
}

// The noise of a seed: a standard normal value an instant, a pure function of the two.
// The instant steps an odd multiplier's multiples on from the seed's key, and the product
// of that with a scrambled copy of itself, folded, picks the quantile from its top bits.
struct NoiseSource {
    const float* quantiles = normal_quantiles();
    std::uint64_t key;

    explicit NoiseSource(std::uint32_t seed) : key(mix64(seed + 0x9E3779B97F4A7C15ull)) {}

    // The instant's word, and the quantile a word picks. The words of evenly spaced instants
    // step by a constant, which a loop over a capture adds instead of multiplying.
    static constexpr std::uint64_t STEP = 0xA0761D6478BD642Full;
    std::uint64_t word(std::int64_t t_ns) const {
        return key + static_cast<std::uint64_t>(t_ns) * STEP;
    }
    static std::size_t pick(std::uint64_t x) {
        return folded_product_top<NORMAL_BITS>(x, x ^ 0xE7037ED1A0B428DBull);
    }

    double operator()(std::int64_t t_ns) const { return quantiles[pick(word(t_ns))]; }
};

double gaussian(std::uint32_t seed, std::int64_t t_ns) {
    return NoiseSource(seed)(t_ns);
}

// Position 0..1 within the period at t_ns.
double cycle_at(const ProbeSignal& p, std::int64_t t_ns) {
    const double cycles = static_cast<double>(t_ns) * NS * p.freq + p.phase / 360.0;
    return cycles - std::floor(cycles);
}

// The waveform between -1 and 1 at position c (0..1) of the period.
template <ProbeKind Kind>
double unit_wave_at(double c, double duty) {
    if constexpr (Kind == PROBE_SINE) {
        return std::sin(2.0 * std::numbers::pi * c);
    } else if constexpr (Kind == PROBE_SQUARE || Kind == PROBE_PULSE) {
        return c < duty ? 1.0 : -1.0;
    } else if constexpr (Kind == PROBE_TRIANGLE) {  // from the minimum up to the maximum at half
        return c < 0.5 ? 4.0 * c - 1.0 : 3.0 - 4.0 * c;
    } else if constexpr (Kind == PROBE_SAWTOOTH) {
        return 2.0 * c - 1.0;
    } else {
        return 0.0;
    }
}

double unit_wave(const ProbeSignal& p, std::int64_t t_ns) {
    const double c = cycle_at(p, t_ns);
    const double duty = p.duty / 100.0;
    switch (p.kind) {
        case PROBE_SINE:
            return unit_wave_at<PROBE_SINE>(c, duty);
        case PROBE_SQUARE:
        case PROBE_PULSE:
            return unit_wave_at<PROBE_SQUARE>(c, duty);
        case PROBE_TRIANGLE:
            return unit_wave_at<PROBE_TRIANGLE>(c, duty);
        case PROBE_SAWTOOTH:
            return unit_wave_at<PROBE_SAWTOOTH>(c, duty);
        default:
            return 0.0;
    }
}

// A recording's position at t_ns: values played since the first, with a fraction.
double recording_position(const Recording& r, std::int64_t t_ns) {
    return static_cast<double>(t_ns) * NS / r.interval;
}

// The value at a position: linear between the recorded values; after the loop's length back
// to the first value (the whole recording's: the last value leads back to the first), or the
// last value held.
double recording_value(const Recording& r, double pos) {
    const std::size_t n = r.volts.size();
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

double recorded(const Recording& r, std::int64_t t_ns) {
    if (r.volts.empty() || r.interval <= 0) return 0.0;
    return recording_value(r, recording_position(r, t_ns));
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

constexpr double CODE_MAX = SIGNAL_VALUE_MAX;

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

    // The code as a real number, before the rails and the ceiling.
    double level(double volts) const { return (y_pos + volts * rows_per_volt) * codes_per_row; }

    std::uint16_t code(double volts) const {
        const double c = level(volts);
        if (!(c > 0)) return 0;
        if (c >= CODE_MAX) return SIGNAL_VALUE_MAX;
        // The ceiling, without the library call it costs where the CPU has no rounding
        // instruction.
        const auto whole = static_cast<std::uint16_t>(c);
        return static_cast<std::uint16_t>(whole < c ? whole + 1 : whole);
    }

    // Codes per volt: how far a level moves for an error in the volts.
    double slope() const { return rows_per_volt * codes_per_row; }
};

// floor(x) for |x| below 2^50 without the library call: adding and taking away 1.5 * 2^52
// rounds x to the nearest whole number, which is one too high where x was rounded up.
inline double floor_small(double x) {
    const double r = (x + 0x1.8p52) - 0x1.8p52;
    return r > x ? r - 1.0 : r;
}

// Whether a level computed to within err of the exact one may give another code: it lies
// within err of a whole level (the ceiling's steps and both rails are whole levels).
inline bool near_code_step(double c, double err) {
    const double nearest = (c + 0x1.8p52) - 0x1.8p52;
    return c > -err && c < CODE_MAX + err && std::fabs(c - nearest) < err;
}

// Two lanes of doubles and of 64-bit words, for the loops the compiler does not turn into
// vector code by itself. Each lane rounds exactly as the scalar operation does.
typedef double Pair __attribute__((vector_size(16)));
typedef std::int64_t PairMask __attribute__((vector_size(16)));

inline Pair select(PairMask m, Pair a, Pair b) {
    return reinterpret_cast<Pair>((m & reinterpret_cast<PairMask>(a)) |
                                  (~m & reinterpret_cast<PairMask>(b)));
}

inline Pair floor_small(Pair x) {
    const Pair r = (x + 0x1.8p52) - 0x1.8p52;
    return r - reinterpret_cast<Pair>((r > x) & reinterpret_cast<PairMask>(Pair{1.0, 1.0}));
}

// The loops below take a capture a block at a time, their volts in a buffer on the stack.
constexpr std::size_t BLOCK = 64;

// Instants as doubles are exact below 2^53 ns; the loops keep well inside.
constexpr double EXACT_INSTANTS = 0x1p52;

// The sample numbers first and first + 1 of a pair of lanes.
inline Pair lane_numbers(std::size_t first) {
    return Pair{static_cast<double>(first), static_cast<double>(first + 1)};
}

// The loops that work out many codes at once take twice the lanes where the compiler can
// target the processors that have 256-bit vectors (AVX2), when the one running does; a test
// may ask for the narrower ones, which give the same codes.
#if defined(__x86_64__) && defined(__GNUC__)
#define HR7413_EIGHT_LANES 1
#endif

int lanes_asked = 0;  // 0: the widest the processor has

bool wide_lanes() {
#if defined(HR7413_EIGHT_LANES)
    static const bool has = __builtin_cpu_supports("avx2");
    return has && lanes_asked != 4;
#else
    return false;
#endif
}

// W lanes of doubles and of 64-bit words: the Pair, or four where the vectors are wider.
template <int W>
struct DoubleLanes;
template <>
struct DoubleLanes<2> {
    using F = Pair;
    using I = PairMask;
};
template <>
struct DoubleLanes<4> {
    typedef double F __attribute__((vector_size(32)));
    typedef std::int64_t I __attribute__((vector_size(32)));
};

// The noise block_codes adds to a block's volts: the word of its first instant, the step from
// one instant's to the next, and the rms. A signal without noise gets none, and leaves the
// quantiles' table unmade.
struct BlockNoise {
    const float* quantiles = nullptr;
    std::uint64_t x = 0;
    std::uint64_t dx = 0;
    double rms = 0;

    BlockNoise(const ProbeSignal& p, std::int64_t t_ns, std::int64_t step_ns) {
        if (!(p.noise > 0)) return;
        const NoiseSource source(p.seed);
        quantiles = source.quantiles;
        x = source.word(t_ns);
        dx = static_cast<std::uint64_t>(step_ns) * NoiseSource::STEP;
        rms = p.noise;
    }
};

// The codes of n volts (BLOCK at most) with W lanes at a time, each in the low half of its
// word, 0 .. 4096 (the upper rail, 4095, is the caller's to cap), inlined into the caller that
// has vectors that wide. Each lane rounds as the scalar code() does, whatever the width. With
// Noisy, the noise is added to the volts first, rounded as probe_volts adds it, and with
// Guard the sums are left in volts for the samples the caller takes again.
template <int W, bool Guard, bool Noisy>
[[gnu::always_inline]] inline bool block_code_words(const AdcScale& adc,
                                                    std::array<double, BLOCK>& volts, double err,
                                                    std::size_t n, std::int64_t* words,
                                                    const BlockNoise* noise) {
    using F = typename DoubleLanes<W>::F;
    using I = typename DoubleLanes<W>::I;
    // No helper takes or gives these vectors: where they are 256 bits that would be a call
    // across the baseline ABI. The scaling as locals: the stores through volts might alias it.
    const I magnitude = I{} + 0x7FFFFFFFFFFFFFFFll;
    const double y_pos = adc.y_pos, rows_per_volt = adc.rows_per_volt;
    const double codes_per_row = adc.codes_per_row;
    const double rms = Noisy ? noise->rms : 0.0;
    const float* quantiles = Noisy ? noise->quantiles : nullptr;
    std::uint64_t x = Noisy ? noise->x : 0;
    const std::uint64_t dx = Noisy ? noise->dx : 0;
    for (std::size_t j = n; j % W != 0; ++j) volts[j] = volts[n - 1];
    I near{};
    for (std::size_t j = 0; j < n; j += W) {
        F v;
        std::memcpy(&v, &volts[j], sizeof v);
        if constexpr (Noisy) {
            // The picks are scalar work on other units than the vectors': in the same loop the
            // two overlap.
            std::array<std::uint32_t, W> picks;
            for (int k = 0; k < W; ++k, x += dx) {
                picks[k] = static_cast<std::uint32_t>(NoiseSource::pick(x));
            }
            F q;
            for (int k = 0; k < W; ++k) q[k] = quantiles[picks[k]];
            v += rms * q;
            if constexpr (Guard) std::memcpy(&volts[j], &v, sizeof v);
        }
        const F level = (y_pos + v * rows_per_volt) * codes_per_row;
        // Half a code beyond the rails the ceiling, once capped, is the rail's, and a level
        // lies within err < 1/2 of a whole one only if it did before: one rounding serves
        // code() and near_code_step. Below 2^51 a sum with 1.5 * 2^52 holds its nearest whole
        // number in its low bits; the ceiling is one more where the level lay above it (a true
        // comparison is -1). NaN goes to the lower rail, as in code().
        F c = level > -0.5 ? level : -0.5;
        c = c < CODE_MAX + 0.5 ? c : CODE_MAX + 0.5;
        const F shifted = c + 0x1.8p52;
        const F whole = shifted - 0x1.8p52;
        const I code = reinterpret_cast<I>(shifted) - (whole < c);
        std::memcpy(&words[j], &code, sizeof code);
        if constexpr (Guard) {
            near |= reinterpret_cast<F>(reinterpret_cast<I>(c - whole) & magnitude) < err;
        }
    }
    if (!Guard) return false;
    // Past a half code every level is near by this measure.
    if (!(err < 0.5)) return true;
    bool any = false;
    for (int k = 0; k < W; ++k) any = any || near[k] != 0;
    return any;
}

// The codes of n words (their halves as block_code_words leaves them) into out, the words
// past n up to a multiple of 16 set to 0 first. A code of 0 .. 4096 is capped at the upper
// rail by taking away its bit 12 shifted down to 1: 4096 is the one with it set.
void pack_codes(std::array<std::int64_t, BLOCK>& words, std::size_t n, std::uint16_t* out) {
#if defined(__SSE2__)
    std::fill(words.begin() + static_cast<std::ptrdiff_t>(n),
              words.begin() + static_cast<std::ptrdiff_t>((n + 15) / 16 * 16), 0);
    std::array<std::uint16_t, BLOCK> codes;
    std::uint16_t* to = n % 8 == 0 ? out : codes.data();
    for (std::size_t j = 0; j < n; j += 8) {
        const auto* at = reinterpret_cast<const float*>(&words[j]);
        const __m128i low =
            _mm_castps_si128(_mm_shuffle_ps(_mm_loadu_ps(at), _mm_loadu_ps(at + 4), 0x88));
        const __m128i high =
            _mm_castps_si128(_mm_shuffle_ps(_mm_loadu_ps(at + 8), _mm_loadu_ps(at + 12), 0x88));
        const __m128i eight = _mm_packs_epi32(low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + j),
                         _mm_sub_epi16(eight, _mm_srli_epi16(eight, 12)));
    }
    if (to != out) std::memcpy(out, codes.data(), n * sizeof codes[0]);
#else
    for (std::size_t j = 0; j < n; ++j) {
        const auto code = static_cast<std::uint16_t>(words[j]);
        out[j] = static_cast<std::uint16_t>(code - (code >> 12));
    }
#endif
}

#if defined(HR7413_EIGHT_LANES)
// pack_codes sixteen at a time.
__attribute__((target("avx2"))) void pack_codes_sixteen(std::array<std::int64_t, BLOCK>& words,
                                                        std::size_t n, std::uint16_t* out) {
    std::fill(words.begin() + static_cast<std::ptrdiff_t>(n),
              words.begin() + static_cast<std::ptrdiff_t>((n + 15) / 16 * 16), 0);
    std::array<std::uint16_t, BLOCK> codes;
    std::uint16_t* to = n % 16 == 0 ? out : codes.data();
    // The two packs leave pairs of codes in the order of this permutation.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (std::size_t j = 0; j < n; j += 16) {
        const auto* at = reinterpret_cast<const float*>(&words[j]);
        const __m256i ab = _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_loadu_ps(at), _mm256_loadu_ps(at + 8), 0x88));
        const __m256i cd = _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_loadu_ps(at + 16), _mm256_loadu_ps(at + 24), 0x88));
        const __m256i sixteen = _mm256_permutevar8x32_epi32(_mm256_packus_epi32(ab, cd), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + j),
                            _mm256_sub_epi16(sixteen, _mm256_srli_epi16(sixteen, 12)));
    }
    if (to != out) std::memcpy(out, codes.data(), n * sizeof codes[0]);
}

template <bool Guard, bool Noisy>
__attribute__((target("avx2"))) bool block_codes_four(const AdcScale& adc,
                                                      std::array<double, BLOCK>& volts, double err,
                                                      std::size_t n, std::uint16_t* out,
                                                      const BlockNoise* noise) {
    std::array<std::int64_t, BLOCK> words;
    const bool near = block_code_words<4, Guard, Noisy>(adc, volts, err, n, words.data(), noise);
    pack_codes_sixteen(words, n, out);
    return near;
}
#endif

template <bool Guard, bool Noisy>
bool block_codes_any(const AdcScale& adc, std::array<double, BLOCK>& volts, double err,
                     std::size_t n, std::uint16_t* out, const BlockNoise* noise) {
#if defined(HR7413_EIGHT_LANES)
    if (wide_lanes()) return block_codes_four<Guard, Noisy>(adc, volts, err, n, out, noise);
#endif
    std::array<std::int64_t, BLOCK> words;
    const bool near = block_code_words<2, Guard, Noisy>(adc, volts, err, n, words.data(), noise);
    pack_codes(words, n, out);
    return near;
}

// The codes of n volts (BLOCK at most) into out, the block's noise added first where the
// signal has noise. With Guard, whether any level may lie within err of a code step
// (near_code_step holds for none where it does not).
template <bool Guard>
bool block_codes(const AdcScale& adc, std::array<double, BLOCK>& volts, double err, std::size_t n,
                 std::uint16_t* out, const BlockNoise& noise) {
    if (noise.rms > 0) return block_codes_any<Guard, true>(adc, volts, err, n, out, &noise);
    return block_codes_any<Guard, false>(adc, volts, err, n, out, nullptr);
}

// The codes of n volts without noise.
template <bool Guard>
bool block_codes(const AdcScale& adc, std::array<double, BLOCK>& volts, double err, std::size_t n,
                 std::uint16_t* out) {
    return block_codes_any<Guard, false>(adc, volts, err, n, out, nullptr);
}

// The codes of a steady level plus each of the noise's NORMAL_COUNT values at one range: a
// noisy level's capture then costs a pick and a read a sample. Kept for the last level, noise
// and range, so a capture at the same settings as the one before works out none of them.
struct NoiseCodes {
    bool valid = false;
    double level = 0;
    double noise = 0;
    double rows_per_volt = 0;
    double codes_per_row = 0;
    double y_pos = 0;
    std::array<std::uint16_t, NORMAL_COUNT> codes{};
};

const std::uint16_t* noise_codes(double level, double noise, const AdcScale& adc) {
    // One table a thread: static storage, too large for a stack.
    thread_local NoiseCodes table;
    if (table.valid && table.level == level && table.noise == noise &&
        table.rows_per_volt == adc.rows_per_volt && table.codes_per_row == adc.codes_per_row &&
        table.y_pos == adc.y_pos) {
        return table.codes.data();
    }
    // The volts and their codes exactly as a block of samples gets them.
    const float* quantiles = normal_quantiles();
    std::array<double, BLOCK> volts{};
    for (std::size_t first = 0; first < NORMAL_COUNT; first += BLOCK) {
        for (std::size_t j = 0; j < BLOCK; ++j) {
            volts[j] = level + noise * static_cast<double>(quantiles[first + j]);
        }
        block_codes<false>(adc, volts, 0, BLOCK, &table.codes[first]);
    }
    table.valid = true;
    table.level = level;
    table.noise = noise;
    table.rows_per_volt = adc.rows_per_volt;
    table.codes_per_row = adc.codes_per_row;
    table.y_pos = adc.y_pos;
    return table.codes.data();
}

// The codes a table gives for the picks of the words x, x + dx, ... into memory.
void pick_codes_plain(const std::uint16_t* codes, std::uint64_t x, std::uint64_t dx,
                      std::span<std::uint16_t> memory) {
    for (std::uint16_t& code : memory) {
        code = codes[NoiseSource::pick(x)];
        x += dx;
    }
}

#if defined(HR7413_EIGHT_LANES)
// pick_codes with half the picks on vectors: the scalar products leave the vector units idle,
// and the two run side by side. Four lanes of 32-bit products make each 128-bit product,
// carries and all, its high half's top bits and the top bits of its low half (bits 16 .. 31 of
// the sum of the middle partial products) folded as NoiseSource::pick folds them.
__attribute__((target("avx2"))) void pick_codes_four(const std::uint16_t* codes, std::uint64_t x,
                                                     std::uint64_t dx,
                                                     std::span<std::uint16_t> memory) {
    const std::size_t n = memory.size();
    std::size_t i = 0;
    const __m256i scramble = _mm256_set1_epi64x(static_cast<long long>(0xE7037ED1A0B428DBull));
    const __m256i low_half = _mm256_set1_epi64x(0xFFFFFFFF);
    const __m256i step = _mm256_set1_epi64x(static_cast<long long>(8 * dx));
    __m256i words =
        _mm256_setr_epi64x(static_cast<long long>(x), static_cast<long long>(x + dx),
                           static_cast<long long>(x + 2 * dx), static_cast<long long>(x + 3 * dx));
    std::uint64_t scalar = x + 4 * dx;
    for (; i + 8 <= n; i += 8) {
        const __m256i y = _mm256_xor_si256(words, scramble);
        const __m256i x_high = _mm256_srli_epi64(words, 32), y_high = _mm256_srli_epi64(y, 32);
        const __m256i p00 = _mm256_mul_epu32(words, y), p01 = _mm256_mul_epu32(words, y_high);
        const __m256i p10 = _mm256_mul_epu32(x_high, y), p11 = _mm256_mul_epu32(x_high, y_high);
        const __m256i mid = _mm256_add_epi64(
            _mm256_srli_epi64(p00, 32),
            _mm256_add_epi64(_mm256_and_si256(p01, low_half), _mm256_and_si256(p10, low_half)));
        const __m256i high = _mm256_add_epi64(
            _mm256_add_epi64(p11, _mm256_srli_epi64(p01, 32)),
            _mm256_add_epi64(_mm256_srli_epi64(p10, 32), _mm256_srli_epi64(mid, 32)));
        alignas(32) std::array<std::uint64_t, 4> picks;
        _mm256_store_si256(reinterpret_cast<__m256i*>(picks.data()),
                           _mm256_xor_si256(_mm256_and_si256(_mm256_srli_epi64(mid, 16),
                                                             _mm256_set1_epi64x(0xFFFF)),
                                            _mm256_srli_epi64(high, 48)));
        words = _mm256_add_epi64(words, step);
        for (std::size_t k = 4; k < 8; ++k, scalar += dx) {
            memory[i + k] = codes[NoiseSource::pick(scalar)];
        }
        scalar += 4 * dx;
        for (std::size_t k = 0; k < 4; ++k) memory[i + k] = codes[picks[k]];
    }
    pick_codes_plain(codes, x + i * dx, dx, memory.subspan(i));
}
#endif

void pick_codes(const std::uint16_t* codes, std::uint64_t x, std::uint64_t dx,
                std::span<std::uint16_t> memory) {
#if defined(HR7413_EIGHT_LANES)
    if (wide_lanes()) return pick_codes_four(codes, x, dx, memory);
#endif
    pick_codes_plain(codes, x, dx, memory);
}

// The plain sine: a unit vector rotated by one sample's turn a sample, one complex product a
// sample instead of a sine, drifting by parts in 10^12 over a capture.
struct SineRotor {
    double re, im, step_re, step_im;

    SineRotor(double start, double advance)
        : re(std::cos(start)), im(std::sin(start)), step_re(std::cos(advance)),
          step_im(std::sin(advance)) {}

    void next() {
        const double next_re = re * step_re - im * step_im;
        im = re * step_im + im * step_re;
        re = next_re;
    }
};

struct SinePhase {
    double start;    // radians at the first instant
    double advance;  // radians a sample
};

SinePhase sine_phase(const ProbeSignal& p, std::int64_t t0_ns, std::int64_t step_ns) {
    const double turn = static_cast<double>(step_ns) * NS * p.freq;
    return {2.0 * std::numbers::pi * cycle_at(p, t0_ns),
            2.0 * std::numbers::pi * (turn - std::floor(turn))};
}

double sine_volts(const ProbeSignal& p, double im) {
    return p.offset + 0.5 * p.vpp * im;
}

void sample_sine_plain(const ProbeSignal& p, std::int64_t t0_ns, std::int64_t step_ns,
                       const AdcScale& adc, std::span<std::uint16_t> memory) {
    const SinePhase phase = sine_phase(p, t0_ns, step_ns);
    SineRotor rotor(phase.start, phase.advance);
    const NoiseSource noise(p.seed);
    for (std::size_t i = 0; i < memory.size(); ++i) {
        double v = sine_volts(p, rotor.im);
        if (p.noise > 0) v += p.noise * noise(t0_ns + static_cast<std::int64_t>(i) * step_ns);
        memory[i] = adc.code(v);
        rotor.next();
    }
}

// The sine's volts of a block from its first sample's rotation and the table of rotations on
// from it, W lanes at a time, inlined into the caller that has vectors that wide.
struct SineBlock {
    double offset, amplitude, base_re, base_im;
    const std::array<double, BLOCK>& turn_re;
    const std::array<double, BLOCK>& turn_im;
};

template <int W>
[[gnu::always_inline]] inline void sine_block_lanes(const SineBlock& b, std::size_t n,
                                                    std::array<double, BLOCK>& volts) {
    using F = typename DoubleLanes<W>::F;
    const double offset = b.offset, amplitude = b.amplitude;
    const double base_re = b.base_re, base_im = b.base_im;
    for (std::size_t j = 0; j < n; j += W) {
        F re, im;
        std::memcpy(&re, &b.turn_re[j], sizeof re);
        std::memcpy(&im, &b.turn_im[j], sizeof im);
        const F v = offset + amplitude * (base_re * im + base_im * re);
        std::memcpy(&volts[j], &v, sizeof v);
    }
}

#if defined(HR7413_EIGHT_LANES)
__attribute__((target("avx2"))) void sine_block_four(const SineBlock& b, std::size_t n,
                                                     std::array<double, BLOCK>& volts) {
    sine_block_lanes<4>(b, n, volts);
}
#endif

// The volts of n samples (BLOCK at most), and any up to a whole number of fours past them.
void sine_block(const SineBlock& b, std::size_t n, std::array<double, BLOCK>& volts) {
#if defined(HR7413_EIGHT_LANES)
    if (wide_lanes()) return sine_block_four(b, n, volts);
#endif
    sine_block_lanes<2>(b, n, volts);
}

// The sine with no chain from one sample to the next: a block's first sample rotated on from
// the one before by a block's turn, the others from it by a table of rotations made by
// squaring, so the products of a block are independent and run on vectors. These values lie
// within parts in 10^14 of the true sine, and the plain rotor's within parts in 10^12, so
// their codes agree except where a level lies within that of a code step; those samples are
// taken from the rotor itself, run on to them.
void sample_sine(const ProbeSignal& p, std::int64_t t0_ns, std::int64_t step_ns,
                 const AdcScale& adc, std::span<std::uint16_t> memory) {
    const SinePhase phase = sine_phase(p, t0_ns, step_ns);
    std::array<double, BLOCK> turn_re{}, turn_im{};
    turn_re[0] = 1;
    turn_re[1] = std::cos(phase.advance);
    turn_im[1] = std::sin(phase.advance);
    for (std::size_t j = 2; j < BLOCK; ++j) {
        const std::size_t a = j / 2, b = j - a;
        turn_re[j] = turn_re[a] * turn_re[b] - turn_im[a] * turn_im[b];
        turn_im[j] = turn_re[a] * turn_im[b] + turn_im[a] * turn_re[b];
    }
    const double block_re = std::cos(BLOCK * phase.advance);
    const double block_im = std::sin(BLOCK * phase.advance);
    double base_re = std::cos(phase.start);
    double base_im = std::sin(phase.start);

    const double amplitude = 0.5 * p.vpp;
    const double swing = std::fabs(p.offset) + amplitude + 5 * p.noise;
    const double err = (amplitude * 1e-10 + swing * 1e-14) * adc.slope() + 1e-9;

    // The samples to take from the rotor; more than this many and it runs them all.
    std::array<std::size_t, 64> doubtful{};
    std::size_t doubtful_count = 0;

    std::array<double, BLOCK> volts{};
    for (std::size_t first = 0; first < memory.size(); first += BLOCK) {
        const std::size_t n = std::min(BLOCK, memory.size() - first);
        sine_block({p.offset, amplitude, base_re, base_im, turn_re, turn_im}, n, volts);
        const BlockNoise noise(p, t0_ns + static_cast<std::int64_t>(first) * step_ns, step_ns);
        if (block_codes<true>(adc, volts, err, n, &memory[first], noise)) {
            for (std::size_t j = 0; j < n; ++j) {
                if (!near_code_step(adc.level(volts[j]), err)) continue;
                if (doubtful_count == doubtful.size()) {
                    sample_sine_plain(p, t0_ns, step_ns, adc, memory);
                    return;
                }
                doubtful[doubtful_count++] = first + j;
            }
        }
        const double next_re = base_re * block_re - base_im * block_im;
        base_im = base_re * block_im + base_im * block_re;
        base_re = next_re;
    }
    if (doubtful_count == 0) return;
    SineRotor rotor(phase.start, phase.advance);
    const NoiseSource noise(p.seed);
    std::size_t i = 0;
    for (std::size_t k = 0; k < doubtful_count; ++k) {
        for (; i < doubtful[k]; ++i) rotor.next();
        double v = sine_volts(p, rotor.im);
        if (p.noise > 0) v += p.noise * noise(t0_ns + static_cast<std::int64_t>(i) * step_ns);
        memory[i] = adc.code(v);
    }
}

// A generated waveform other than the sine, each sample's position in the period and volts
// computed as probe_volts does, two lanes at a time.
template <ProbeKind Kind>
void sample_wave(const ProbeSignal& p, std::int64_t t0_ns, std::int64_t step_ns,
                 const AdcScale& adc, std::span<std::uint16_t> memory) {
    const double t0 = static_cast<double>(t0_ns);
    const double step = static_cast<double>(step_ns);
    const double amplitude = 0.5 * p.vpp;
    const double duty = p.duty / 100.0;
    const double phase = p.phase / 360.0;
    const bool noisy = p.noise > 0;
    if constexpr (Kind == PROBE_DC) {
        if (!noisy) {
            std::fill(memory.begin(), memory.end(), adc.code(p.offset + amplitude * 0.0));
            return;
        }
        const std::uint16_t* codes = noise_codes(p.offset + amplitude * 0.0, p.noise, adc);
        const NoiseSource noise(p.seed);
        pick_codes(codes, noise.word(t0_ns),
                   static_cast<std::uint64_t>(step_ns) * NoiseSource::STEP, memory);
        return;
    }
    if constexpr (Kind == PROBE_SQUARE) {
        if (!noisy) {  // two codes only
            const std::int64_t high = adc.code(p.offset + amplitude * 1.0);
            const std::int64_t low = adc.code(p.offset + amplitude * -1.0);
            std::array<std::uint16_t, 2> pair{};
            std::size_t i = 0;
            for (; i + 1 < memory.size(); i += 2) {
                const Pair cycles = (t0 + lane_numbers(i) * step) * NS * p.freq + phase;
                const PairMask up = cycles - floor_small(cycles) < duty;
                const PairMask code = (up & high) | (~up & low);
                pair = {static_cast<std::uint16_t>(code[0]), static_cast<std::uint16_t>(code[1])};
                std::memcpy(&memory[i], pair.data(), sizeof pair);
            }
            if (i < memory.size()) {
                const double cycles = (t0 + static_cast<double>(i) * step) * NS * p.freq + phase;
                memory[i] = cycles - floor_small(cycles) < duty ? high : low;
            }
            return;
        }
    }
    std::array<double, BLOCK> volts{};
    for (std::size_t first = 0; first < memory.size(); first += BLOCK) {
        const std::size_t n = std::min(BLOCK, memory.size() - first);
        if constexpr (Kind == PROBE_DC) {
            std::fill_n(volts.begin(), n, p.offset + amplitude * 0.0);
        } else {
            for (std::size_t j = 0; j < n; j += 2) {
                const Pair cycles = (t0 + lane_numbers(first + j) * step) * NS * p.freq + phase;
                const Pair c = cycles - floor_small(cycles);
                Pair unit;
                if constexpr (Kind == PROBE_SQUARE) {
                    unit = select(c < duty, Pair{1.0, 1.0}, Pair{-1.0, -1.0});
                } else if constexpr (Kind == PROBE_TRIANGLE) {
                    unit = select(c < 0.5, 4.0 * c - 1.0, 3.0 - 4.0 * c);
                } else {
                    unit = 2.0 * c - 1.0;
                }
                const Pair v = p.offset + amplitude * unit;
                std::memcpy(&volts[j], &v, j + 1 < n ? sizeof v : sizeof v[0]);
            }
        }
        const BlockNoise noise(p, t0_ns + static_cast<std::int64_t>(first) * step_ns, step_ns);
        block_codes<false>(adc, volts, 0, n, &memory[first], noise);
    }
}

// Whether a waveform's positions in the period stay where floor_small is exact.
bool cycles_small(const ProbeSignal& p, std::int64_t t0_ns, std::int64_t last_ns) {
    const double phase = p.phase / 360.0;
    const double a = static_cast<double>(t0_ns) * NS * p.freq + phase;
    const double b = static_cast<double>(last_ns) * NS * p.freq + phase;
    return std::fabs(a) < 0x1p50 && std::fabs(b) < 0x1p50;
}

// How a generated waveform comes round again within a capture: after `length` samples the
// phase is back within `drift` turns of where it was, over the whole capture.
struct Repeat {
    std::size_t length = 0;  // 0: not within a quarter of the capture
    double drift = 0;
};

constexpr std::size_t MAX_REPEAT = 1024;

// The shortest such run for a turn a sample: the denominators of the turn's continued
// fraction are the candidates, each checked directly, the rounding of its product included.
Repeat find_repeat(double turn, std::size_t count, double tol) {
    const double longest = static_cast<double>(std::min(count / 4, MAX_REPEAT));
    if (!(std::fabs(turn) < 0x1p40)) return {};
    double rest = turn - std::floor(turn);
    double shorter = 0;
    double length = 1;
    for (int term = 0; term < 40 && length <= longest; ++term) {
        const double turns = length * turn;
        const double off = std::fabs(turns - floor_small(turns + 0.5)) + 0x1p-50 * std::fabs(turns);
        const double drift = off * std::ceil(static_cast<double>(count) / length);
        if (drift <= tol) return {static_cast<std::size_t>(length), drift};
        const double frac = rest - std::floor(rest);
        if (frac == 0) break;
        rest = 1 / frac;
        const double next = std::floor(rest) * length + shorter;
        shorter = length;
        length = next;
    }
    return {};
}

// The volts a recording's value may change by per value played about wrapped position w:
// the line w lies on, and the one either side where w lies within `near` of its end.
double local_slopes(const float* v, std::size_t count, double w, double near) {
    const std::size_t i = std::min(static_cast<std::size_t>(w), count - 1);
    const std::size_t next = i + 1 == count ? 0 : i + 1;
    const double frac = w - static_cast<double>(i);
    const double a = v[i];
    const double b = v[next];
    double slopes = std::fabs(b - a);
    if (frac < near) slopes += std::fabs(a - static_cast<double>(v[i == 0 ? count - 1 : i - 1]));
    if (frac > 1 - near) {
        slopes += std::fabs(static_cast<double>(v[next + 1 == count ? 0 : next + 1]) - b);
    }
    return slopes;
}

// W lanes of floats and of 32-bit words. Eight of them where the compiler can target the
// processors that have them, taken where the one running does.
template <int W>
struct Lanes;
template <>
struct Lanes<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef std::int32_t I __attribute__((vector_size(16)));
    typedef std::uint32_t U __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef std::int32_t I __attribute__((vector_size(32)));
    typedef std::uint32_t U __attribute__((vector_size(32)));
};

// Four lanes of floats, for the scans over a recording's values.
using Quad = Lanes<4>::F;
using QuadMask = Lanes<4>::I;

inline Quad load_quad(const float* p) {
    Quad q;
    std::memcpy(&q, p, sizeof q);
    return q;
}

inline Quad quad_magnitude(Quad x) {
    return reinterpret_cast<Quad>(reinterpret_cast<QuadMask>(x) & 0x7FFFFFFF);
}

inline Quad quad_max(Quad a, Quad b) {
    const QuadMask m = a > b;
    return reinterpret_cast<Quad>((m & reinterpret_cast<QuadMask>(a)) |
                                  (~m & reinterpret_cast<QuadMask>(b)));
}

// The largest step between neighbours among v[first] .. v[last] and the largest magnitude.
void scan_values(const float* v, std::size_t first, std::size_t last, double& steepest,
                 double& largest) {
    Quad steep{0, 0, 0, 0};
    Quad big{0, 0, 0, 0};
    std::size_t k = first;
    for (; k + 4 <= last; k += 4) {
        const Quad a = load_quad(v + k);
        steep = quad_max(steep, quad_magnitude(load_quad(v + k + 1) - a));
        big = quad_max(big, quad_magnitude(a));
    }
    double s = std::max(std::max(steep[0], steep[1]), std::max(steep[2], steep[3]));
    double b = std::max(std::max(big[0], big[1]), std::max(big[2], big[3]));
    for (; k < last; ++k) {
        s = std::max(s, std::fabs(static_cast<double>(v[k + 1]) - v[k]));
        b = std::max(b, std::fabs(static_cast<double>(v[k])));
    }
    steepest = s;
    largest = std::max(b, std::fabs(static_cast<double>(v[last])));
}


// A recording's values at a capture's instants, stepped through without a division a sample:
// each instant's position taken as the first one's, wrapped as recording_value wraps it, plus
// i samples' steps, wrapped again by a product with 1 / the loop's length (or, where the last
// value is held, clamped there). Each position lies within `slack` values of the one
// probe_volts takes, so each value within the steepest line about it times that, plus the
// rounding. Where a loop shorter than the recording jumps from its end back to the first
// value, a position that near the jump may lie on the other side of it.
class RecordingSteps {
public:
    RecordingSteps(const ProbeSignal& p, double first_pos, double step, double slack,
                   const AdcScale& adc)
        : v_(p.recording.volts.data()),
          count_(p.recording.volts.size()),
          n_(static_cast<double>(count_)),
          span_(p.recording.loop > 0 ? p.recording.loop : n_),
          per_span_(1 / span_),
          hold_(p.recording.hold_last),
          seam_(!hold_ && p.recording.loop > 0),
          start_(hold_ ? first_pos : first_pos - std::floor(first_pos / span_) * span_),
          step_(step),
          slack_(slack),
          offset_(p.offset),
          rounding_(5 * p.noise + std::fabs(p.offset)),
          codes_per_volt_(adc.slope()),
          quick_(adc, p.offset, step, span_ + n_) {}

    // The volts (the noise not added) of samples first .. first + len (BLOCK at most), and
    // the error bound of their levels, one for the block. A sample next to a loop's jump has
    // its flag in `seam` set, and the result's `seam` says whether any has.
    struct Block {
        double err;
        bool seam;
    };
    Block fill(std::size_t first, std::size_t len, double* volts, bool* seam) const {
        std::array<double, BLOCK> pos{};
        const double held = n_ - 1;
        for (std::size_t j = 0; j < len; j += 2) {
            Pair w = start_ + lane_numbers(first + j) * step_;
            if (hold_) {
                w = select(w < held, w, Pair{held, held});
            } else {
                w -= floor_small(w * per_span_) * span_;
                w = select(w < 0.0, w + span_, w);
                w = select(w < span_, w, w - span_);
            }
            std::memcpy(&pos[j], &w, sizeof w);
        }
        const auto last = static_cast<std::int64_t>(count_ - 1);
        const double lo = pos[0];
        const double hi = pos[len - 1];
        double steepest = 0;
        double largest = 0;
        if (hold_ && lo >= held) {
            // Held throughout: the value probe_volts takes there, or one a slack's way up the
            // last line.
            const double a = v_[count_ - 1];
            std::fill_n(volts, len, offset_ + a);
            steepest = std::fabs(a - static_cast<double>(v_[count_ - 2]));
            largest = std::fabs(a);
        } else if (hi >= lo && hi - lo <= 4.0 * BLOCK &&
                   (hold_ || step_ * static_cast<double>(len) < span_) &&
                   static_cast<std::int64_t>(lo) >= 1 && static_cast<std::int64_t>(hi) + 2 <= last) {
            // In order, within a stretch of the values and clear of both ends: the lines the
            // positions lie on and the one either side bound the block.
            const auto k0 = static_cast<std::size_t>(lo);
            const auto k1 = static_cast<std::size_t>(hi);
            scan_values(v_, k0 - 1, k1 + 2, steepest, largest);
            for (std::size_t j = 0; j < len; ++j) {
                const auto k = static_cast<std::int64_t>(pos[j]);
                const double a = v_[k];
                const double b = v_[k + 1];
                volts[j] = offset_ + (a + (b - a) * (pos[j] - static_cast<double>(k)));
            }
        } else {
            for (std::size_t j = 0; j < len; ++j) {
                // A signed conversion: the unsigned one costs a branch on this path.
                const auto i = std::min(static_cast<std::int64_t>(pos[j]), last);
                const std::int64_t next = i == last ? 0 : i + 1;
                const double a = v_[i];
                const double b = v_[next];
                const double frac = pos[j] - static_cast<double>(i);
                volts[j] = offset_ + (a + (b - a) * frac);
                const bool near = frac < slack_ || frac > 1 - slack_;
                steepest = std::max(steepest, near ? local_slopes(v_, count_, pos[j], slack_)
                                                   : std::fabs(b - a));
                largest = std::max(largest, std::max(std::fabs(a), std::fabs(b)));
            }
        }
        bool any_seam = false;
        if (seam_) {
            const double near = 2 * slack_;
            for (std::size_t j = 0; j < len; ++j) {
                seam[j] = pos[j] < near || pos[j] > span_ - near;
                any_seam |= seam[j];
            }
        }
        const double err =
            (steepest * slack_ + 0x1p-48 * (2 * largest + rounding_)) * 2 * codes_per_volt_ + 1e-9;
        return {err, any_seam};
    }

    // The codes of samples first .. first + len (BLOCK at most) where the recording has no
    // noise and their positions run in order over a stretch of the values clear of both ends
    // and of a loop's jump, a whole number of eights; false, having done nothing, where they
    // do not. The samples whose level the floats leave in doubt are taken from probe_volts.
    bool codes(std::size_t first, std::size_t len, const AdcScale& adc, const ProbeSignal& p,
               std::int64_t t0_ns, std::int64_t step_ns, std::uint16_t* out) {
        if (!quick_.usable || len % 8 != 0) return false;
        double base = start_ + static_cast<double>(first) * step_;
        if (!hold_) {
            base -= floor_small(base * per_span_) * span_;
            if (base < 0) base += span_;
            if (base >= span_) base -= span_;
        }
        const double hi = base + static_cast<double>(len - 1) * step_;
        const double pos_err = slack_ + quick_.fixed_err;
        const double end = hold_ ? n_ - 1 : span_ - 2 * pos_err;
        const auto last = static_cast<std::int64_t>(count_ - 1);
        // A value on from the last lane's line, for the line after it.
        if (!(base >= 1 && hi < end && hi - base <= 4.0 * BLOCK &&
              static_cast<std::int64_t>(hi) + 3 <= last)) {
            return false;
        }
        const auto k0 = static_cast<std::int32_t>(base);
        const auto r0 =
            static_cast<std::int32_t>((base - static_cast<double>(k0)) * quick_.one + 0.5);
        // Levels between the rails need no clamps, which a block whose largest level lies
        // beyond them does again with; the next block starts as the last one ended.
        std::array<float, BLOCK> gaps;
        // Positions a value or less apart put eight lanes within eight values of the first;
        // the last of the nine values read from a lane's lies at most eight past the last lane.
        const bool close =
            quick_.step_fixed <= quick_.one && static_cast<std::int64_t>(hi) + 8 <= last;
        QuickLevels::Bounds b{};
        if (!clamping_) {
            b = quick_.block<false>(v_ + k0, r0, len, gaps.data(), out, close);
            clamping_ = !(b.largest <= quick_.inner);
        }
        if (clamping_) {
            b = quick_.block<true>(v_ + k0, r0, len, gaps.data(), out, close);
            clamping_ = !(b.largest <= quick_.inner);
        }

        // A level in floats lies within `err` of the exact one where each position lies within
        // pos_err of the one probe_volts takes: the floats' rounding, the steepest line the
        // two may lie on times pos_err, and the rounding of probe_volts itself. A position
        // that near a value may lie on the line before or after its own: where the positions
        // step by a value or less, the lanes' lines are every line from the first lane's to
        // the last's, and the one either side is added; else all the lines about the block
        // are scanned. A level beyond twice the rails' reach is not in `largest`: its rounding
        // is far smaller than its distance to a rail while the rest is well inside the reach.
        double steepest = b.steepest;
        if (step_ <= 1) {
            const std::int32_t l1 = r0 + static_cast<std::int32_t>(len - 1) * quick_.step_fixed;
            const auto k1 = static_cast<std::size_t>(k0 + (l1 >> quick_.frac_bits));
            steepest = std::max({steepest, std::fabs(static_cast<double>(v_[k0]) - v_[k0 - 1]),
                                 std::fabs(static_cast<double>(v_[k1 + 2]) - v_[k1 + 1])});
        } else {
            double lines = 0;
            double largest = 0;
            scan_values(v_, static_cast<std::size_t>(base) - 1, static_cast<std::size_t>(hi) + 2,
                        lines, largest);
            steepest = std::max(steepest, lines);
        }
        const double slope = quick_.alpha * steepest;
        const double rest = 0x1p-24 * (4.5 + 2.5 * slope) + 2 * slope * pos_err + quick_.ref_err +
                            0x1p-45 * (b.largest + slope);
        const double err = 0x1p-24 * 4.5 * b.largest + rest;
        if (!(rest <= 0.25 * quick_.reach)) {
            for (std::size_t j = 0; j < len; ++j) {
                const std::int64_t t = t0_ns + static_cast<std::int64_t>(first + j) * step_ns;
                out[j] = adc.code(probe_volts(p, t));
            }
            return true;
        }
        if (b.nearest_step >= err) return true;
        for (std::size_t j = 0; j < len; ++j) {
            if (gaps[j] >= err) continue;
            const std::int64_t t = t0_ns + static_cast<std::int64_t>(first + j) * step_ns;
            out[j] = adc.code(probe_volts(p, t));
        }
        return true;
    }

private:
    // The ADC's scaling in floats for the codes of a block, several lanes at a time: each level
    // taken as a whole part, the level of the offset rounded down (`whole`), and the rest in
    // floats, which stays about as small as the signal's swing in codes, so its rounding is
    // parts in 10^5 of a code. A block's positions are a whole value k0 and, past it, a fixed
    // point number of frac_bits fraction bits stepping by `step_fixed`: exact sums, fractions
    // exact in floats.
    struct QuickLevels {
        bool usable = false;
        bool eight_lanes = wide_lanes();
        int frac_bits = 0;
        double one = 0;  // 2^frac_bits
        float unit = 0;  // 1 / one
        std::int32_t step_fixed = 0;
        double fixed_err = 0;  // values: the fixed point's error over a block
        double alpha = 0;      // codes per volt
        double reach = 0;      // the farther rail from `whole`, plus a code
        double inner = 0;      // the nearer rail from `whole`
        double ref_err = 0;    // the rounding of probe_volts' own level, less that of the values
        float alpha_f = 0;
        float rest_f = 0;      // the offset's level above `whole`
        float low = 0;         // the rails above `whole`
        float high = 0;
        std::int32_t bias = 0;  // subtracted from a magic sum's bits, the code it rounds to

        static constexpr float MAGIC = 0x1.8p23f;  // adding it rounds below 2^22 to a whole number

        QuickLevels(const AdcScale& adc, double offset, double step, double extent) {
            const double zero = adc.level(offset);
            if (!(std::fabs(zero) < 0x1p20) || !(step >= 0) || !(step < 0x1p20)) return;
            // The positions of a block past k0: below 2^31 with BLOCK steps and two values over.
            frac_bits = 24;
            while (frac_bits > 0 && std::ldexp(2 + BLOCK * step, frac_bits) > 0x1p31) --frac_bits;
            if (frac_bits < 8) return;
            one = std::ldexp(1.0, frac_bits);
            unit = static_cast<float>(1 / one);
            step_fixed = static_cast<std::int32_t>(step * one + 0.5);
            fixed_err = 0.5 / one + BLOCK * std::fabs(step - step_fixed / one) +
                        0x1p-50 * (extent + BLOCK * step);
            const double whole = std::floor(zero);
            alpha = adc.slope();
            alpha_f = static_cast<float>(alpha);
            rest_f = static_cast<float>(zero - whole);
            low = static_cast<float>(-whole);
            high = static_cast<float>(CODE_MAX - whole);
            reach = std::max(std::fabs(whole), std::fabs(CODE_MAX - whole)) + 1;
            inner = std::min(whole, CODE_MAX - whole);
            ref_err = 0x1p-45 * (std::fabs(zero) + adc.y_pos * adc.codes_per_row +
                                 alpha * std::fabs(offset) + 1) +
                      1e-9;
            std::int32_t magic_bits;
            std::memcpy(&magic_bits, &MAGIC, sizeof magic_bits);
            bias = magic_bits - static_cast<std::int32_t>(whole);
            usable = true;
        }

        // Over a block: the distance of the nearest level to a whole level between the rails
        // or to a rail, the largest level above `whole` (to twice the reach) and the steepest
        // line (volts per value) the lanes lie on.
        struct Bounds {
            double nearest_step;
            double largest;
            double steepest;
        };

        // The codes of len samples (a multiple of 8) past the values at `at` into out, and the
        // distance of each one's level to a whole level between the rails or to a rail into
        // gaps. Without Clamp, right only where no level lies beyond `inner` (the largest then
        // says so), and the largest level is not capped.
        // With close, each eight lanes lie within eight values of their first lane's value, and
        // the nine values from it are there to read.
        template <bool Clamp>
        Bounds block(const float* at, std::int32_t r0, std::size_t len, float* gaps,
                     std::uint16_t* out, bool close) const {
#if defined(HR7413_EIGHT_LANES)
            if (eight_lanes) return block_eight<Clamp>(at, r0, len, gaps, out, close);
#endif
            (void)close;
            return block_lanes<4, Clamp>(at, r0, len, gaps, out, false);
        }

#if defined(HR7413_EIGHT_LANES)
        template <bool Clamp>
        __attribute__((target("avx2"))) Bounds block_eight(const float* at, std::int32_t r0,
                                                           std::size_t len, float* gaps,
                                                           std::uint16_t* out, bool close) const {
            return block_lanes<8, Clamp>(at, r0, len, gaps, out, close);
        }
#endif

        // block with W lanes at a time, inlined into the caller that has vectors that wide.
        template <int W, bool Clamp>
        [[gnu::always_inline]] inline Bounds block_lanes(const float* at, std::int32_t r0,
                                                         std::size_t len, float* gaps,
                                                         std::uint16_t* out, bool close) const {
            using F = typename Lanes<W>::F;
            using I = typename Lanes<W>::I;
            using U = typename Lanes<W>::U;
            // The members as locals: the stores through gaps and out might alias them.
            const std::int32_t s = step_fixed;
            const int f = frac_bits;
            const float unit_l = unit, rest_l = rest_f, alpha_l = alpha_f;
            const float low_l = low, high_l = high;
            const std::int32_t bias_l = bias;
            const float twice_reach = static_cast<float>(2 * reach);
            // Unsigned: the step past a block's last lanes may go beyond 2^31, unused.
            U lanes{};
            for (int k = 0; k < W; ++k) lanes[k] = static_cast<std::uint32_t>(r0 + k * s);
            F nearest = F{} + 1e30f;
            F largest{}, steepest{};
            // The lanes' positions again in 64 bits, the width of an address.
            const std::int64_t s64 = s;
            std::int64_t l = r0;
            for (std::size_t j = 0; j < len; j += 8) {
                std::array<I, 8 / W> codes;
                for (int h = 0; h < 8 / W; ++h, l += W * s64) {
                    F a{}, b{};
#if defined(HR7413_EIGHT_LANES)
                    if constexpr (W == 8) {
                        if (close) {
                            const U index = lanes >> f;
                            close_values(at, l >> f, &index, &a, &b);
                        }
                    }
#endif
                    if (!close) {
                        // A value and the next one are 8 bytes: loaded as one double, two to
                        // a half of a vector.
                        std::array<double, W> pairs;
                        for (int k = 0; k < W; ++k) {
                            std::memcpy(&pairs[k], at + ((l + k * s64) >> f), sizeof pairs[k]);
                        }
                        if constexpr (W == 4) {
                            const Quad q01 = reinterpret_cast<Quad>(Pair{pairs[0], pairs[1]});
                            const Quad q23 = reinterpret_cast<Quad>(Pair{pairs[2], pairs[3]});
                            a = __builtin_shufflevector(q01, q23, 0, 2, 4, 6);
                            b = __builtin_shufflevector(q01, q23, 1, 3, 5, 7);
                        } else {
                            typedef double Doubles __attribute__((vector_size(32)));
                            const F y0 = reinterpret_cast<F>(
                                Doubles{pairs[0], pairs[1], pairs[4], pairs[5]});
                            const F y1 = reinterpret_cast<F>(
                                Doubles{pairs[2], pairs[3], pairs[6], pairs[7]});
                            a = __builtin_shufflevector(y0, y1, 0, 2, 8, 10, 4, 6, 12, 14);
                            b = __builtin_shufflevector(y0, y1, 1, 3, 9, 11, 5, 7, 13, 15);
                        }
                    }
                    const I below = reinterpret_cast<I>(lanes & ((1u << f) - 1));
                    const F frac = __builtin_convertvector(below, F) * unit_l;
                    lanes += static_cast<std::uint32_t>(W * s);
                    const F d = b - a;
                    const F x = rest_l + alpha_l * (a + d * frac);
                    F clamped = x;
                    if constexpr (Clamp) {
                        clamped = clamped > low_l ? clamped : low_l;
                        clamped = clamped < high_l ? clamped : high_l;
                    }
                    // The nearest whole number in the low bits, one short where the level lay
                    // above it.
                    const F sum = clamped + MAGIC;
                    const F whole = sum - MAGIC;
                    codes[h] = reinterpret_cast<I>(sum) - bias_l - (whole < clamped);
                    const F gap = reinterpret_cast<F>(reinterpret_cast<I>(x - whole) & 0x7FFFFFFF);
                    nearest = gap < nearest ? gap : nearest;
                    F size = reinterpret_cast<F>(reinterpret_cast<I>(x) & 0x7FFFFFFF);
                    if constexpr (Clamp) size = size < twice_reach ? size : twice_reach;
                    largest = size > largest ? size : largest;
                    const F rise = reinterpret_cast<F>(reinterpret_cast<I>(d) & 0x7FFFFFFF);
                    steepest = rise > steepest ? rise : steepest;
                    std::memcpy(&gaps[j + h * W], &gap, sizeof gap);
                }
                if constexpr (W == 4) {
                    store_eight_codes(codes[0], codes[1], &out[j]);
                } else {
                    store_eight_codes(__builtin_shufflevector(codes[0], codes[0], 0, 1, 2, 3),
                                      __builtin_shufflevector(codes[0], codes[0], 4, 5, 6, 7),
                                      &out[j]);
                }
            }
            float near = nearest[0], large = largest[0], steep = steepest[0];
            for (int k = 1; k < W; ++k) {
                near = std::min(near, nearest[k]);
                large = std::max(large, largest[k]);
                steep = std::max(steep, steepest[k]);
            }
            return {near, large, steep};
        }

        // The value at each of eight lanes' index and the next one, where the lanes lie within
        // eight values from `first` (the first lane's index) and the nine from it are there to
        // read: two loads, each lane's picked out of them, rather than a load a lane. The
        // vectors go by pointer, and the call is not forced inline: where block_lanes stands
        // alone it has no AVX2, and a caller with it takes the call inline.
#if defined(HR7413_EIGHT_LANES)
        __attribute__((target("avx2"))) static void close_values(const float* at,
                                                                 std::int64_t first,
                                                                 const Lanes<8>::U* index,
                                                                 Lanes<8>::F* a, Lanes<8>::F* b) {
            const auto order =
                reinterpret_cast<__m256i>(*index - static_cast<std::uint32_t>(first));
            *a = reinterpret_cast<Lanes<8>::F>(
                _mm256_permutevar8x32_ps(_mm256_loadu_ps(at + first), order));
            *b = reinterpret_cast<Lanes<8>::F>(
                _mm256_permutevar8x32_ps(_mm256_loadu_ps(at + first + 1), order));
        }
#endif

        // Eight codes (0 .. 4095 each) from two quads of 32-bit lanes.
        [[gnu::always_inline]] static void store_eight_codes(QuadMask a, QuadMask b,
                                                             std::uint16_t* out) {
#if defined(__SSE2__)
            const __m128i packed = _mm_packs_epi32(reinterpret_cast<__m128i>(a),
                                                   reinterpret_cast<__m128i>(b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
#else
            for (int k = 0; k < 4; ++k) {
                out[k] = static_cast<std::uint16_t>(a[k]);
                out[k + 4] = static_cast<std::uint16_t>(b[k]);
            }
#endif
        }
    };

    const float* v_;
    std::size_t count_;
    double n_;
    double span_;
    double per_span_;
    bool hold_;
    bool seam_;
    double start_;
    double step_;
    double slack_;
    double offset_;
    double rounding_;
    double codes_per_volt_;
    QuickLevels quick_;
    bool clamping_ = false;
};

// The codes of samples first .. first + len from their volts (noise added here), those whose
// level lies within err of a code step or which lie next to a loop's jump taken from
// probe_volts.
void recording_block_codes(const ProbeSignal& p, std::int64_t t0_ns, std::int64_t step_ns,
                           const AdcScale& adc, std::size_t first, std::size_t len,
                           std::array<double, BLOCK>& volts, double err, const bool* seam,
                           bool any_seam, std::uint16_t* out) {
    const BlockNoise noise(p, t0_ns + static_cast<std::int64_t>(first) * step_ns, step_ns);
    if (!block_codes<true>(adc, volts, err, len, out, noise) && !any_seam) {
        return;
    }
    for (std::size_t j = 0; j < len; ++j) {
        if (!(any_seam && seam[j]) && !near_code_step(adc.level(volts[j]), err)) continue;
        out[j] = adc.code(probe_volts(p, t0_ns + static_cast<std::int64_t>(first + j) * step_ns));
    }
}

// A recording whose loop comes round within the capture, as sample_repeating takes a
// waveform: one run, stepped with the loop's drift over the capture added to its slack, and
// copies of it; the copies of a run sample whose level lies within its error of a code step,
// or which lies next to the loop's jump, are taken from probe_volts.
bool sample_repeating_recording(const ProbeSignal& p, std::int64_t t0_ns, std::int64_t step_ns,
                                const AdcScale& adc, double first_pos, double step, double slack,
                                std::span<std::uint16_t> memory) {
    const Recording& r = p.recording;
    const std::size_t count = memory.size();
    const double span = r.loop > 0 ? r.loop : static_cast<double>(r.volts.size());
    const Repeat repeat = find_repeat(step / span, count, 1e-9);
    if (repeat.length == 0) return false;
    const double pos_err = slack + repeat.drift * span;
    if (!(pos_err < 0.25)) return false;
    const RecordingSteps steps(p, first_pos, step, pos_err, adc);
    const std::size_t length = repeat.length;
    std::array<double, MAX_REPEAT> run{}, run_err{};
    std::array<bool, MAX_REPEAT> seam{};
    bool any_seam = false;
    for (std::size_t first = 0; first < length; first += BLOCK) {
        const std::size_t len = std::min(BLOCK, length - first);
        const RecordingSteps::Block b = steps.fill(first, len, &run[first], &seam[first]);
        std::fill_n(&run_err[first], len, b.err);
        any_seam |= b.seam;
    }
    if (p.noise <= 0) {
        std::array<bool, MAX_REPEAT> doubt{};
        bool any_doubt = false;
        for (std::size_t j = 0; j < length; ++j) {
            memory[j] = adc.code(run[j]);
            doubt[j] = (any_seam && seam[j]) || near_code_step(adc.level(run[j]), run_err[j]);
            any_doubt |= doubt[j];
        }
        for (std::size_t done = length; done < count;) {
            const std::size_t k = std::min(done, count - done);
            std::memcpy(&memory[done], &memory[0], k * sizeof memory[0]);
            done += k;
        }
        if (!any_doubt) return true;
        for (std::size_t j = 0; j < length; ++j) {
            if (!doubt[j]) continue;
            for (std::size_t i = j; i < count; i += length) {
                memory[i] = adc.code(probe_volts(p, t0_ns + static_cast<std::int64_t>(i) * step_ns));
            }
        }
        return true;
    }
    std::array<double, BLOCK> volts{};
    std::array<bool, BLOCK> block_seam{};
    std::size_t k = 0;
    for (std::size_t first = 0; first < count; first += BLOCK) {
        const std::size_t len = std::min(BLOCK, count - first);
        double err = 0;
        bool near_seam = false;
        for (std::size_t j = 0; j < len; ++j) {
            volts[j] = run[k];
            err = std::max(err, run_err[k]);
            block_seam[j] = seam[k];
            near_seam |= seam[k];
            k = k + 1 == length ? 0 : k + 1;
        }
        recording_block_codes(p, t0_ns, step_ns, adc, first, len, volts, err, block_seam.data(),
                              any_seam && near_seam, &memory[first]);
    }
    return true;
}

// A recording in any of its loops, or played once and held: copies of a run where the loop
// comes round within the capture, else stepped block by block.
void sample_recording(const ProbeSignal& p, std::int64_t t0_ns, std::int64_t step_ns,
                      const AdcScale& adc, std::span<std::uint16_t> memory) {
    const Recording& r = p.recording;
    const double n = static_cast<double>(r.volts.size());
    const std::int64_t last_ns = t0_ns + static_cast<std::int64_t>(memory.size()) * step_ns;
    const double first_pos = recording_position(r, t0_ns);
    const double step = recording_position(r, step_ns);
    const double played = static_cast<double>(memory.size()) * step;
    const double slack = 0x1p-48 * (std::fabs(first_pos) +
                                    std::fabs(recording_position(r, last_ns)) + n + played);
    // A held recording clamps a position before its first value, which the steps do not.
    if (!(slack < 0.25) || (r.hold_last && t0_ns < 0)) {
        for (std::size_t i = 0; i < memory.size(); ++i) {
            memory[i] = adc.code(probe_volts(p, t0_ns + static_cast<std::int64_t>(i) * step_ns));
        }
        return;
    }
    if (!r.hold_last &&
        sample_repeating_recording(p, t0_ns, step_ns, adc, first_pos, step, slack, memory)) {
        return;
    }
    if (r.hold_last && p.noise <= 0 && first_pos >= n - 1) {
        // Held from the first instant on: one code.
        std::fill(memory.begin(), memory.end(), adc.code(probe_volts(p, t0_ns)));
        return;
    }
    RecordingSteps steps(p, first_pos, step, slack, adc);
    std::array<double, BLOCK> volts{};
    std::array<bool, BLOCK> seam{};
    for (std::size_t first = 0; first < memory.size(); first += BLOCK) {
        const std::size_t len = std::min(BLOCK, memory.size() - first);
        if (p.noise <= 0 && steps.codes(first, len, adc, p, t0_ns, step_ns, &memory[first])) {
            continue;
        }
        const RecordingSteps::Block b = steps.fill(first, len, volts.data(), seam.data());
        recording_block_codes(p, t0_ns, step_ns, adc, first, len, volts, b.err, seam.data(),
                              b.seam, &memory[first]);
    }
}

// The waveform's volts between its extremes, per turn of the phase at most.
template <ProbeKind Kind>
double volts_per_turn(double amplitude) {
    if constexpr (Kind == PROBE_SINE) return 2 * std::numbers::pi * amplitude;
    if constexpr (Kind == PROBE_TRIANGLE) return 4 * amplitude;
    if constexpr (Kind == PROBE_SAWTOOTH) return 2 * amplitude;
    return 0;  // the square is flat between its edges
}

// Whether position c of the period lies within `near` turns of a jump of the waveform.
template <ProbeKind Kind>
bool near_jump(double c, double duty, double near) {
    if constexpr (Kind == PROBE_SQUARE) {
        return c < near || c > 1 - near || std::fabs(c - duty) < near;
    } else if constexpr (Kind == PROBE_SAWTOOTH) {
        return c < near || c > 1 - near;
    } else {
        return false;
    }
}

// A periodic waveform sampled as one run of Repeat::length samples, computed as
// probe_sample_plain computes them, and copies of it. Every copied sample's phase lies within
// the drift and the rounding of its instant's cycles of the one it copies, so its level within
// the waveform's slope times that: a run sample whose level lies that near a code step, or
// whose phase lies that near a jump of the waveform, has its copies computed by themselves.
// Returns false, having done nothing, where the capture does not repeat.
template <ProbeKind Kind>
bool sample_repeating(const ProbeSignal& p, std::int64_t t0_ns, std::int64_t step_ns,
                      const AdcScale& adc, std::span<std::uint16_t> memory) {
    const std::size_t count = memory.size();
    const double turn = static_cast<double>(step_ns) * NS * p.freq;
    const Repeat repeat = find_repeat(turn, count, 1e-9);
    if (repeat.length == 0) return false;
    const double phase = p.phase / 360.0;
    const double duty = p.duty / 100.0;
    const std::int64_t last_ns = t0_ns + static_cast<std::int64_t>(count - 1) * step_ns;
    const double cycles_max = std::max(std::fabs(static_cast<double>(t0_ns) * NS * p.freq),
                                       std::fabs(static_cast<double>(last_ns) * NS * p.freq));
    const double phase_err = repeat.drift + 0x1p-50 * (cycles_max + std::fabs(phase) + 1);
    if (!(phase_err < 1e-6)) return false;
    const double amplitude = 0.5 * p.vpp;
    const bool noisy = p.noise > 0;
    double err = (volts_per_turn<Kind>(amplitude) * phase_err +
                  0x1p-48 * (std::fabs(p.offset) + amplitude + 5 * p.noise)) *
                     2 * adc.slope() +
                 1e-9;
    if constexpr (Kind == PROBE_SINE) err += amplitude * 1e-10 * adc.slope();

    // The run, as probe_sample_plain takes it, and which of its samples' copies are in doubt.
    const std::size_t length = repeat.length;
    std::array<double, MAX_REPEAT + BLOCK> run;  // a block more for the noisy copies below
    std::array<bool, MAX_REPEAT> doubt{};
    bool any_doubt = false;
    if constexpr (Kind == PROBE_SINE) {
        const SinePhase sp = sine_phase(p, t0_ns, step_ns);
        SineRotor rotor(sp.start, sp.advance);
        for (std::size_t j = 0; j < length; ++j) {
            run[j] = sine_volts(p, rotor.im);
            rotor.next();
        }
    } else {
        for (std::size_t j = 0; j < length; ++j) {
            const std::int64_t t = t0_ns + static_cast<std::int64_t>(j) * step_ns;
            const double cycles = static_cast<double>(t) * NS * p.freq + phase;
            const double c = cycles - std::floor(cycles);
            run[j] = p.offset + amplitude * unit_wave_at<Kind>(c, duty);
            doubt[j] = near_jump<Kind>(c, duty, 2 * phase_err);
            any_doubt |= doubt[j];
        }
    }
    if constexpr (Kind == PROBE_SINE) {
        // The rotor's own drift is in err; a doubt has the rotor run through the capture.
        if (noisy) return false;
        for (std::size_t j = 0; j < length; ++j) {
            if (near_code_step(adc.level(run[j]), err)) return false;
        }
    }

    if (!noisy) {
        for (std::size_t j = 0; j < length; ++j) {
            memory[j] = adc.code(run[j]);
            doubt[j] = doubt[j] || near_code_step(adc.level(run[j]), err);
            any_doubt |= doubt[j];
        }
        for (std::size_t done = length; done < count;) {
            const std::size_t n = std::min(done, count - done);
            std::memcpy(&memory[done], &memory[0], n * sizeof memory[0]);
            done += n;
        }
        if (!any_doubt) return true;
        for (std::size_t j = 0; j < length; ++j) {
            if (!doubt[j]) continue;
            for (std::size_t i = j + length; i < count; i += length) {
                memory[i] = adc.code(probe_volts(p, t0_ns + static_cast<std::int64_t>(i) * step_ns));
            }
        }
        return true;
    }

    // With noise: the run's volts repeated, the noise added sample by sample. The run goes on
    // past its length by a block, so that a block's volts are one copy from it, and the doubts
    // counted up to each of its samples tell whether a block has any.
    std::array<std::uint16_t, MAX_REPEAT + BLOCK + 1> doubts_before;
    doubts_before[0] = 0;
    for (std::size_t j = 0, d = 0; j < length + BLOCK; ++j, d = d + 1 == length ? 0 : d + 1) {
        if (j >= length) run[j] = run[j - length];
        doubts_before[j + 1] = static_cast<std::uint16_t>(doubts_before[j] + (doubt[d] ? 1 : 0));
    }
    std::array<double, BLOCK> volts{};
    std::size_t r = 0;
    for (std::size_t first = 0; first < count; first += BLOCK) {
        const std::size_t n = std::min(BLOCK, count - first);
        std::memcpy(volts.data(), &run[r], n * sizeof volts[0]);
        const bool jump = doubts_before[r + n] != doubts_before[r];
        r = (r + n) % length;
        const BlockNoise noise(p, t0_ns + static_cast<std::int64_t>(first) * step_ns, step_ns);
        if (!block_codes<true>(adc, volts, err, n, &memory[first], noise) && !jump) continue;
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t i = first + j;
            if (!doubt[i % length] && !near_code_step(adc.level(volts[j]), err)) continue;
            memory[i] = adc.code(probe_volts(p, t0_ns + static_cast<std::int64_t>(i) * step_ns));
        }
    }
    return true;
}

}  // namespace

void probe_lanes(int lanes) {
    lanes_asked = lanes;
}

namespace {

// Every code looked at, without stopping at the first on a rail: the compiler takes the whole
// memory several codes at a time. No code lies above SIGNAL_VALUE_MAX, so the two rails are
// the codes that one less takes past SIGNAL_VALUE_MAX - 2, one test in 16 bits.
[[gnu::always_inline]] inline bool any_code_on_rail(std::span<const std::uint16_t> codes) {
    std::uint16_t on_rail = 0;
    for (const std::uint16_t code : codes) {
        on_rail |= static_cast<std::uint16_t>(code - 1) >= SIGNAL_VALUE_MAX - 1;
    }
    return on_rail != 0;
}

#if defined(HR7413_EIGHT_LANES)
// Sixteen codes at a time.
__attribute__((target("avx2"))) bool any_code_on_rail_wide(std::span<const std::uint16_t> codes) {
    return any_code_on_rail(codes);
}
#endif

}  // namespace

bool codes_on_rail(std::span<const std::uint16_t> codes) {
#if defined(HR7413_EIGHT_LANES)
    if (wide_lanes()) return any_code_on_rail_wide(codes);
#endif
    return any_code_on_rail(codes);
}

std::uint16_t volts_to_code(double volts, std::uint16_t vdiv, std::uint16_t y_pos) {
    return AdcScale(vdiv, y_pos).code(volts);
}

void probe_sample_plain(const ProbeSignal& probe, std::int64_t t0_ns, std::uint16_t vdiv,
                        std::uint16_t tdiv, std::uint16_t y_pos,
                        std::span<std::uint16_t> memory) {
    const std::int64_t step = ns_per_column[tdiv];
    const AdcScale adc(vdiv, y_pos);
    if (probe.kind == PROBE_SINE) {
        sample_sine_plain(probe, t0_ns, step, adc, memory);
        return;
    }
    for (std::size_t i = 0; i < memory.size(); ++i) {
        memory[i] = adc.code(probe_volts(probe, t0_ns + static_cast<std::int64_t>(i) * step));
    }
}

void probe_sample(const ProbeSignal& probe, std::int64_t t0_ns, std::uint16_t vdiv,
                  std::uint16_t tdiv, std::uint16_t y_pos, std::span<std::uint16_t> memory) {
    const std::int64_t step = ns_per_column[tdiv];
    const std::int64_t last = t0_ns + static_cast<std::int64_t>(memory.size()) * step;
    const AdcScale adc(vdiv, y_pos);
    const bool exact_instants = std::fabs(static_cast<double>(t0_ns)) < EXACT_INSTANTS &&
                                std::fabs(static_cast<double>(last)) < EXACT_INSTANTS;
    const bool fast_cycles = exact_instants && cycles_small(probe, t0_ns, last);
    switch (probe.kind) {
        case PROBE_SINE:
            if (sample_repeating<PROBE_SINE>(probe, t0_ns, step, adc, memory)) return;
            sample_sine(probe, t0_ns, step, adc, memory);
            return;
        case PROBE_SQUARE:
        case PROBE_PULSE:
            if (sample_repeating<PROBE_SQUARE>(probe, t0_ns, step, adc, memory)) return;
            if (fast_cycles) return sample_wave<PROBE_SQUARE>(probe, t0_ns, step, adc, memory);
            break;
        case PROBE_TRIANGLE:
            if (sample_repeating<PROBE_TRIANGLE>(probe, t0_ns, step, adc, memory)) return;
            if (fast_cycles) return sample_wave<PROBE_TRIANGLE>(probe, t0_ns, step, adc, memory);
            break;
        case PROBE_SAWTOOTH:
            if (sample_repeating<PROBE_SAWTOOTH>(probe, t0_ns, step, adc, memory)) return;
            if (fast_cycles) return sample_wave<PROBE_SAWTOOTH>(probe, t0_ns, step, adc, memory);
            break;
        case PROBE_DC:
        case PROBE_NOISE:
            return sample_wave<PROBE_DC>(probe, t0_ns, step, adc, memory);
        case PROBE_RECORDING:
            if (probe.recording.volts.size() >= 2 && probe.recording.interval > 0 &&
                exact_instants) {
                return sample_recording(probe, t0_ns, step, adc, memory);
            }
            break;
        case PROBE_FOUT:  // the front end samples fo as the square it names at the time
            break;
    }
    probe_sample_plain(probe, t0_ns, vdiv, tdiv, y_pos, memory);
}

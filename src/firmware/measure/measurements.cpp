#include "measure/measurements.h"

#include <algorithm>

#include "acquisition/samples.h"
#include "app/readouts.h"
#include "app/settings.h"
#include "display/geometry.h"
#include "display/palette.h"
#include "display/text.h"
#include "measure/format.h"

namespace {

constexpr std::uint16_t VALUE_COLUMN = 231;
constexpr std::uint16_t UNIT_COLUMN = 271;
constexpr const char* DUTY_UNIT = "% ";

// What one pass over the sample memory gathers for all seven measurements. Index 0 can
// never be a crossing (it would have to arm and fire on one sample), so 0 means none.
struct SampleStats {
    std::int64_t total = 0;
    std::uint16_t smax = 0;
    std::uint16_t smin = 65535;
    std::uint16_t first_crossing = 0;
    std::uint16_t last_crossing = 0;
    std::uint16_t crossing_count = 0;  // whole periods between the first and last crossing
};

// The first index from i on whose sample is below level (Below) or above it, SAMPLE_COUNT
// when there is none. Whole blocks are passed over on their minimum or maximum, a loop the
// compiler vectorises; the block with the sample in it is then looked through in order.
template <bool Below>
int first_past(int i, std::int32_t level) {
    constexpr int BLOCK = 16;
    static_assert(SAMPLE_COUNT % BLOCK == 0);
    const std::uint16_t* s = sample_buffer.s.data();
    const auto past = [level](std::int32_t sample) {
        return Below ? sample < level : sample > level;
    };
    for (; i % BLOCK != 0; ++i) {
        if (past(s[i])) return i;
    }
    for (; i < SAMPLE_COUNT; i += BLOCK) {
        std::uint16_t edge = s[i];
        for (int k = 1; k < BLOCK; ++k)
            edge = Below ? std::min(edge, s[i + k]) : std::max(edge, s[i + k]);
        if (!past(edge)) continue;
        while (!past(s[i])) ++i;
        return i;
    }
    return SAMPLE_COUNT;
}

// Rising crossings through the band: below band_low arms, above band_high fires. Taken as
// the search for the next arming sample, then for the next firing one from there: the
// sample that arms fires too only when it is also above band_high, and the sample that
// fires cannot arm again.
SampleStats gather(std::int32_t band_low, std::int32_t band_high, bool crossings) {
    SampleStats st;
    // Sum and extremes in a loop of their own, which the compiler can vectorise.
    for (const std::uint16_t s : sample_buffer.s) {
        st.total += s;
        st.smax = std::max(st.smax, s);
        st.smin = std::min(st.smin, s);
    }
    if (!crossings) return st;
    for (int i = first_past<true>(0, band_low); i < SAMPLE_COUNT;
         i = first_past<true>(i + 1, band_low)) {
        if (sample_buffer.s[i] <= band_high) i = first_past<false>(i + 1, band_high);
        if (i == SAMPLE_COUNT) break;
        st.last_crossing = static_cast<std::uint16_t>(i);
        if (st.first_crossing == 0) {
            st.first_crossing = static_cast<std::uint16_t>(i);
        } else {
            ++st.crossing_count;
        }
    }
    return st;
}

std::uint64_t isqrt_wide(std::uint64_t a) {
    if (a == 0) return 0;
    const std::uint64_t b = isqrt_wide(a / 4);
    const std::uint64_t c = 2 * b + 1;
    return c * c <= a ? c : 2 * b;
}

// The unit of a value from its size class, as format_eng will choose it.
const char* unit_of(std::int64_t value, const std::array<const char*, 4>& units) {
    NumText probe;
    format_eng(value, probe);
    return units[static_cast<std::size_t>(probe.unit_group)];
}

}  // namespace

std::int32_t isqrt(std::int32_t a) {
    if (a <= 0) return 0;
    return static_cast<std::int32_t>(isqrt_wide(static_cast<std::uint64_t>(a)));
}

// Everything is computed in 64 bits: where 32-bit products would not overflow the results
// are the same, and the long time bases and high ranges no longer wrap.
Measurement measure_compute() {
    const std::uint16_t vdiv = settings.vdiv;
    const std::int64_t gain = gain_tab[vdiv];
    const int shift = shift_tab[vdiv];
    const std::int64_t uv = uv_per_row[vdiv];
    const std::int64_t ns = ns_per_column[settings.tdiv];

    // The trigger band doubles as the hysteresis band, and ground is the Y.POS row; both in
    // sample units through the range's gain and shift only. A capture held while Y.POS moved
    // is drawn moved with it: both rows are taken back to where they stood when it was taken,
    // so the readings stay the capture's.
    const std::int32_t lift = live_lift();
    const std::int32_t vt = static_cast<std::int32_t>(settings.vt) - lift;
    const std::int32_t sens = settings.trig_sens;
    const std::int32_t ground_row = static_cast<std::int32_t>(settings.y_pos) - lift;
    const std::int32_t ground_level = to_sample_level(ground_row, vdiv);
    const std::int32_t band_low = to_sample_level(vt - sens, vdiv);
    const std::int32_t band_high = to_sample_level(vt + sens, vdiv);

    const std::uint16_t kind = settings.meas_kind;
    const bool needs_crossings = kind != MEAS_VPP && kind != MEAS_VAVG_DC;
    const SampleStats st = gather(band_low, band_high, needs_crossings);
    const std::int64_t mean = st.total >> 12;
    const std::int64_t span = st.last_crossing - st.first_crossing;
    const std::int64_t periods = st.crossing_count;

    const Measurement none{false, 0, nullptr};
    if (kind > MEAS_VAVG_DC || (needs_crossings && periods == 0)) return none;

    std::int64_t value = 0;
    switch (kind) {
        case MEAS_FREQN:
            value = (1'000'000'000 / ns) * periods / span;
            return {true, value, unit_of(value, freq_units)};
        case MEAS_CYCLE:
            value = span * ns / periods;
            return {true, value, unit_of(value, time_units)};
        case MEAS_DUTY: {
            std::int64_t above = 0;
            for (int k = st.first_crossing; k < st.last_crossing; ++k) {
                if (sample_buffer.s[k] > ground_level) ++above;
            }
            value = above * 100'000 / span;
            return {true, value, DUTY_UNIT};
        }
        case MEAS_VPP:
            value = (((st.smax - st.smin) * gain) >> shift) * uv;
            break;
        case MEAS_VRMS: {
            // About the ground row, not the mean; each square is divided by 8 before it is
            // added, and the root is taken of 8 times the mean.
            std::int64_t acc = 0;
            for (int k = st.first_crossing; k < st.last_crossing; ++k) {
                const std::int64_t d = sample_buffer.s[k] - ground_level;
                acc += d * d / 8;
            }
            const std::int64_t m2 = acc / span;
            const std::int64_t root =
                static_cast<std::int64_t>(isqrt_wide(static_cast<std::uint64_t>(8 * m2)));
            value = ((gain * root) >> shift) * uv;
            break;
        }
        case MEAS_VAVG_AC: {
            std::int64_t acc = 0;
            for (int k = st.first_crossing; k < st.last_crossing; ++k) {
                const std::int64_t d = sample_buffer.s[k] - ground_level;
                acc += d < 0 ? -d : d;
            }
            value = ((gain * (acc / span)) >> shift) * uv;
            break;
        }
        default:  // MEAS_VAVG_DC: negative below ground
            value = (((gain * mean) >> shift) - ground_row) * uv;
            break;
    }
    return {true, value, unit_of(value, volt_units)};
}

void measure_show() {
    const Measurement m = measure_compute();
    if (!m.shown) return;
    format_eng(m.value, num_text);
    draw_text(VALUE_COLUMN, TOP_LINE_ROW, COLOUR_WHITE, blink.blink_on, num_text.text);
    draw_text(UNIT_COLUMN, TOP_LINE_ROW, COLOUR_WHITE, blink.blink_on, m.unit);
    shown_copy(shown_texts.meas_number, num_text.text);
    shown_copy(shown_texts.meas_unit, m.unit);
    shown_texts.meas_name[0] = '\0';
}

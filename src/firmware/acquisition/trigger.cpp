#include "acquisition/trigger.h"

#include <cstdint>

#include "acquisition/samples.h"
#include "app/settings.h"

namespace {

// 150 is the start so that x_pos 0 never reaches below sample 0.
constexpr int SEARCH_FIRST = 150;

// The smallest sample value whose row is at least row, 65536 when none is: rows grow with the
// sample, so a row below row is exactly a sample below it.
std::int32_t first_sample_at_row(std::int32_t row, std::uint16_t vdiv) {
    std::int32_t low = 0;
    std::int32_t high = 65536;
    while (low < high) {
        const std::int32_t mid = (low + high) / 2;
        if (to_raw_row(static_cast<std::uint16_t>(mid), vdiv) >= row) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

// The first sample in from..end-1 below the sample value limit (Below) or at or above it, or
// end. A block of samples is tested whole first, without a branch, which the compiler takes
// several samples at a time: a signal that never reaches the band (noise far from the level)
// is searched to the end pass after pass.
template <bool Below>
int first_hit(int from, int end, std::int32_t limit) {
    // No sample value reaches 65536: every sample is below it, none at it.
    if (limit > 0xFFFF) return Below ? from : end;
    const auto edge = static_cast<std::uint16_t>(limit);
    const auto hit = [edge](std::uint16_t sample) {
        return Below ? sample < edge : sample >= edge;
    };
    constexpr int BLOCK = 32;
    int i = from;
    for (; i + BLOCK <= end; i += BLOCK) {
        // A count rather than a flag: counting is what the compiler does on vectors.
        std::uint16_t hits = 0;
        for (int j = 0; j < BLOCK; ++j)
            hits = static_cast<std::uint16_t>(hits + hit(sample_buffer.s[i + j]));
        if (hits != 0) break;
    }
    for (; i < end; ++i) {
        if (hit(sample_buffer.s[i])) return i;
    }
    return end;
}

}  // namespace

void trigger_search() {
    const std::int32_t band_low = static_cast<std::int32_t>(settings.vt) - settings.trig_sens;
    const std::int32_t band_high = static_cast<std::int32_t>(settings.vt) + settings.trig_sens;
    // Rows below band_low and above band_high as sample values: the search compares the
    // samples themselves.
    const std::int32_t below_band = first_sample_at_row(band_low, settings.vdiv);
    const std::int32_t above_band = first_sample_at_row(band_high + 1, settings.vdiv);
    const bool rising = settings.trig_slope == 0;

    // Beyond the far edge of the band arms, beyond the near one fires. Arming is tested
    // before firing on the same sample, which cannot do both: band_low <= band_high.
    int i = SEARCH_FIRST;
    if (acq.acq_state != ACQ_ARMED) {
        i = rising ? first_hit<true>(i, TRIGGER_SEARCH_END, below_band)
                   : first_hit<false>(i, TRIGGER_SEARCH_END, above_band);
    }
    i = rising ? first_hit<false>(i, TRIGGER_SEARCH_END, above_band)
               : first_hit<true>(i, TRIGGER_SEARCH_END, below_band);
    if (i < TRIGGER_SEARCH_END) {
        acq.trig_pos = static_cast<std::uint16_t>(i);
        acq.acq_state = ACQ_TRIGGERED;
    } else {
        acq.trig_pos = TRIGGER_SEARCH_END;
        acq.acq_state = ACQ_UNTRIGGERED;
    }
    acq.scan_count = 0;
}

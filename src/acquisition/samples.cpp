#include "acquisition/samples.h"

SampleBuffer sample_buffer;
Acquisition acq;

std::int32_t to_raw_row(std::uint16_t sample, std::uint16_t vdiv) {
    // Below 2^31 for any 16-bit sample: the largest gain is 1178.
    const std::int32_t product = static_cast<std::int32_t>(sample) * gain_tab[vdiv];
    return product >> shift_tab[vdiv];
}

std::int32_t to_sample_level(std::int32_t row, std::uint16_t vdiv) {
    return (row << shift_tab[vdiv]) / static_cast<std::int32_t>(gain_tab[vdiv]);
}

// A symmetric triangle of period 120 samples starting at its minimum: 740 up in steps of 40
// to 3140 at p = 60 and back down to 780 at p = 119.
void fill_test_signal() {
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        const int p = i % 120;
        const int t = p <= 60 ? p : 120 - p;
        sample_buffer.s[i] = static_cast<std::uint16_t>(740 + 40 * t);
    }
}

void samples_reset() {
    sample_buffer = SampleBuffer{};
    acq = Acquisition{};
}

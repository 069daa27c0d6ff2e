#include "acquisition/samples.h"

#include "acquisition/capture.h"
#include "acquisition/signal.h"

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

// The power-on source is the built-in triangle (period 120 from 740 up to 3140 and back,
// starting at its minimum); a host may have chosen another source before start-up. With a
// probe attached the start-up fill is the first acquisition instead.
void fill_test_signal() {
    if (capture_fresh()) return;
    signal_fill(signal_source, sample_buffer.s);
}

void samples_reset() {
    sample_buffer = SampleBuffer{};
    acq = Acquisition{};
}

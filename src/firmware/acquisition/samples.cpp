#include "acquisition/samples.h"

#include "acquisition/capture.h"
#include "acquisition/signal.h"
#include "app/settings.h"

SampleBuffer sample_buffer;
Acquisition acq;
MemorySource memory_source;

std::int32_t live_lift() {
    if (memory_source.live == 0) return 0;
    return static_cast<std::int32_t>(settings.y_pos) - memory_source.ground_row;
}

std::int32_t to_sample_level(std::int32_t row, std::uint16_t vdiv) {
    return (row << shift_tab[vdiv]) / static_cast<std::int32_t>(gain_tab[vdiv]);
}

// The power-on source is the built-in triangle (period 120 from 740 up to 3140 and back,
// starting at its minimum); a host may have chosen another source before start-up. With a
// probe attached the start-up fill is the first acquisition instead.
void fill_test_signal() {
    if (capture_fresh(false)) return;
    signal_fill(signal_source, sample_buffer.s);
    memory_source = MemorySource{};  // a probe taken off leaves no capture behind
}

void samples_reset() {
    sample_buffer = SampleBuffer{};
    acq = Acquisition{};
    memory_source = MemorySource{};
}

#include "acquisition/samples.h"
// PLACEHOLDER: to be written.
SampleBuffer sample_buffer;
Acquisition acq;
std::int32_t to_raw_row(std::uint16_t, std::uint16_t) { return 0; }
std::int32_t to_sample_level(std::int32_t, std::uint16_t) { return 0; }
void fill_test_signal() {}
void samples_reset() {}

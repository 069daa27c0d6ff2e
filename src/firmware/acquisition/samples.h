// The sample memory, the tables of the twelve input ranges and twenty-two time bases, the
// sample/row conversions, the built-in test signal and the shared acquisition state.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int SAMPLE_COUNT = 4096;

struct SampleBuffer {
    std::array<std::uint16_t, SAMPLE_COUNT> s{};
};
extern SampleBuffer sample_buffer;

inline constexpr std::array<std::uint16_t, 12> shift_tab = {10, 11, 12, 13, 14, 14,
                                                            14, 14, 14, 14, 14, 14};
inline constexpr std::array<std::uint16_t, 12> gain_tab = {1178, 942,  942,  942,  1014, 953,
                                                           983,  1057, 1040, 1009, 1069, 1055};
inline constexpr std::array<std::uint32_t, 12> uv_per_row = {
    800, 2000, 4000, 8000, 20000, 40000, 80000, 200000, 400000, 800000, 2000000, 4000000};
inline constexpr std::array<std::uint32_t, 22> ns_per_column = {
    40,      80,       200,      400,      800,       2000,     4000,    8000,
    20000,   40000,    80000,    200000,   400000,    800000,   2000000, 4000000,
    8000000, 20000000, 40000000, 80000000, 200000000, 400000000};

enum AcqState : std::uint8_t {
    ACQ_IDLE = 0,
    ACQ_ARMED = 1,
    ACQ_TRIGGERED = 2,
    ACQ_UNTRIGGERED = 3,
    ACQ_SCALED = 4,
    ACQ_SCALING = 5,
};

struct Acquisition {
    std::uint8_t acq_state = ACQ_IDLE;
    std::uint16_t trig_pos = 0;    // sample index of the last trigger
    std::uint16_t scan_count = 0;  // trace columns scaled so far in this sweep
    std::uint8_t page = 0;         // 300-sample page through the buffer
    std::uint8_t sweep_done = 0;   // 1 once the sweep has been drawn completely
};
extern Acquisition acq;

// What the sample memory holds. The built-in signals are codes that each range's display
// transform fits to the screen, drawn lifted by Y.POS - 110. A capture of the probe is the
// front end's own: its raw rows are screen rows with 0 V at the Y.POS row it was taken at, so
// it is drawn as it is and moved only by how far Y.POS has gone since (in HOLD).
struct MemorySource {
    std::uint8_t live = 0;         // 1: a capture of the probe
    std::uint16_t ground_row = 0;  // the Y.POS row a live capture was taken at
};
extern MemorySource memory_source;

// How many rows a live capture is to be drawn above where it was taken: Y.POS now less its
// ground row; 0 for the built-in signals.
std::int32_t live_lift();

// (sample * gain) >> shift in signed 32-bit arithmetic; inline, as the trace and the trigger
// take it for every sample they look at.
constexpr std::int32_t to_raw_row(std::uint16_t sample, std::uint16_t vdiv) {
    // Below 2^31 for any 16-bit sample: the largest gain is 1178.
    const std::int32_t product = static_cast<std::int32_t>(sample) * gain_tab[vdiv];
    return product >> shift_tab[vdiv];
}
// (row << shift) / gain, truncating toward zero.
std::int32_t to_sample_level(std::int32_t row, std::uint16_t vdiv);

void fill_test_signal();
// Sample memory, acquisition state and memory source to power-on (all zero: no capture).
void samples_reset();

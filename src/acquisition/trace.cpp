/*
 * Holds two zero-filled row arrays and two trace records as globals; its functions leave them
 * untouched.
 */
#include "acquisition/trace.h"
// PLACEHOLDER: to be written.
std::array<std::uint8_t, TRACE_COLUMNS> trace_new{};
std::array<std::uint8_t, TRACE_COLUMNS> trace_shown{};
TraceRecord ref_wave;
TraceRecord file_slot;
void trace_scale() {}
void trace_draw() {}
void trace_replay(std::uint8_t, std::uint16_t) {}
void trace_reset() {}

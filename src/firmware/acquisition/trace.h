// Trace scaling and drawing: a 300-sample window scaled to screen rows, drawn over the
// previous trace column by column, and whole stored traces drawn or taken away.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int TRACE_COLUMNS = 300;

struct TraceRecord {
    std::array<std::uint8_t, TRACE_COLUMNS> rows{};  // screen rows of columns 0..299
    std::uint8_t vdiv = 0;
    std::uint8_t tdiv = 0;
};
static_assert(sizeof(TraceRecord) == 302);

// Scaled rows: before the Y.POS lift for the built-in signals, with it for a capture.
extern std::array<std::uint8_t, TRACE_COLUMNS> trace_new;
extern std::array<std::uint8_t, TRACE_COLUMNS> trace_shown;  // rows as drawn on the LCD
extern TraceRecord ref_wave;
extern TraceRecord file_slot;

inline constexpr std::uint8_t REPLAY_ERASE = 5;
inline constexpr std::uint8_t REPLAY_DRAW = 6;

void trace_scale();
void trace_draw();
// Mode 6 draws, any other takes away; colour LAYER_REF replays ref_wave, any other
// trace_shown.
void trace_replay(std::uint8_t mode, std::uint16_t colour);
void trace_reset();  // trace arrays and records to power-on (ref_wave's demo wave)

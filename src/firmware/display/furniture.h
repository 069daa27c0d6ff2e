// The fixed furniture of the LCD: the graticule with its ticks, the two status bands and
// the X.POS track (draw_grid), and the start-up logo (draw_logo).
#pragma once

#include <array>
#include <cstdint>

// 256 column records of two 32-bit little-endian words: word 2i bit b is column 30 + i,
// row 150 + b; word 2i + 1 bit b is row 182 + b.
extern const std::array<std::uint8_t, 2048> logo_bits;

void draw_grid();
void draw_logo();

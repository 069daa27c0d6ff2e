// The fixed furniture of the LCD: the graticule with its ticks, the two status bands and
// the X.POS track (draw_grid), and the start-up logo (draw_logo).
#pragma once

#include <array>
#include <cstdint>

#include "display/palette.h"

// The logo's place on the screen: the emblem in its first 64 columns, the word mark after it,
// in firmware colours. The desktop icons are drawn from the emblem too.
inline constexpr std::uint16_t LOGO_LEFT = 30;
inline constexpr std::uint16_t LOGO_BOTTOM = 150;
inline constexpr int LOGO_COLUMNS = 256;
inline constexpr int LOGO_ROWS = 64;
inline constexpr int LOGO_EMBLEM_COLUMNS = 64;
inline constexpr std::uint16_t LOGO_EMBLEM_COLOUR = COLOUR_ORANGE;
inline constexpr std::uint16_t LOGO_MARK_COLOUR = COLOUR_CYAN;

// 256 column records of two 32-bit little-endian words: word 2i bit b is column 30 + i,
// row 150 + b; word 2i + 1 bit b is row 182 + b.
extern const std::array<std::uint8_t, 2048> logo_bits;

void draw_grid();
void draw_logo();

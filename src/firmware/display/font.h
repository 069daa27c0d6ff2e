// The device font: glyphs for the codes 0x22..0x80, eight column words each (leftmost
// first); bit 2 + k of a word is cell row k, row 0 at the bottom of the cell.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int FONT_FIRST = 0x22;
inline constexpr int FONT_LAST = 0x80;
inline constexpr int FONT_GLYPHS = FONT_LAST - FONT_FIRST + 1;  // 95

using Glyph = std::array<std::uint16_t, 8>;

extern const std::array<Glyph, FONT_GLYPHS> font_glyphs;

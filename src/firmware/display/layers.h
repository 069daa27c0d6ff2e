// Layer colour compositing: moving screen elements are drawn by ORing their element colour
// into each pixel and taken away by removing exactly that colour, leaving the others.
#pragma once

#include <cstdint>

// Element colours, as firmware colours.
inline constexpr std::uint16_t LAYER_TRIGGER = 0x073E;
inline constexpr std::uint16_t LAYER_TRACE = 0x0F8E;
inline constexpr std::uint16_t LAYER_GRID = 0x738E;
inline constexpr std::uint16_t LAYER_REF = 0xC05E;
inline constexpr std::uint16_t LAYER_CURSOR = 0xE79F;

// Takes the element of the given colour away from the pixel at the cursor. Writes (and so
// advances the cursor) only when the pixel is a composite holding that element.
void lcd_erase_layer(std::uint16_t colour);

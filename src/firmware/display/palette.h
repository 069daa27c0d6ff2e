// The colours of texts and furniture, as firmware colours (blue 15..11, green 10..5, red
// 4..0), and the element colours that display/layers.h composites by layer.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t COLOUR_GREEN = 0x07E0;
inline constexpr std::uint16_t COLOUR_YELLOW = 0x07FF;
inline constexpr std::uint16_t COLOUR_WHITE = 0xFFFF;
inline constexpr std::uint16_t COLOUR_RED = 0x001F;
inline constexpr std::uint16_t COLOUR_CYAN = 0xFFE0;    // the status bands, the logo's mark
inline constexpr std::uint16_t COLOUR_ORANGE = 0x061F;  // the logo's emblem

// Element colours: drawn by OR and taken away by layer.
inline constexpr std::uint16_t LAYER_TRIGGER = 0x073E;
inline constexpr std::uint16_t LAYER_TRACE = 0x0F8E;
inline constexpr std::uint16_t LAYER_GRID = 0x738E;
inline constexpr std::uint16_t LAYER_REF = 0xC05E;
inline constexpr std::uint16_t LAYER_CURSOR = 0xE79F;

// The plain colours of texts and furniture, as firmware colours (blue 15..11, green 10..5,
// red 4..0). The element colours that are composited by layer live in display/layers.h.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t COLOUR_GREEN = 0x07E0;
inline constexpr std::uint16_t COLOUR_YELLOW = 0x07FF;
inline constexpr std::uint16_t COLOUR_WHITE = 0xFFFF;
inline constexpr std::uint16_t COLOUR_RED = 0x001F;
inline constexpr std::uint16_t COLOUR_CYAN = 0xFFE0;    // the status bands, the logo's mark
inline constexpr std::uint16_t COLOUR_ORANGE = 0x061F;  // the logo's emblem

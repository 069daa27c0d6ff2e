// Where things sit on the 320 x 240 LCD: the screen's size, the graticule's edges, the
// status bands, the X.POS track and the right-hand popup column. Row 0 is at the bottom.
#pragma once

#include <cstdint>

inline constexpr int LCD_WIDTH = 320;
inline constexpr int LCD_HEIGHT = 240;

// The graticule frame: 12 x 8 divisions of 25 pixels from (1, 19) to (301, 219). The trace,
// the markers and the cursors all stay on or inside it.
inline constexpr std::uint16_t GRID_LEFT = 1;
inline constexpr std::uint16_t GRID_RIGHT = 301;
inline constexpr std::uint16_t GRID_BOTTOM = 19;
inline constexpr std::uint16_t GRID_TOP = 219;
inline constexpr std::uint16_t GRID_DIVISION = 25;

// The two status bands across the whole width, below and above the frame.
inline constexpr std::uint16_t BAND_HEIGHT = 18;
inline constexpr std::uint16_t BOTTOM_BAND_ROW = 0;
inline constexpr std::uint16_t TOP_BAND_ROW = 222;

// The X.POS track: two rows inside the frame, under the X.POS bar.
inline constexpr std::uint16_t TRACK_ROW = 22;
inline constexpr std::uint16_t TRACK_HEIGHT = 2;

// The popup boxes and the labels of the right-hand items share the columns 240..303.
inline constexpr std::uint16_t POPUP_LEFT = 240;
inline constexpr std::uint16_t LABEL_LEFT = 303;

// The text lines in the status bands.
inline constexpr std::uint16_t TOP_LINE_ROW = 224;
inline constexpr std::uint16_t BOTTOM_LINE_ROW = 2;

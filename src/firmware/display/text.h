// Text in the device font: an 8 x 14 cell per character (4 columns for the "!" spacer),
// a one-pixel background column in front of every line, and four text modes.
#pragma once

#include <cstdint>

enum TextMode : std::uint8_t {
    TEXT_NORMAL = 0,      // glyph in colour, background black
    TEXT_INVERSE = 1,     // glyph black, background in colour
    TEXT_OR = 2,          // colour ORed into the glyph, background unchanged
    TEXT_OR_INVERSE = 3,  // glyph unchanged, colour ORed into the background
};

// x is the leading background column (the first cell starts at x + 1), y the bottom row of
// the line (rows y..y + 13), colour a firmware colour. A mode above 3 draws nothing.
void draw_text(std::uint16_t x, std::uint16_t y, std::uint16_t colour, std::uint8_t mode,
               const char* text);

// Text the window draws for itself (button captions, hints, the help overlay) in the
// device's own 8 x 14 font, into a 32-bit pixel buffer.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int HOST_CHAR_WIDTH = 8;
inline constexpr int HOST_CHAR_HEIGHT = 14;

// Draws text with the first cell's top-left corner at (x, y) in a buffer of stride pixels
// a row; characters the font lacks (the space among them) leave their cell untouched.
// The caller keeps the text inside the buffer.
void draw_host_text(std::uint32_t* pixels, int stride, int x, int y, std::string_view text,
                    std::uint32_t colour);

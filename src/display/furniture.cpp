#include "display/furniture.h"
// PLACEHOLDER: to be written.
const std::array<std::uint8_t, 2048> logo_bits{};
void draw_grid() {}
void draw_logo() {}

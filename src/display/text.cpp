#include "display/text.h"
// PLACEHOLDER: to be written.
void draw_text(std::uint16_t, std::uint16_t, std::uint16_t, std::uint8_t, const char*) {}

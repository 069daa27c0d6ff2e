#include "display/font.h"
// PLACEHOLDER: to be generated.
const std::array<Glyph, FONT_GLYPHS> font_glyphs{};

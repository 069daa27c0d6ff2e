/*
 * Copies the set bits of each glyph into the buffer and leaves clear bits alone, so the background
 * shows through.
 */
#include "host/desktop/host_text.h"

#include "display/font.h"

void draw_host_text(std::uint32_t* pixels, int stride, int x, int y, std::string_view text,
                    std::uint32_t colour) {
    for (const char ch : text) {
        // Where char is signed, bytes above 127 would otherwise become negative.
        const int c = static_cast<unsigned char>(ch);
        if (c >= FONT_FIRST && c <= FONT_LAST) {
            const Glyph& glyph = font_glyphs[c - FONT_FIRST];
            for (int col = 0; col < HOST_CHAR_WIDTH; ++col) {
                for (int k = 0; k < HOST_CHAR_HEIGHT; ++k) {
                    // Bit 2 is the cell's bottom row (y + 13) and bit 15 its top row (y).
                    if ((glyph[col] >> (2 + k)) & 1) {
                        pixels[(y + HOST_CHAR_HEIGHT - 1 - k) * stride + x + col] = colour;
                    }
                }
            }
        }
        x += HOST_CHAR_WIDTH;
    }
}

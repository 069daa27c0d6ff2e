#include "display/text.h"

#include "display/font.h"
#include "display/lcd.h"
#include "platform/platform.h"

namespace {

constexpr int CELL_ROWS = 14;
constexpr int CELL_COLUMNS = 8;
// "!" is a blank half cell, the narrow spacer of "!RUN!".
constexpr int SPACER_COLUMNS = 4;

constexpr Glyph BLANK{};

// One pixel at the cursor under the mode's rule, then one row up. The OR modes go through
// lcd_write_or, which advances by itself; an unchanged pixel there is lcd_write_or(0), which
// re-sends it to the host as it is.
inline void text_pixel(bool glyph, std::uint16_t lcd_colour, std::uint16_t colour,
                       std::uint8_t mode) {
    switch (mode) {
        case TEXT_NORMAL:
            lcd_put(glyph ? lcd_colour : 0, lcd_cursor.y, lcd_cursor.x);
            lcd_advance();
            break;
        case TEXT_INVERSE:
            lcd_put(glyph ? 0 : lcd_colour, lcd_cursor.y, lcd_cursor.x);
            lcd_advance();
            break;
        case TEXT_OR:
            lcd_write_or(glyph ? colour : 0);
            break;
        default:  // TEXT_OR_INVERSE
            lcd_write_or(glyph ? 0 : colour);
            break;
    }
}

const Glyph& glyph_of(unsigned char ch) {
    if (ch < FONT_FIRST || ch > FONT_LAST) return BLANK;
    return font_glyphs[ch - FONT_FIRST];
}

}  // namespace

void draw_text(std::uint16_t x, std::uint16_t y, std::uint16_t colour, std::uint8_t mode,
               const char* text) {
    if (mode > TEXT_OR_INVERSE) return;
    const std::uint16_t lcd_colour = colour_to_lcd(colour);
    ScopedLock operation(screen_lock);

    lcd_cursor = {x, y};
    for (int k = 0; k < CELL_ROWS; ++k) text_pixel(false, lcd_colour, colour, mode);

    std::uint16_t cx = static_cast<std::uint16_t>(x + 1);
    for (const char* p = text; *p != '\0'; ++p) {
        const auto ch = static_cast<unsigned char>(*p);
        const Glyph& words = glyph_of(ch);
        const int columns = ch == '!' ? SPACER_COLUMNS : CELL_COLUMNS;
        for (int i = 0; i < columns; ++i) {
            lcd_cursor = {static_cast<std::uint16_t>(cx + i), y};
            for (int k = 0; k < CELL_ROWS; ++k) {
                text_pixel((words[i] >> (2 + k)) & 1, lcd_colour, colour, mode);
            }
        }
        cx = static_cast<std::uint16_t>(cx + columns);
    }
}

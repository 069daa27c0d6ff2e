#include "display/text.h"

#include <array>

#include "display/font.h"
#include "display/lcd.h"
#include "platform/platform.h"

namespace {

constexpr int CELL_ROWS = 14;
constexpr int CELL_COLUMNS = 8;
// "!" is a blank half cell, the narrow spacer of "!RUN!".
constexpr int SPACER_COLUMNS = 4;

constexpr Glyph BLANK{};

// The value a pixel gets under the mode's rule from the value it holds. The OR modes OR in
// nothing where they leave the pixel as it is.
template <std::uint8_t Mode>
constexpr std::uint16_t text_value(bool glyph, std::uint16_t lcd_colour, std::uint16_t old) {
    if constexpr (Mode == TEXT_NORMAL) {
        return glyph ? lcd_colour : 0;
    } else if constexpr (Mode == TEXT_INVERSE) {
        return glyph ? 0 : lcd_colour;
    } else if constexpr (Mode == TEXT_OR) {
        return static_cast<std::uint16_t>(old | (glyph ? lcd_colour : 0));
    } else {
        return static_cast<std::uint16_t>(old | (glyph ? 0 : lcd_colour));
    }
}

// One cell column from row y up, bit k of bits the glyph's pixel in row y + k, written as the
// cursor writes: it starts at (x, y) and ends where 14 writes leave it. A column on the
// screen that ends below the top row is stored directly; any other goes pixel by pixel,
// the cursor going on at the foot of the next column past the top row.
template <std::uint8_t Mode>
void text_column(std::uint16_t x, std::uint16_t y, unsigned bits, std::uint16_t lcd_colour) {
    if (x < LCD_WIDTH && y + CELL_ROWS < LCD_HEIGHT) {
        for (int k = 0; k < CELL_ROWS; ++k) {
            const auto row = static_cast<std::uint16_t>(y + k);
            const std::uint16_t old = lcd_frame.px[row * LCD_WIDTH + x];
            lcd_put(text_value<Mode>((bits >> k) & 1, lcd_colour, old), row, x);
        }
        lcd_place(x, static_cast<std::uint16_t>(y + CELL_ROWS));
        return;
    }
    lcd_place(x, y);
    for (int k = 0; k < CELL_ROWS; ++k) {
        const std::uint16_t old = lcd_read(lcd_cursor.x, lcd_cursor.y);
        lcd_put(text_value<Mode>((bits >> k) & 1, lcd_colour, old), lcd_cursor.y, lcd_cursor.x);
        lcd_advance();
    }
}

const Glyph& glyph_of(unsigned char ch) {
    if (ch < FONT_FIRST || ch > FONT_LAST) return BLANK;
    return font_glyphs[ch - FONT_FIRST];
}

// Each mode gets a copy of its own, the rule chosen once a line instead of once a pixel.
template <std::uint8_t Mode>
void draw_cells(std::uint16_t x, std::uint16_t y, std::uint16_t lcd_colour, const char* text) {
    text_column<Mode>(x, y, 0, lcd_colour);
    auto cx = static_cast<std::uint16_t>(x + 1);
    for (const char* p = text; *p != '\0'; ++p) {
        const auto ch = static_cast<unsigned char>(*p);
        const Glyph& words = glyph_of(ch);
        const int columns = ch == '!' ? SPACER_COLUMNS : CELL_COLUMNS;
        for (int i = 0; i < columns; ++i) {
            // Rows 0 and 1 of a glyph word lie below the cell.
            text_column<Mode>(static_cast<std::uint16_t>(cx + i), y, words[i] >> 2u, lcd_colour);
        }
        cx = static_cast<std::uint16_t>(cx + columns);
    }
}

// By mode.
constexpr std::array DRAW_CELLS = {&draw_cells<TEXT_NORMAL>, &draw_cells<TEXT_INVERSE>,
                                   &draw_cells<TEXT_OR>, &draw_cells<TEXT_OR_INVERSE>};

}  // namespace

void draw_text(std::uint16_t x, std::uint16_t y, std::uint16_t colour, std::uint8_t mode,
               const char* text) {
    const std::uint16_t lcd_colour = colour_to_lcd(colour);
    if (mode >= DRAW_CELLS.size()) return;
    ScopedLock operation(screen_lock);
    DRAW_CELLS[mode](x, y, lcd_colour, text);
}

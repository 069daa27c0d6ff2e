#include "display/markers.h"

#include <array>

#include "app/settings.h"
#include "display/geometry.h"
#include "display/layers.h"
#include "display/lcd.h"
#include "platform/platform.h"

namespace {

// Level lines (Y.POS, Vt) dot every other column, V cursors every fifth column, T cursors
// every third row from the frame's bottom; all stop short of the frame's right and top edges.
constexpr std::uint16_t LEVEL_FIRST = 3;
constexpr std::uint16_t LEVEL_STEP = 2;
constexpr std::uint16_t VCURSOR_FIRST = 6;
constexpr std::uint16_t VCURSOR_STEP = 5;
constexpr std::uint16_t TCURSOR_STEP = 3;

// One column (horizontal pair) or one row (vertical pair) of an arrow head: its position,
// the offset of its first pixel from the marker and how many pixels it has. The left and
// bottom heads point inwards with their tip last, the right and top heads with it first.
struct HeadStrip {
    std::uint16_t at;
    std::int8_t from;
    std::uint8_t count;
};

constexpr std::array<HeadStrip, 6> kHorizontalHeads = {{
    {GRID_LEFT - 1, -2, 5},
    {GRID_LEFT, -1, 3},
    {GRID_LEFT + 1, 0, 1},
    {GRID_RIGHT - 1, 0, 1},
    {GRID_RIGHT, -1, 3},
    {GRID_RIGHT + 1, -2, 5},
}};

constexpr std::array<HeadStrip, 6> kVerticalHeads = {{
    {GRID_BOTTOM - 1, -2, 5},
    {GRID_BOTTOM, -1, 3},
    {GRID_BOTTOM + 1, 0, 1},
    {GRID_TOP - 1, 0, 1},
    {GRID_TOP, -1, 3},
    {GRID_TOP + 1, -2, 5},
}};

void row_dots(std::uint16_t row, std::uint16_t first, std::uint16_t step, std::uint16_t colour,
              bool draw) {
    ScopedLock operation(screen_lock);
    for (std::uint16_t x = first; x < GRID_RIGHT; x += step) {
        lcd_place(x, row);
        if (draw) {
            lcd_write_or(colour);
        } else {
            lcd_erase_layer(colour);
        }
    }
}

void column_dots(std::uint16_t column, std::uint16_t colour, bool draw) {
    ScopedLock operation(screen_lock);
    for (std::uint16_t y = GRID_BOTTOM; y < GRID_TOP; y += TCURSOR_STEP) {
        lcd_place(column, y);
        if (draw) {
            lcd_write_or(colour);
        } else {
            lcd_erase_layer(colour);
        }
    }
}

std::uint16_t offset(std::uint16_t at, std::int8_t by) {
    return static_cast<std::uint16_t>(at + by);
}

// Each head column is drawn from its lowest pixel upward by the cursor's own advance.
void draw_horizontal_heads(std::uint16_t row, std::uint16_t colour) {
    ScopedLock operation(screen_lock);
    for (const HeadStrip& s : kHorizontalHeads) {
        lcd_place(s.at, offset(row, s.from));
        for (std::uint8_t n = 0; n < s.count; ++n) lcd_write_or(colour);
    }
}

// Taking away places the cursor on every pixel: a pixel that has lost the element leaves
// the cursor where it is, and must not stop the rest of the head from going.
void erase_horizontal_heads(std::uint16_t row, std::uint16_t colour) {
    ScopedLock operation(screen_lock);
    for (const HeadStrip& s : kHorizontalHeads) {
        for (std::uint8_t n = 0; n < s.count; ++n) {
            lcd_place(s.at, offset(row, static_cast<std::int8_t>(s.from + n)));
            lcd_erase_layer(colour);
        }
    }
}

void vertical_heads(std::uint16_t column, std::uint16_t colour, bool draw) {
    ScopedLock operation(screen_lock);
    for (const HeadStrip& s : kVerticalHeads) {
        for (std::uint8_t n = 0; n < s.count; ++n) {
            lcd_place(offset(column, static_cast<std::int8_t>(s.from + n)), s.at);
            if (draw) {
                lcd_write_or(colour);
            } else {
                lcd_erase_layer(colour);
            }
        }
    }
}

}  // namespace

void draw_ypos_line() {
    row_dots(settings.y_pos, LEVEL_FIRST, LEVEL_STEP, LAYER_REF, true);
}
void erase_ypos_line() {
    row_dots(settings.y_pos, LEVEL_FIRST, LEVEL_STEP, LAYER_REF, false);
}
void draw_vt_line() {
    row_dots(settings.vt, LEVEL_FIRST, LEVEL_STEP, LAYER_TRIGGER, true);
}
void erase_vt_line() {
    row_dots(settings.vt, LEVEL_FIRST, LEVEL_STEP, LAYER_TRIGGER, false);
}

void draw_vcursor_line(std::uint16_t row) {
    row_dots(row, VCURSOR_FIRST, VCURSOR_STEP, LAYER_CURSOR, true);
}
void erase_vcursor_line(std::uint16_t row) {
    row_dots(row, VCURSOR_FIRST, VCURSOR_STEP, LAYER_CURSOR, false);
}
void draw_tcursor_line(std::uint16_t column) {
    column_dots(column, LAYER_CURSOR, true);
}
void erase_tcursor_line(std::uint16_t column) {
    column_dots(column, LAYER_CURSOR, false);
}

void draw_ypos_arrows() {
    draw_horizontal_heads(settings.y_pos, LAYER_REF);
}
void erase_ypos_arrows() {
    erase_horizontal_heads(settings.y_pos, LAYER_REF);
}
void draw_vt_arrows() {
    draw_horizontal_heads(settings.vt, LAYER_TRIGGER);
}
void erase_vt_arrows() {
    erase_horizontal_heads(settings.vt, LAYER_TRIGGER);
}
void draw_vcursor_arrows(std::uint16_t row) {
    draw_horizontal_heads(row, LAYER_CURSOR);
}
void erase_vcursor_arrows(std::uint16_t row) {
    erase_horizontal_heads(row, LAYER_CURSOR);
}
void draw_tcursor_arrows(std::uint16_t column) {
    vertical_heads(column, LAYER_CURSOR, true);
}
void erase_tcursor_arrows(std::uint16_t column) {
    vertical_heads(column, LAYER_CURSOR, false);
}

void clear_popup(std::uint16_t top, std::uint16_t bottom) {
    ScopedLock operation(screen_lock);
    for (std::uint16_t x = POPUP_LEFT; x <= LABEL_LEFT; ++x) {
        // Counting up from bottom with an int keeps top = 65535 from looping for ever.
        for (int y = bottom; y <= top; ++y) {
            lcd_place(x, static_cast<std::uint16_t>(y));
            lcd_erase_layer(LAYER_TRIGGER);
        }
    }
}

// The simulated 320 x 240 LCD as the firmware sees it: the frame memory of 16-bit LCD
// values (row 0 at the bottom), the write cursor that every write advances one row up,
// the colour forms, and the primitives every drawing routine is built on.
#pragma once

#include <array>
#include <cstdint>

#include "display/geometry.h"
#include "display/palette.h"
#include "platform/platform.h"

struct LcdFrame {
    std::array<std::uint16_t, LCD_WIDTH * LCD_HEIGHT> px{};  // element y * 320 + x
};

struct LcdCursor {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

extern LcdFrame lcd_frame;
extern LcdCursor lcd_cursor;
// Stores on or inside the graticule frame that could matter to the trace: those that gave a
// pixel all of the trace's bits or took them from one. Counted in 64 bits, never to wrap, so
// that the trace can tell whether anything has touched what it drew or took away since.
extern std::uint64_t lcd_grid_stores;

// Moves the write cursor to column x, row y.
inline void lcd_place(std::uint16_t x, std::uint16_t y) {
    lcd_cursor = {x, y};
}

// Firmware colour (blue 15..11, green 10..5, red 4..0) to LCD value (red and blue fields
// exchanged); its own inverse.
constexpr std::uint16_t colour_to_lcd(std::uint16_t colour) {
    return static_cast<std::uint16_t>((colour & 0x07E0) | ((colour >> 11) & 0x1F) |
                                      static_cast<std::uint16_t>(colour << 11));
}

// LCD value to host colour (red bits 0..7, green 8..15, blue 16..23). The three channels
// are widened by three different rules, visible in the host image: 0x738E gives blue 0x77.
constexpr std::uint32_t lcd_widen(std::uint16_t value) {
    const std::uint32_t r = value >> 11;
    const std::uint32_t g = (value >> 5) & 0x3F;
    const std::uint32_t b = value & 0x1F;
    const std::uint32_t red = r * 8 + (r >> 2);
    const std::uint32_t green = g * 4 + ((g >> 3) & 3);
    const std::uint32_t blue = b * 8 + ((b >> 1) & 7);
    return red + green * 256 + blue * 65536;
}

// The widened colour is the sum of what the value's high byte and its low byte give alone:
// red and blue lie in one byte each, and green's field, split between them, adds to its
// widening only its top bits, which lie in the high byte. So every store converts with two
// table reads instead of the three rules.
struct LcdHostHalves {
    std::array<std::uint32_t, 256> high{};
    std::array<std::uint32_t, 256> low{};
};

constexpr LcdHostHalves make_lcd_host_halves() {
    LcdHostHalves halves;
    for (unsigned byte = 0; byte < 256; ++byte) {
        halves.high[byte] = lcd_widen(static_cast<std::uint16_t>(byte << 8));
        halves.low[byte] = lcd_widen(static_cast<std::uint16_t>(byte));
    }
    return halves;
}

inline constexpr LcdHostHalves LCD_HOST_HALVES = make_lcd_host_halves();

constexpr std::uint32_t lcd_to_host(std::uint16_t value) {
    return LCD_HOST_HALVES.high[value >> 8] + LCD_HOST_HALVES.low[value & 0xFF];
}

// The LCD value at (x, y), or 0 off the screen.
inline std::uint16_t lcd_read(std::uint16_t x, std::uint16_t y) {
    return (x < LCD_WIDTH && y < LCD_HEIGHT) ? lcd_frame.px[y * LCD_WIDTH + x] : 0;
}

// The pixel primitives are defined here so that every drawing routine gets them inlined:
// they run for every pixel of every operation.

// Stores an LCD value and mirrors it to the host; off the screen it does nothing at all.
// The host's copy always holds the frame's values, so a pixel that already has the value is
// left alone in both: the blinking item, the X.POS bar and the markers are drawn again pass
// after pass over themselves, and only the pixels that change reach the host. Forced inline:
// in a routine with several loops the compiler would otherwise call it, a call a pixel.
[[gnu::always_inline]] inline void lcd_put(std::uint16_t value, std::uint16_t row,
                                           std::uint16_t column) {
    if (column >= LCD_WIDTH || row >= LCD_HEIGHT) return;
    std::uint16_t& pixel = lcd_frame.px[row * LCD_WIDTH + column];
    if (pixel == value) return;
    constexpr std::uint16_t trace_bits = colour_to_lcd(LAYER_TRACE);
    const bool traced = (pixel & trace_bits) == trace_bits || (value & trace_bits) == trace_bits;
    const bool in_grid = static_cast<unsigned>(column - GRID_LEFT) <= GRID_RIGHT - GRID_LEFT &&
                         static_cast<unsigned>(row - GRID_BOTTOM) <= GRID_TOP - GRID_BOTTOM;
    lcd_grid_stores += traced && in_grid;
    pixel = value;
    host_put_pixel(lcd_to_host(value), row, column);
}

// One row up; past row 239 on to row 0 of the next column.
inline void lcd_advance() {
    if (lcd_cursor.y >= LCD_HEIGHT - 1) {
        ++lcd_cursor.x;
        lcd_cursor.y = 0;
    } else {
        ++lcd_cursor.y;
    }
}

inline void lcd_write(std::uint16_t colour) {
    lcd_put(colour_to_lcd(colour), lcd_cursor.y, lcd_cursor.x);
    lcd_advance();
}

inline void lcd_write_or(std::uint16_t colour) {
    const std::uint16_t old = lcd_read(lcd_cursor.x, lcd_cursor.y);
    lcd_put(colour_to_lcd(colour) | old, lcd_cursor.y, lcd_cursor.x);
    lcd_advance();
}

// Clears the whole screen to black, cursor to (0, 0).
void lcd_clear();
void lcd_reset();

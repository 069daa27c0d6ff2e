#include "display/lcd.h"

#include "platform/platform.h"

LcdFrame lcd_frame;
LcdCursor lcd_cursor;
std::uint64_t lcd_grid_stores = 0;

void lcd_clear() {
    ScopedLock operation(screen_lock);
    // Row by row rather than in the device's column order: under the lock nobody sees the
    // order, and only the pixels that are not black yet reach the host.
    for (int row = 0; row < LCD_HEIGHT; ++row) {
        std::uint16_t* line = &lcd_frame.px[row * LCD_WIDTH];
        for (int column = 0; column < LCD_WIDTH; ++column) {
            if (line[column] == 0) continue;
            line[column] = 0;
            ++lcd_grid_stores;  // wherever it is: a count too many only costs a full redraw
            host_put_pixel(0, static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(column));
        }
    }
    // Where the device's column-by-column clear leaves the cursor: past the last column.
    lcd_cursor = {LCD_WIDTH, 0};
}

void lcd_reset() {
    lcd_frame = LcdFrame{};
    lcd_cursor = LcdCursor{};
    lcd_grid_stores = 0;
}

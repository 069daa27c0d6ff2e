#include "display/lcd.h"

#include "platform/platform.h"

LcdFrame lcd_frame;
LcdCursor lcd_cursor;

void lcd_put(std::uint16_t value, std::uint16_t row, std::uint16_t column) {
    if (column >= LCD_WIDTH || row >= LCD_HEIGHT) return;
    lcd_frame.px[row * LCD_WIDTH + column] = value;
    host_put_pixel(lcd_to_host(value), row, column);
}

void lcd_advance() {
    if (lcd_cursor.y >= LCD_HEIGHT - 1) {
        ++lcd_cursor.x;
        lcd_cursor.y = 0;
    } else {
        ++lcd_cursor.y;
    }
}

void lcd_write(std::uint16_t colour) {
    lcd_put(colour_to_lcd(colour), lcd_cursor.y, lcd_cursor.x);
    lcd_advance();
}

void lcd_write_or(std::uint16_t colour) {
    const std::uint16_t old = lcd_read(lcd_cursor.x, lcd_cursor.y);
    lcd_put(colour_to_lcd(colour) | old, lcd_cursor.y, lcd_cursor.x);
    lcd_advance();
}

void lcd_clear() {
    ScopedLock operation(screen_lock);
    lcd_cursor = LcdCursor{};
    for (int n = 0; n < LCD_WIDTH * LCD_HEIGHT; ++n) {
        if (lcd_cursor.x < LCD_WIDTH && lcd_cursor.y < LCD_HEIGHT) {
            lcd_frame.px[lcd_cursor.y * LCD_WIDTH + lcd_cursor.x] = 0;
            host_put_pixel(0, lcd_cursor.y, lcd_cursor.x);
        }
        lcd_advance();
    }
}

void lcd_reset() {
    lcd_frame = LcdFrame{};
    lcd_cursor = LcdCursor{};
}

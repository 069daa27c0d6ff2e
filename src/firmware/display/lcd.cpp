#include "display/lcd.h"

#include "platform/platform.h"

LcdFrame lcd_frame;
LcdCursor lcd_cursor;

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

// Helpers for the application tests: quieting the redraw requests, comparing a screen area
// with what draw_text puts there, and reading the layers a pixel holds.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "app/settings.h"
#include "display/layers.h"
#include "display/lcd.h"
#include "display/text.h"

namespace app_test {

// Clears every redraw request, so a test can raise exactly the ones it looks at.
inline void clear_requests() {
    requests.item_dirty.fill(0);
    requests.popup_clear.fill(0);
    requests.markers_dirty = 0;
    requests.xbar_dirty = 0;
    requests.trig_band_clear = 0;
}

// Columns covered by draw_text of this string: the leading column, 8 per character and 4
// per "!" spacer.
inline int text_width(const char* text) {
    int w = 1;
    for (const char* p = text; *p != '\0'; ++p) w += *p == '!' ? 4 : 8;
    return w;
}

// Checks that the LCD area of draw_text(x, y, colour, mode, text) holds exactly what that
// call draws on a blank screen. The reference is drawn into the frame and the frame put
// back, so test_host sees extra pixel calls but lcd_frame is unchanged.
inline ::testing::AssertionResult shows_text(std::uint16_t x, std::uint16_t y, std::uint16_t colour,
                                             std::uint8_t mode, const char* text) {
    static LcdFrame saved;
    static LcdFrame expected;
    saved = lcd_frame;
    const LcdCursor cursor = lcd_cursor;
    lcd_frame = LcdFrame{};
    draw_text(x, y, colour, mode, text);
    expected = lcd_frame;
    lcd_frame = saved;
    lcd_cursor = cursor;
    const int width = text_width(text);
    for (int cx = x; cx < x + width && cx < LCD_WIDTH; ++cx) {
        for (int cy = y; cy < y + 14; ++cy) {
            const auto i = static_cast<std::size_t>(cy * LCD_WIDTH + cx);
            if (lcd_frame.px[i] != expected.px[i]) {
                return ::testing::AssertionFailure()
                       << "\"" << text << "\" mode " << int{mode} << " at (" << x << ", " << y
                       << "): pixel (" << cx << ", " << cy << ") is 0x" << std::hex
                       << lcd_frame.px[i] << ", expected 0x" << expected.px[i];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

inline constexpr std::array<std::uint16_t, 5> kLayers = {LAYER_TRIGGER, LAYER_TRACE, LAYER_GRID,
                                                         LAYER_REF, LAYER_CURSOR};

// True when the pixel is a composite of layers that includes this one. The ORs of all layer
// sets are distinct, so the set can be read back from the value.
inline bool holds_layer(std::uint16_t x, std::uint16_t y, std::uint16_t layer) {
    const std::uint16_t colour = colour_to_lcd(lcd_read(x, y));
    for (unsigned set = 1; set < 32; ++set) {
        std::uint16_t composite = 0;
        bool has = false;
        for (unsigned i = 0; i < kLayers.size(); ++i) {
            if ((set & (1u << i)) == 0) continue;
            composite |= kLayers[i];
            has = has || kLayers[i] == layer;
        }
        if (composite == colour) return has;
    }
    return false;
}

// Places the cursor and ORs a layer into one pixel, as the drawing routines do.
inline void put_layer(std::uint16_t x, std::uint16_t y, std::uint16_t layer) {
    lcd_cursor = {x, y};
    lcd_write_or(layer);
}

// The number of dots of a Vt-style line (columns 3, 5, ... 299) holding the layer at row y.
inline int vt_dots(std::uint16_t y, std::uint16_t layer = LAYER_TRIGGER) {
    int n = 0;
    for (std::uint16_t x = 3; x < 301; x += 2) n += holds_layer(x, y, layer) ? 1 : 0;
    return n;
}

}  // namespace app_test

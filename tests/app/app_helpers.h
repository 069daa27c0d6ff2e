// Helpers for the application tests: quieting the redraw requests, comparing a screen area
// with what draw_text puts there, and reading the layers a pixel holds.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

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

struct TextCall {
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t colour;
    std::uint8_t mode;
    const char* text;
};

// Checks that columns x0..x1, rows y0..y1 of the LCD hold exactly what the draw_text calls
// put there on a blank screen. The reference is drawn into the frame and the frame put
// back, so test_host sees extra pixel calls but lcd_frame is unchanged.
inline ::testing::AssertionResult shows_drawing(std::initializer_list<TextCall> calls, int x0,
                                                int x1, int y0, int y1) {
    static LcdFrame saved;
    static LcdFrame expected;
    saved = lcd_frame;
    const LcdCursor cursor = lcd_cursor;
    lcd_frame = LcdFrame{};
    for (const TextCall& c : calls) draw_text(c.x, c.y, c.colour, c.mode, c.text);
    expected = lcd_frame;
    lcd_frame = saved;
    lcd_cursor = cursor;
    for (int cx = x0; cx <= x1 && cx < LCD_WIDTH; ++cx) {
        for (int cy = y0; cy <= y1 && cy < LCD_HEIGHT; ++cy) {
            const auto i = static_cast<std::size_t>(cy * LCD_WIDTH + cx);
            if (lcd_frame.px[i] != expected.px[i]) {
                return ::testing::AssertionFailure()
                       << "\"" << calls.begin()->text << "\" at (" << calls.begin()->x << ", "
                       << calls.begin()->y << "): pixel (" << cx << ", " << cy << ") is 0x"
                       << std::hex << lcd_frame.px[i] << ", expected 0x" << expected.px[i];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The same for one draw_text call over the whole area it covers.
inline ::testing::AssertionResult shows_text(std::uint16_t x, std::uint16_t y, std::uint16_t colour,
                                             std::uint8_t mode, const char* text) {
    return shows_drawing({{x, y, colour, mode, text}}, x, x + text_width(text) - 1, y, y + 13);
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

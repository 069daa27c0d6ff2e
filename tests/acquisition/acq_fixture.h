// Set-up shared by the acquisition tests: the power-on state with the test signal loaded,
// and a few ways of looking at the LCD.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "acquisition/samples.h"
#include "acquisition/trace.h"
#include "app/settings.h"
#include "display/layers.h"
#include "display/lcd.h"
#include "support/test_host.h"

class AcqTest : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_all();
        fill_test_signal();
    }
};

inline constexpr std::uint16_t TRACE_LCD = colour_to_lcd(LAYER_TRACE);

inline std::uint16_t px(int x, int y) {
    return lcd_frame.px[y * LCD_WIDTH + x];
}

// ORs a layer into one pixel the way the drawing code does.
inline void put_layer(int x, int y, std::uint16_t colour) {
    lcd_cursor = {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
    lcd_write_or(colour);
}

inline int count_px(std::uint16_t lcd_value) {
    int n = 0;
    for (std::uint16_t v : lcd_frame.px) n += v == lcd_value;
    return n;
}

// Row of sample i at vdiv 4, whose display transform leaves the raw row as it is.
inline int vdiv4_row(int i) {
    return to_raw_row(sample_buffer.s[i], 4);
}

// The trace segment of column d runs from the previous column's row to its own; a run that
// stays on the bottom or top edge is not drawn. Checks every pixel of the trace columns.
inline void expect_trace_on_screen(const std::array<std::uint8_t, TRACE_COLUMNS>& rows) {
    for (int d = 0; d < TRACE_COLUMNS; ++d) {
        const int prev = rows[d == 0 ? 0 : d - 1];
        const int cur = rows[d];
        const bool along_edge = prev == cur && (cur == 19 || cur == 219);
        const int lo = std::min(prev, cur);
        const int hi = std::max(prev, cur);
        for (int y = 0; y < LCD_HEIGHT; ++y) {
            const bool want = !along_edge && y >= lo && y <= hi;
            ASSERT_EQ(px(d + 2, y) == TRACE_LCD, want) << "column " << d << " row " << y;
        }
    }
}

#include "host/web/web_screen.h"

#include "platform/platform.h"

WebRgba web_rgba{};
WebRect web_rgba_changed;

namespace {

struct ShownSource {
    bool valid = false;
    bool held = false;
    std::uint64_t serial = 0;
};

ShownSource shown;

}  // namespace

bool web_screen_convert_rows(const HostBitmap& bitmap, WebRows rows) {
    int top = LCD_HEIGHT, bottom = -1, left = LCD_WIDTH, right = -1;
    // The bitmap keeps LCD row 0 (the bottom one) first, web_rgba the top line.
    for (int y = LCD_HEIGHT - 1 - rows.high; y <= LCD_HEIGHT - 1 - rows.low; ++y) {
        const std::uint8_t* in = &bitmap[(LCD_HEIGHT - 1 - y) * HOST_ROW_BYTES];
        std::uint8_t* out = &web_rgba[y * LCD_WIDTH * 4];
        for (int x = 0; x < LCD_WIDTH; ++x, in += 3, out += 4) {
            const bool differ = ((out[0] ^ in[2]) | (out[1] ^ in[1]) | (out[2] ^ in[0]) |
                                 (out[3] ^ 0xFF)) != 0;
            if (!differ) continue;
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 0xFF;
            if (x < left) left = x;
            if (x > right) right = x;
            if (y < top) top = y;
            bottom = y;
        }
    }
    if (bottom < 0) return false;
    web_rgba_changed = {left, top, right - left + 1, bottom - top + 1};
    return true;
}

bool web_screen_convert(const HostBitmap& bitmap) {
    return web_screen_convert_rows(bitmap, {0, LCD_HEIGHT - 1});
}

bool web_screen_update(bool held) {
    ScopedLock guard(screen_lock);
    const std::uint64_t serial = held ? web_clock_held_serial() : host_bitmap_serial;
    if (shown.valid && shown.held == held && shown.serial == serial) return false;
    // A pass that drew the same pixels again (the firmware redraws its trace every pass) is
    // no change: the page then has nothing to paint. From one held copy to the next only the
    // rows the copy changed in need looking at.
    const bool from_held = held && shown.valid && shown.held;
    const WebRows rows = held ? web_clock_take_held_rows() : WebRows{};
    const bool changed = from_held ? web_screen_convert_rows(web_clock_held_bitmap(), rows)
                                   : web_screen_convert(held ? web_clock_held_bitmap() : host_bitmap);
    const bool first = !shown.valid;
    shown = {true, held, serial};
    return changed || first;
}

void web_screen_invalidate() {
    shown.valid = false;
}

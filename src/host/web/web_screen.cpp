#include "host/web/web_screen.h"

WebRgba web_rgba{};

namespace {

struct ShownSource {
    bool valid = false;
    bool held = false;
    std::uint64_t serial = 0;
};

ShownSource shown;

}  // namespace

void web_screen_convert(const HostBitmap& bitmap) {
    for (int y = 0; y < LCD_HEIGHT; ++y) {
        // The bitmap keeps LCD row 0 (the bottom one) first.
        const std::uint8_t* in = &bitmap[(LCD_HEIGHT - 1 - y) * HOST_ROW_BYTES];
        std::uint8_t* out = &web_rgba[y * LCD_WIDTH * 4];
        for (int x = 0; x < LCD_WIDTH; ++x, in += 3, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 0xFF;
        }
    }
}

bool web_screen_update(bool held) {
    ScopedLock guard(screen_lock);
    const std::uint64_t serial = held ? web_clock_held_serial() : host_bitmap_serial;
    if (shown.valid && shown.held == held && shown.serial == serial) return false;
    web_screen_convert(held ? web_clock_held_bitmap() : host_bitmap);
    shown = {true, held, serial};
    return true;
}

void web_screen_invalidate() {
    shown.valid = false;
}

// The picture the page's canvas shows: the host bitmap (or the copy kept at a sleep) as RGBA
// bytes, top line first, the layout of a canvas ImageData. Converted only when the source
// has changed since the last look, and reported as changed only when a pixel did.
#pragma once

#include <array>
#include <cstdint>

#include "display/geometry.h"
#include "host/web/web_clock.h"

using WebRgba = std::array<std::uint8_t, LCD_WIDTH * LCD_HEIGHT * 4>;

extern WebRgba web_rgba;

// Converts bitmap into web_rgba (opaque alpha); true when a byte of web_rgba changed, and
// web_rgba_changed then bounds the changed pixels.
bool web_screen_convert(const HostBitmap& bitmap);
// The same for bitmap rows rows.low..rows.high alone, the others known to be converted.
bool web_screen_convert_rows(const HostBitmap& bitmap, WebRows rows);

// Brings web_rgba up to date with the live bitmap, or with the held copy when held is set;
// true when it changed.
bool web_screen_update(bool held);

// The changed rectangle of the last update that changed: left, top, width, height.
struct WebRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

extern WebRect web_rgba_changed;

// Forgets what was converted, so the next update converts again.
void web_screen_invalidate();

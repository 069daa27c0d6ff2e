// Screenshots: the host bitmap as a window shows it (LCD row 239 on the top line), written
// as an 8-bit RGB PNG, optionally with the state document in a text chunk. Used by the
// headless runner and the desktop window's screenshot key.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "display/geometry.h"

using ScreenRgb = std::array<std::uint8_t, LCD_WIDTH * LCD_HEIGHT * 3>;

// Copies the host bitmap under screen_lock into red, green, blue bytes, top line first.
void host_bitmap_to_rgb(ScreenRgb& rgb);

// Encodes an 8-bit RGB image (3 bytes a pixel, top line first) as PNG onto an open stream. A
// non-empty state (ASCII, see state_json.h) goes into a tEXt chunk "hr7413:state" ahead of
// the image data.
bool png_write_rgb(std::FILE* out, const std::uint8_t* rgb, int width, int height,
                   std::string_view state = {});

// Writes an RGB image to path, whole or not at all; false and a one-line error on failure.
bool png_save_rgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                  std::string& error, std::string_view state = {});

// Takes a screenshot of the host bitmap into path.
bool png_save_host_bitmap(const std::string& path, std::string& error, std::string_view state = {});

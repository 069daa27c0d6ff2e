// The pictures of a check: an expected PNG read back into RGB, the run's LCD dump turned into
// the RGB its screenshot would hold, the pixels where two pictures differ and a picture of
// that difference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/geometry.h"

// 8-bit RGB, 3 bytes a pixel, top line first: what a screenshot holds.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> px;
};

// Reads any PNG libpng reads, converted to 8-bit RGB; false and a one-line error when path
// is no PNG.
bool read_png_picture(const std::string& path, RgbPicture& picture, std::string& error);

// The screenshot of an LCD dump (76800 little-endian values, bottom row first): each value in
// its host colour, LCD row 239 on the top line. false when bytes is not a whole dump.
bool picture_of_lcd_dump(const std::vector<std::uint8_t>& bytes, RgbPicture& picture);

// How many pixels differ; pictures of different sizes differ everywhere.
std::size_t pixels_differing(const RgbPicture& a, const RgbPicture& b);

// actual dimmed to a quarter with every pixel that differs from expected in magenta, so a
// change of a few pixels stands out; where the sizes differ, all of it magenta.
RgbPicture difference_picture(const RgbPicture& expected, const RgbPicture& actual);

/*
 * Brings an expected PNG and a run's LCD dump into one layout, packed RGB with the top line first,
 * so that the two can be compared byte by byte. The comparison either counts the differing pixels
 * or paints them, and both rely on px holding exactly width * height * 3 bytes.
 */
#include "host/runner/check_image.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "display/lcd.h"
#include "host/common/text/error_text.h"

bool read_png_picture(const std::string& path, RgbPicture& picture, std::string& error) {
    png_image image;
    // libpng wants the structure zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) != 0) {
        // The format must be set before PNG_IMAGE_SIZE, which works out the buffer from it and the
        // picture's size.
        image.format = PNG_FORMAT_RGB;
        picture.width = static_cast<int>(image.width);
        picture.height = static_cast<int>(image.height);
        picture.px.resize(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, picture.px.data(), 0, nullptr) != 0) {
            return true;
        }
    }
    error = "cannot read the picture " + quoted_path(path) + ": " + image.message;
    png_image_free(&image);
    return false;
}

bool picture_of_lcd_dump(const std::vector<std::uint8_t>& bytes, RgbPicture& picture) {
    if (bytes.size() != std::size_t{LCD_WIDTH} * LCD_HEIGHT * 2) return false;
    picture.width = LCD_WIDTH;
    picture.height = LCD_HEIGHT;
    picture.px.resize(std::size_t{LCD_WIDTH} * LCD_HEIGHT * 3);
    for (int line = 0; line < LCD_HEIGHT; ++line) {
        const std::uint8_t* src = &bytes[std::size_t(LCD_HEIGHT - 1 - line) * LCD_WIDTH * 2];
        std::uint8_t* dst = &picture.px[std::size_t(line) * LCD_WIDTH * 3];
        for (int x = 0; x < LCD_WIDTH; ++x) {
            const auto value = static_cast<std::uint16_t>(src[2 * x] | src[2 * x + 1] << 8);
            const std::uint32_t colour = lcd_to_host(value);
            // Red is the lowest byte of the host colour, and the top byte is not used.
            dst[3 * x + 0] = static_cast<std::uint8_t>(colour);
            dst[3 * x + 1] = static_cast<std::uint8_t>(colour >> 8);
            dst[3 * x + 2] = static_cast<std::uint8_t>(colour >> 16);
        }
    }
    return true;
}

std::size_t pixels_differing(const RgbPicture& a, const RgbPicture& b) {
    if (a.width != b.width || a.height != b.height) {
        // Counts the box that holds both: 320x240 against 200x300 gives 320 * 300 = 96000.
        return std::size_t(std::max(a.width, b.width)) * std::max(a.height, b.height);
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < a.px.size(); i += 3) {
        n += a.px[i] != b.px[i] || a.px[i + 1] != b.px[i + 1] || a.px[i + 2] != b.px[i + 2];
    }
    return n;
}

RgbPicture difference_picture(const RgbPicture& expected, const RgbPicture& actual) {
    RgbPicture diff = actual;
    const bool sizes_differ = expected.width != actual.width || expected.height != actual.height;
    for (std::size_t i = 0; i + 2 < diff.px.size(); i += 3) {
        std::uint8_t* p = &diff.px[i];
        // sizes_differ is tested first, so expected.px is not indexed when it may be shorter.
        if (sizes_differ || p[0] != expected.px[i] || p[1] != expected.px[i + 1] ||
            p[2] != expected.px[i + 2]) {
            p[0] = 255, p[1] = 0, p[2] = 255;
        } else {
            // A dimmed channel is at most 63, so no matching pixel can look magenta.
            p[0] = static_cast<std::uint8_t>(p[0] / 4);
            p[1] = static_cast<std::uint8_t>(p[1] / 4);
            p[2] = static_cast<std::uint8_t>(p[2] / 4);
        }
    }
    return diff;
}

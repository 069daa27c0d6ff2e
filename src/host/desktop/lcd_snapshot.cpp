/*
 * Saves the LCD picture as a PNG in the current directory. The bitmap is copied under screen_lock
 * first, and the slow encoding and file writing then work on that copy without holding the lock. A
 * failure comes back as an empty path with the reason in error.
 */
#include "host/desktop/lcd_snapshot.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

void copy_host_bitmap(LcdImage& image) {
    ScopedLock guard(screen_lock);
    image = host_bitmap;
}

std::string snapshot_name(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "hr7413-%Y%m%d-%H%M%S.png", &local);
    return name;
}

namespace {

// libpng reports errors by longjmp; nothing with a destructor lives across that jump.
bool encode(std::FILE* file, const LcdImage& image, png_bytep rows[240]) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // An error in a later libpng call jumps back here with a nonzero value, so this one branch
    // cleans up for all of them.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, 320, 240, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The bitmap stores blue first, while PNG wants red first.
    png_set_bgr(png);
    png_write_info(png, info);
    // The bitmap is bottom-up: LCD row 239 is the top line of the picture.
    for (int line = 0; line < 240; ++line) {
        rows[line] = const_cast<png_bytep>(&image[(239 - line) * HOST_ROW_BYTES]);
    }
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_lcd_png(const std::string& path, const LcdImage& image, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_bytep rows[240];
    bool ok = encode(file, image, rows);
    // Closing flushes buffered data, so a full disk may show up only here.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        // A partly written picture is not left behind.
        std::remove(path.c_str());
        error = "cannot write " + path;
    }
    return ok;
}

std::string save_lcd_snapshot(std::string& error) {
    static LcdImage image;  // 230 KB: kept off the host thread's stack
    copy_host_bitmap(image);
    const std::string base = snapshot_name(std::time(nullptr));
    std::string path = base;
    std::error_code ec;
    // The last 4 characters, ".png", are cut off before the number goes in, so a second snapshot
    // within the same second ends in "-2.png" and a third in "-3.png".
    for (int n = 2; std::filesystem::exists(path, ec) && n < 1000; ++n) {
        path = base.substr(0, base.size() - 4) + "-" + std::to_string(n) + ".png";
    }
    if (!write_lcd_png(path, image, error)) return {};
    return std::filesystem::absolute(path, ec).string();
}

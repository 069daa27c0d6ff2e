#include "host/common/files/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "host/common/seam/host_screen.h"
#include "host/common/files/output_file.h"
#include "host/common/files/state_json.h"

namespace {

// libpng reports through these: errors jump back to png_write_rgb, nothing is printed, so
// that the caller's one-line message is all the user sees.
void png_fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void png_warn(png_structp, png_const_charp) {}

}  // namespace

void host_bitmap_to_rgb(ScreenRgb& rgb) {
    ScopedLock guard(screen_lock);
    host_bitmap_sync();
    for (int line = 0; line < LCD_HEIGHT; ++line) {
        const std::uint8_t* src = &host_bitmap[(LCD_HEIGHT - 1 - line) * HOST_ROW_BYTES];
        std::uint8_t* dst = &rgb[line * LCD_WIDTH * 3];
        for (int x = 0; x < LCD_WIDTH; ++x) {
            dst[x * 3 + 0] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3 + 0];
        }
    }
}

bool png_write_rgb(std::FILE* out, const std::uint8_t* rgb, int width, int height,
                   std::string_view state) {
    // libpng wants a NUL-terminated text; the copy is made before setjmp so that a jump back
    // finds it whole and the return destroys it as usual.
    const std::string text(state);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_warn);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // png and info are not changed after this point, so they survive the jump intact.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    if (!text.empty()) {
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<png_charp>(STATE_PNG_KEY);
        chunk.text = const_cast<png_charp>(text.c_str());
        chunk.text_length = text.size();
        png_set_text(png, info, &chunk, 1);
    }
    png_write_info(png, info);
    for (int line = 0; line < height; ++line) {
        png_write_row(png, rgb + static_cast<std::size_t>(line) * width * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool png_save_rgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                  std::string& error, std::string_view state) {
    OutputFile out;
    if (!out.open(path, error)) return false;
    errno = 0;
    if (!png_write_rgb(out.stream(), rgb, width, height, state)) {
        error = "cannot write '" + path + "': " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return out.commit(error);
}

bool png_save_host_bitmap(const std::string& path, std::string& error, std::string_view state) {
    const auto rgb = std::make_unique<ScreenRgb>();  // 230 kB: kept off the caller's stack
    host_bitmap_to_rgb(*rgb);
    return png_save_rgb(path, rgb->data(), LCD_WIDTH, LCD_HEIGHT, error, state);
}

// Draws the desktop icons from the firmware's own start-up logo: the emblem (the ring around
// a disc in the logo's first columns) in its own colour on a transparent background, one
// square PNG a size. Smaller sizes average the emblem's pixels, so its edges stay smooth;
// larger ones repeat them.
//   hr7413_icons OUT_DIR SIZE...   writes OUT_DIR/SIZE/hr7413-sim.png for each size
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "display/furniture.h"
#include "display/lcd.h"

namespace {

// Logo column i, row r (row 0 at the bottom), as furniture.h lays the bits out.
bool lit(int i, int r) {
    return (logo_bits[i * 8 + r / 8] >> (r % 8)) & 1;
}

bool write_icon(const std::string& path, int size) {
    const std::uint32_t host = lcd_to_host(colour_to_lcd(LOGO_EMBLEM_COLOUR));
    const int n = LOGO_EMBLEM_COLUMNS;  // the emblem is square: n columns of n rows
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The emblem pixels this icon pixel covers, top line first.
            const int x0 = x * n / size, x1 = std::max(x0 + 1, (x + 1) * n / size);
            const int y0 = y * n / size, y1 = std::max(y0 + 1, (y + 1) * n / size);
            int on = 0;
            for (int i = x0; i < x1; ++i) {
                for (int t = y0; t < y1; ++t) on += lit(i, LOGO_ROWS - 1 - t);
            }
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = static_cast<std::uint8_t>(host);
            p[1] = static_cast<std::uint8_t>(host >> 8);
            p[2] = static_cast<std::uint8_t>(host >> 16);
            p[3] = static_cast<std::uint8_t>(255 * on / ((x1 - x0) * (y1 - y0)));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: hr7413_icons OUT_DIR SIZE...\n");
        return 2;
    }
    for (int a = 2; a < argc; ++a) {
        const int size = std::atoi(argv[a]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "hr7413_icons: bad size '%s'\n", argv[a]);
            return 2;
        }
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / argv[a];
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "hr7413-sim.png").string();
        if (!write_icon(path, size)) {
            std::fprintf(stderr, "hr7413_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

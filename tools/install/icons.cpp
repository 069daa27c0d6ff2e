// Draws the desktop icons from the firmware's own start-up logo: the emblem (the ring around
// a disc in the logo's first columns) in its own colour on a transparent background, one
// square PNG a size. Smaller sizes average the emblem's pixels, so its edges stay smooth;
// larger ones repeat them. The Windows icon file holds the same pictures, one a size, each
// stored as a PNG (the form an icon file keeps its 256 px picture in, read by every Windows
// since Vista).
//   hr7413_icons OUT_DIR SIZE...       writes OUT_DIR/SIZE/hr7413-sim.png for each size
//   hr7413_icons --ico FILE SIZE...    writes FILE, an icon with every size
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

// The emblem at size x size as non-premultiplied RGBA rows, top line first.
std::vector<std::uint8_t> emblem(int size) {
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
    return rgba;
}

png_image image_of(int size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    return image;
}

bool write_icon(const std::string& path, int size) {
    const std::vector<std::uint8_t> rgba = emblem(size);
    png_image image = image_of(size);
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

std::vector<std::uint8_t> png_bytes(int size) {
    const std::vector<std::uint8_t> rgba = emblem(size);
    png_image image = image_of(size);
    png_alloc_size_t bytes = 0;
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr)) return {};
    std::vector<std::uint8_t> out(bytes);
    if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, rgba.data(), 0, nullptr)) {
        return {};
    }
    out.resize(bytes);
    return out;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::size_t v) {
    put16(out, static_cast<unsigned>(v & 0xFFFF));
    put16(out, static_cast<unsigned>(v >> 16));
}

// ICONDIR, then an ICONDIRENTRY a picture, then the pictures.
bool write_ico(const std::string& path, const std::vector<int>& sizes) {
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const int size : sizes) {
        pictures.push_back(png_bytes(size));
        if (pictures.back().empty()) return false;
    }
    std::vector<std::uint8_t> out;
    put16(out, 0);
    put16(out, 1);  // an icon
    put16(out, static_cast<unsigned>(sizes.size()));
    std::size_t offset = 6 + 16 * sizes.size();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]));  // 0 is 256
        out.push_back(static_cast<std::uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);   // planes
        put16(out, 32);  // bits per pixel
        put32(out, pictures[i].size());
        put32(out, offset);
        offset += pictures[i].size();
    }
    for (const auto& picture : pictures) out.insert(out.end(), picture.begin(), picture.end());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && written;
}

bool parse_sizes(int argc, char** argv, std::vector<int>& sizes) {
    for (int a = 2; a < argc; ++a) {
        const int size = std::atoi(argv[a]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "hr7413_icons: bad size '%s'\n", argv[a]);
            return false;
        }
        sizes.push_back(size);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--ico") {
        std::vector<int> sizes;
        if (!parse_sizes(argc - 1, argv + 1, sizes)) return 2;
        if (!write_ico(argv[2], sizes)) {
            std::fprintf(stderr, "hr7413_icons: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: hr7413_icons OUT_DIR SIZE... | --ico FILE SIZE...\n");
        return 2;
    }
    std::vector<int> sizes;
    if (!parse_sizes(argc, argv, sizes)) return 2;
    for (const int size : sizes) {
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / std::to_string(size);
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "hr7413-sim.png").string();
        if (!write_icon(path, size)) {
            std::fprintf(stderr, "hr7413_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

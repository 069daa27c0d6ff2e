// The two output files: the LCD dump's layout and the screenshot's orientation and colours.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "display/lcd.h"
#include "host/common/seam/host_screen.h"
#include "host/common/files/png_writer.h"
#include "host/runner/headless_run.h"
#include "host/runner_support.h"

namespace {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A std::uint8_t would be streamed as a character, so each channel is widened to int to print as a
// number.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << '(' << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ')';
}

Rgb at(const PngImage& img, int x, int line) {
    const std::uint8_t* p = &img.px[(static_cast<std::size_t>(line) * img.width + x) * 3];
    return {p[0], p[1], p[2]};
}

TEST(Screenshot, LcdRow239IsTheTopLineInRedGreenBlueOrder) {
    // The count of lit pixels at the end needs a screen that starts out black.
    host_screen_reset();
    // Four corners in colours whose channels all differ, each through the LCD's colour rule.
    host_put_pixel(lcd_to_host(0xF800), 0, 0);      // red, bottom left
    host_put_pixel(lcd_to_host(0x738E), 239, 319);  // grid grey, top right
    host_put_pixel(lcd_to_host(0x07FF), 239, 0);    // cyan, top left
    host_put_pixel(lcd_to_host(0xF058), 0, 319);    // reference magenta, bottom right
    host_put_pixel(lcd_to_host(0x7781), 100, 7);    // trace green at row 100, column 7

    const ScratchDir dir;
    std::string error;
    ASSERT_TRUE(png_save_host_bitmap(dir.file("s.png"), error)) << error;
    const auto img = read_png(dir.file("s.png"));
    ASSERT_TRUE(img.has_value());
    EXPECT_TRUE(img->rgb8);
    ASSERT_EQ(img->width, 320);
    ASSERT_EQ(img->height, 240);

    EXPECT_EQ(at(*img, 0, 239), (Rgb{255, 0, 0}));
    // Both five-bit fields of 0x738E hold 14, yet red becomes 0x73 and blue 0x77: the colour rule
    // does not widen the two channels alike.
    EXPECT_EQ(at(*img, 319, 0), (Rgb{0x73, 0x73, 0x77}));
    EXPECT_EQ(at(*img, 0, 0), (Rgb{0, 255, 255}));
    EXPECT_EQ(at(*img, 319, 239), (Rgb{247, 8, 196}));
    EXPECT_EQ(at(*img, 7, 239 - 100), (Rgb{115, 243, 8}));
    int lit = 0;
    for (int line = 0; line < 240; ++line) {
        for (int x = 0; x < 320; ++x) lit += at(*img, x, line) != Rgb{0, 0, 0};
    }
    // None of the five colours is black, so any stray or lost pixel changes this count.
    EXPECT_EQ(lit, 5);

    // The file itself: 8-bit depth, colour type 2 (RGB), no palette or alpha.
    const auto bytes = read_bytes(dir.file("s.png"));
    ASSERT_TRUE(bytes.has_value());
    ASSERT_GT(bytes->size(), 26u);
    // In a PNG, 8 signature bytes, 8 of chunk length and type, and 8 of width and height come
    // before the bit depth at offset 24.
    EXPECT_EQ((*bytes)[24], 8);
    EXPECT_EQ((*bytes)[25], 2);
}

TEST(Screenshot, UnwritablePathFailsInOneLineAndLeavesNothing) {
    const ScratchDir dir;
    std::string error;
    // The folder "missing" is never made, so the file cannot be created.
    EXPECT_FALSE(png_save_host_bitmap(dir.file("missing/s.png"), error));
    EXPECT_EQ(error.rfind("cannot write '", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_TRUE(dir.entries().empty());
}

TEST(LcdDump, ElementYTimes320PlusXLittleEndianBottomRowFirst) {
    firmware_reset();
    lcd_frame.px[0] = 0x1234;                // x 0, y 0
    lcd_frame.px[5] = 0xBEEF;                // x 5, y 0
    lcd_frame.px[1 * 320 + 0] = 0x00FF;      // x 0, y 1
    lcd_frame.px[239 * 320 + 319] = 0xABCD;  // x 319, y 239
    // Static storage keeps the 153,600 bytes off the stack.
    static LcdDump bytes;
    lcd_dump_bytes(bytes);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    EXPECT_EQ(bytes[10], 0xEF);
    EXPECT_EQ(bytes[11], 0xBE);
    // Element 320, the first of row 1, starts at byte 2 * 320 = 640.
    EXPECT_EQ(bytes[640], 0xFF);
    EXPECT_EQ(bytes[641], 0x00);
    EXPECT_EQ(bytes[153598], 0xCD);
    EXPECT_EQ(bytes[153599], 0xAB);
    int nonzero = 0;
    for (std::uint8_t b : bytes) nonzero += b != 0;
    // Four values make eight bytes, and the high byte of 0x00FF is zero, which leaves seven. The
    // frame must be all zero after the reset for this to hold.
    EXPECT_EQ(nonzero, 7);
}

// After a real run the screenshot shows exactly the dumped LCD values, row y on line 239 - y.
TEST(LcdDump, ScreenshotAndDumpOfARunAgreePixelForPixel) {
    const ScratchDir dir;
    const SimResult r =
        run_sim({"--headless", "--passes", "1", "--clock", "1700000000", "--lcd-dump",
                 dir.file("lcd.bin"), "--screenshot", dir.file("s.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto bytes = read_bytes(dir.file("lcd.bin"));
    const auto img = read_png(dir.file("s.png"));
    ASSERT_TRUE(bytes.has_value() && img.has_value());
    const std::vector<std::uint16_t> lcd = dump_values(*bytes);
    ASSERT_EQ(lcd.size(), 76800u);
    std::set<std::uint16_t> distinct(lcd.begin(), lcd.end());
    // A blank frame would also agree pixel for pixel, so the run must have drawn something first.
    EXPECT_GE(distinct.size(), 4u) << "a frame after one pass has grid, bands, text and trace";
    int wrong = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            // The host colour keeps red in its lowest byte, then green, then blue; the casts below
            // drop the higher bits.
            const std::uint32_t host = lcd_to_host(lcd[y * 320 + x]);
            const Rgb want{static_cast<std::uint8_t>(host), static_cast<std::uint8_t>(host >> 8),
                           static_cast<std::uint8_t>(host >> 16)};
            // The increment runs for each mismatch, but only the first three are printed.
            if (at(*img, x, 239 - y) != want && ++wrong <= 3) {
                ADD_FAILURE() << "x " << x << " y " << y << ": " << at(*img, x, 239 - y)
                              << " for LCD value " << lcd[y * 320 + x];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

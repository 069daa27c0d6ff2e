// --gif and the GIF writer, read back with giflib's own decoder: the frames drawn one over
// the other end on the runner's screenshot, pixel for pixel, and the delays add up to the
// time the passes take in the window.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/files/gif_writer.h"
#include "runner_support.h"

namespace {

struct Decoded {
    int frames = 0;
    int total_cs = 0;
    std::vector<std::uint8_t> rgb;  // the last frame drawn over the others, top line first
};

std::optional<Decoded> decode(const std::string& path) {
    int status = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &status);
    if (gif == nullptr) return std::nullopt;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &status);
        return std::nullopt;
    }
    Decoded d;
    d.rgb.assign(static_cast<std::size_t>(gif->SWidth) * gif->SHeight * 3, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        if (map == nullptr) return std::nullopt;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const GifColorType c = map->Colors[image.RasterBits[y * desc.Width + x]];
                std::uint8_t* p =
                    &d.rgb[(static_cast<std::size_t>(desc.Top + y) * gif->SWidth + desc.Left + x) *
                           3];
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
            }
        }
        GraphicsControlBlock control{};
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) d.total_cs += control.DelayTime;
        ++d.frames;
    }
    DGifCloseFile(gif, &status);
    return d;
}

TEST(Gif, TheFramesEndOnTheScreenshotAndLastAsLongAsThePasses) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        int total_cs;  // 40 ms a pass in RUN, HOLD's 100 ms
        int max_frames;
    } cases[] = {
        {"menu tour", {"--keys", "M 20 >> 20 + 20 + 20 - 20 M 20"}, 4 * 126, 126},
        {"every fifth pass",
         {"--keys", "M 20 >> 20 + 20 + 20 - 20 M 19", "--gif-every", "5"},
         4 * 125,
         25},
        {"HOLD", {"--keys", "P 9"}, 4 + 10 * 9, 10},
        // AUTO, SCAN, NONE: round the single shot, which would hold after its sweep.
        {"free running", {"--keys", "<< << << - - 100", "--clock", "1700000000"}, 4 * 105, 105},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        std::vector<std::string> args = {"--headless", "--gif", dir.file("run.gif"), "--screenshot",
                                         dir.file("end.png")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const SimResult r = run_sim(args);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const auto gif = decode(dir.file("run.gif"));
        ASSERT_TRUE(gif) << c.name;
        const auto png = read_png(dir.file("end.png"));
        ASSERT_TRUE(png) << c.name;
        EXPECT_EQ(gif->rgb, png->px) << c.name;
        EXPECT_EQ(gif->total_cs, c.total_cs) << c.name;
        EXPECT_GE(gif->frames, 2) << c.name;
        EXPECT_LE(gif->frames, c.max_frames) << c.name;  // equal neighbours are merged
        std::printf("  %s: %d frames, %lld bytes\n", c.name, gif->frames,
                    static_cast<long long>(std::filesystem::file_size(dir.file("run.gif"))));
    }
}

TEST(Gif, DelaysAddUpToTheCentisecondAndAPictureOfManyColoursIsRefused) {
    ScratchDir dir;
    GifWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(dir.file("a.gif"), error)) << error;
    ScreenRgb a{};
    ScreenRgb b{};
    b[0] = 255;
    // 7 ms frames alternate: rounded one by one they would come to 0 or 1 cs each.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(writer.add_frame(i % 2 ? b : a, 7));
    ASSERT_TRUE(writer.close(error)) << error;
    const auto gif = decode(dir.file("a.gif"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->total_cs, 21);
    EXPECT_EQ(gif->frames, 30);

    GifWriter many;
    ASSERT_TRUE(many.open(dir.file("b.gif"), error)) << error;
    ScreenRgb rainbow{};
    for (std::size_t i = 0; i < rainbow.size() / 3; ++i) {  // a colour of its own a pixel
        rainbow[3 * i] = static_cast<std::uint8_t>(i);
        rainbow[3 * i + 1] = static_cast<std::uint8_t>(i >> 8);
    }
    EXPECT_TRUE(many.add_frame(rainbow, 40));
    many.add_frame(a, 40);  // writes the rainbow, which cannot be held losslessly
    EXPECT_FALSE(many.close(error));
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.gif")));
}

TEST(Gif, AnUnwritablePathIsRefusedBeforeTheRun) {
    const SimResult r = run_sim({"--headless", "--gif", "/no/such/folder/x.gif"});
    EXPECT_TRUE(refused(r, "x.gif"));
    EXPECT_TRUE(refused(run_sim({"--headless", "--gif-every", "0"}), "--gif-every"));
}

}  // namespace

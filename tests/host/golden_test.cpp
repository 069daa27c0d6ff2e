// Golden frames: tests/golden is a folder of check cases (NAME.keys and the screenshot
// NAME.png that scripts/regen-golden writes), run through hr7413-sim check as a user's own
// folder would be.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/runner_support.h"

namespace {

namespace fs = std::filesystem;

TEST(GoldenFrames, CheckPassesEveryCaseOfTheFolder) {
    std::size_t cases = 0;
    for (const auto& entry : fs::directory_iterator(HR7413_GOLDEN_DIR)) {
        cases += entry.path().extension() == ".keys";
    }
    ASSERT_GT(cases, 0u) << HR7413_GOLDEN_DIR << " holds no cases";
    const std::string report = std::string(HR7413_GOLDEN_OUT) + "/report";
    const SimResult r = run_sim({"check", HR7413_GOLDEN_DIR, "--report", report});
    EXPECT_EQ(r.status, 0) << r.err << "the failed cases' frames and differences are in "
                           << report << "/index.html (scripts/regen-golden if the change is meant)";
    EXPECT_EQ(r.out, std::to_string(cases) + " passed, 0 failed\n") << r.err;
}

// check compares host colours; each golden picture must still hold one LCD value a pixel,
// every picture must belong to a case, and none be left over from a case that is gone.
TEST(GoldenFrames, EveryPictureIsAScreenOfLcdValuesWithItsCase) {
    for (const auto& entry : fs::directory_iterator(HR7413_GOLDEN_DIR)) {
        if (entry.path().extension() != ".png") continue;
        const std::string png = entry.path().string();
        EXPECT_TRUE(fs::exists(fs::path(png).replace_extension(".keys"))) << png << " has no case";
        const auto img = read_png(png);
        ASSERT_TRUE(img.has_value() && img->rgb8 && img->width == 320 && img->height == 240)
            << png << " is not a 320 x 240 RGB PNG";
        std::size_t strays = 0;
        for (std::size_t i = 0; i < img->px.size(); i += 3) {
            strays += !lcd_value_of(img->px[i], img->px[i + 1], img->px[i + 2]).has_value();
        }
        EXPECT_EQ(strays, 0u) << png << ": pixels whose colour no LCD value has";
    }
}

}  // namespace

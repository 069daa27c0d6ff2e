// Golden frames: the LCD after fixed headless sessions, compared value for value with the
// screenshots kept in tests/golden (regenerated on purpose only, by scripts/regen-golden).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/runner_support.h"

namespace {

struct GoldenCase {
    std::string name;
    std::string clock;
    std::string passes;
    std::string keys;
};

std::ostream& operator<<(std::ostream& os, const GoldenCase& c) {
    return os << c.name;
}

std::vector<GoldenCase> load_cases() {
    std::vector<GoldenCase> cases;
    std::ifstream in(std::string(HR7413_GOLDEN_DIR) + "/cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        GoldenCase c;
        if (!(fields >> c.name) || c.name[0] == '#') continue;
        fields >> c.clock >> c.passes;
        std::getline(fields >> std::ws, c.keys);
        cases.push_back(c);
    }
    return cases;
}

class GoldenFrame : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenFrame, LcdMatchesTheStoredFrameValueForValue) {
    const GoldenCase& c = GetParam();
    const std::string golden = std::string(HR7413_GOLDEN_DIR) + "/" + c.name + ".png";
    const auto img = read_png(golden);
    ASSERT_TRUE(img.has_value()) << golden << " is missing or unreadable: run scripts/regen-golden";
    ASSERT_TRUE(img->rgb8 && img->width == 320 && img->height == 240) << golden;

    const ScratchDir dir;
    const SimResult r = run_sim({"--headless", "--clock", c.clock, "--passes", c.passes, "--keys",
                                 c.keys, "--lcd-dump", dir.file("lcd.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto bytes = read_bytes(dir.file("lcd.bin"));
    ASSERT_TRUE(bytes.has_value());
    const std::vector<std::uint16_t> lcd = dump_values(*bytes);
    ASSERT_EQ(lcd.size(), 76800u);

    int differing = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t* p = &img->px[((239 - y) * 320 + x) * 3];
            const auto want = lcd_value_of(p[0], p[1], p[2]);
            ASSERT_TRUE(want.has_value())
                << golden << ": no LCD value has the colour at x " << x << " y " << y;
            if (lcd[y * 320 + x] != *want && ++differing <= 5) {
                ADD_FAILURE() << c.name << " x " << x << " y " << y << ": LCD 0x" << std::hex
                              << lcd[y * 320 + x] << ", golden 0x" << *want;
            }
        }
    }
    EXPECT_EQ(differing, 0) << "pixels differ from " << golden
                            << " (scripts/regen-golden if the change is meant)";
}

INSTANTIATE_TEST_SUITE_P(Frames, GoldenFrame, ::testing::ValuesIn(load_cases()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(GoldenFrames, EveryStoredFrameHasACaseAndThereAreCases) {
    const std::vector<GoldenCase> cases = load_cases();
    ASSERT_FALSE(cases.empty()) << HR7413_GOLDEN_DIR << "/cases.txt is missing or empty";
    for (const auto& entry : std::filesystem::directory_iterator(HR7413_GOLDEN_DIR)) {
        if (entry.path().extension() != ".png") continue;
        const std::string stem = entry.path().stem().string();
        bool listed = false;
        for (const GoldenCase& c : cases) listed = listed || c.name == stem;
        EXPECT_TRUE(listed) << entry.path() << " has no line in cases.txt";
    }
}

}  // namespace

// Golden frames: the LCD after fixed headless sessions, compared value for value with the
// screenshots kept in tests/golden (regenerated on purpose only, by scripts/regen-golden).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/png_writer.h"
#include "host/runner_support.h"

namespace {

struct GoldenCase {
    std::string name;
    std::string clock;
    std::string passes;
    std::vector<std::string> options;  // runner options in the --name=value form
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
        // Options come before the key script; a key token never starts with "--".
        while ((fields >> std::ws).peek() == '-') {
            std::string word;
            fields >> word;
            if (!word.starts_with("--")) {
                c.keys = word + " ";
                break;
            }
            c.options.push_back(word);
        }
        std::string rest;
        std::getline(fields >> std::ws, rest);
        c.keys += rest;
        cases.push_back(c);
    }
    return cases;
}

// A run of case c compared with the frame stored in golden_png.
struct Comparison {
    std::string error;            // why no comparison could be made; empty when it was made
    std::vector<std::size_t> at;  // LCD elements (y * 320 + x) that differ
    std::vector<std::uint16_t> lcd, want;
    std::string actual, diff;  // the pictures written on a mismatch
};

Comparison compare_with_golden(const GoldenCase& c, const std::string& golden_png) {
    Comparison result;
    const auto img = read_png(golden_png);
    if (!img.has_value() || !img->rgb8 || img->width != 320 || img->height != 240) {
        result.error =
            golden_png + " is missing or not a 320 x 240 RGB PNG: run scripts/regen-golden";
        return result;
    }
    const ScratchDir dir;
    std::vector<std::string> args = {"--headless",
                                     "--clock",
                                     c.clock,
                                     "--passes",
                                     c.passes,
                                     "--keys",
                                     c.keys,
                                     "--lcd-dump",
                                     dir.file("lcd.bin"),
                                     "--screenshot",
                                     dir.file("frame.png")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const SimResult r = run_sim(args);
    const auto bytes = read_bytes(dir.file("lcd.bin"));
    if (r.status != 0 || !bytes.has_value()) {
        result.error = "the run failed: " + r.err;
        return result;
    }
    result.lcd = dump_values(*bytes);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t* p = &img->px[((239 - y) * 320 + x) * 3];
            const auto want = lcd_value_of(p[0], p[1], p[2]);
            if (!want.has_value()) {
                result.error = golden_png + ": no LCD value has the colour at x " +
                               std::to_string(x) + " y " + std::to_string(y);
                return result;
            }
            result.want.push_back(*want);
            if (result.lcd[y * 320 + x] != *want) result.at.push_back(y * 320 + x);
        }
    }
    if (result.at.empty()) return result;
    // The frame the run made and a picture of the difference (the frame dimmed, every
    // changed pixel in magenta) go into the build folder, where they can be looked at.
    const std::filesystem::path out = HR7413_GOLDEN_OUT;
    std::filesystem::create_directories(out);
    result.actual = (out / (c.name + ".actual.png")).string();
    result.diff = (out / (c.name + ".diff.png")).string();
    std::filesystem::copy_file(dir.file("frame.png"), result.actual,
                               std::filesystem::copy_options::overwrite_existing);
    std::vector<std::uint8_t> rgb = read_png(result.actual)->px;
    for (std::uint8_t& v : rgb) v = static_cast<std::uint8_t>(v / 4);
    for (const std::size_t i : result.at) {
        std::uint8_t* p = &rgb[((239 - i / 320) * 320 + i % 320) * 3];
        p[0] = 255, p[1] = 0, p[2] = 255;
    }
    std::string error;
    if (!png_save_rgb(result.diff, rgb.data(), 320, 240, error)) result.error = error;
    return result;
}

class GoldenFrame : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenFrame, LcdMatchesTheStoredFrameValueForValue) {
    const GoldenCase& c = GetParam();
    const std::string golden = std::string(HR7413_GOLDEN_DIR) + "/" + c.name + ".png";
    const Comparison r = compare_with_golden(c, golden);
    ASSERT_EQ(r.error, "");
    for (std::size_t k = 0; k < r.at.size() && k < 5; ++k) {
        const std::size_t i = r.at[k];
        ADD_FAILURE() << c.name << " x " << i % 320 << " y " << i / 320 << ": LCD 0x" << std::hex
                      << r.lcd[i] << ", golden 0x" << r.want[i];
    }
    EXPECT_TRUE(r.at.empty()) << r.at.size() << " pixels differ from " << golden
                              << " (scripts/regen-golden if the change is meant); the run's frame "
                              << "is " << r.actual << ", the difference " << r.diff;
}

TEST(GoldenFrames, AMismatchLeavesTheRunsFrameAndADifferencePicture) {
    // The start-up screen compared with the frame after 37 passes: the trace differs.
    const GoldenCase c{"mismatch-selftest", "1700000000", "0", {}, ""};
    const Comparison r = compare_with_golden(c, std::string(HR7413_GOLDEN_DIR) + "/pass-37.png");
    ASSERT_EQ(r.error, "");
    ASSERT_FALSE(r.at.empty());
    const auto actual = read_png(r.actual);
    const auto diff = read_png(r.diff);
    ASSERT_TRUE(actual.has_value() && diff.has_value());
    std::size_t magenta = 0;
    for (std::size_t i = 0; i < diff->px.size(); i += 3) {
        const bool m = diff->px[i] == 255 && diff->px[i + 1] == 0 && diff->px[i + 2] == 255;
        magenta += m;
        if (!m) {
            EXPECT_EQ(diff->px[i], actual->px[i] / 4) << "pixel " << i / 3 << " not dimmed";
        }
    }
    EXPECT_EQ(magenta, r.at.size());
    std::filesystem::remove(r.actual);
    std::filesystem::remove(r.diff);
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

/*
 * Works out which pixels of a headless screenshot can be relied on, then compares other pictures
 * on those alone. headless_expectation repeats one script with different extra passes and clocks,
 * keeps the first frame and marks as stable the pixels that never change. mismatches and
 * differences use that mask, and an empty one means there is no expectation.
 */
#include "lcd_expectation.h"

bool headless_expectation(const std::string& sim, const std::string& script, const std::string& dir,
                          Expectation& e) {
    e = Expectation{};
    const std::string path = dir + "/headless.png";
    bool first = true;
    for (int extra = 0; extra <= 11; ++extra) {
        for (const char* clock : {"1000000000", "1700000123"}) {
            // The second character tells the clocks apart. The second clock runs only at 0, 5 and
            // 10 extra passes, making 15 runs in all.
            if (extra % 5 != 0 && clock[1] == '7') continue;
            const std::vector<std::string> argv = {sim,
                                                   "--headless",
                                                   "--keys",
                                                   script + " 30",
                                                   "--passes",
                                                   std::to_string(extra),
                                                   "--clock",
                                                   clock,
                                                   "--screenshot",
                                                   path};
            RgbImage shot;
            // A failure in a later run leaves e partly filled, so it is usable only after true.
            if (!run_output(argv, "") || !read_png(path, shot)) return false;
            if (shot.width != 320 || shot.height != 240) return false;
            if (first) {
                e.image = shot;
                e.stable.assign(320 * 240, true);
                first = false;
                continue;
            }
            for (int i = 0; i < 320 * 240; ++i) {
                if (shot.at(i % 320, i / 320) != e.image.at(i % 320, i / 320)) e.stable[i] = false;
            }
        }
    }
    for (bool s : e.stable) e.stable_count += s;
    return true;
}

int mismatches(const RgbImage& window, const Expectation& e, int scale) {
    if (e.stable.empty()) return 320 * 240;
    if (window.width < 320 * scale || window.height < 240 * scale) return 320 * 240;
    int count = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Reads the top left pixel of each scaled block: at scale 2, (10, 5) is read at (20,
            // 10).
            if (e.stable[y * 320 + x] && window.at(x * scale, y * scale) != e.image.at(x, y)) {
                ++count;
            }
        }
    }
    return count;
}

int differences(const Expectation& a, const Expectation& b) {
    // Here a missing expectation gives 0, whereas mismatches counts every pixel.
    if (a.stable.empty() || b.stable.empty()) return 0;
    int count = 0;
    for (int i = 0; i < 320 * 240; ++i) {
        if (a.stable[i] && b.stable[i] &&
            a.image.at(i % 320, i / 320) != b.image.at(i % 320, i / 320)) {
            ++count;
        }
    }
    return count;
}

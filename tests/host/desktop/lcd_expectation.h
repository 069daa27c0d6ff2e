// What the headless runner shows after a key script, and which of its pixels hold still:
// the script is run again with further passes across a whole blink period and at another
// calendar time, and only the pixels that agree in every run are compared with a window.
#pragma once

#include <string>
#include <vector>

#include "x11_harness.h"

struct Expectation {
    RgbImage image;
    std::vector<bool> stable;  // per LCD pixel, y * 320 + x
    int stable_count = 0;
};

// Runs sim --headless with script followed by 30 passes (and the variations); false when a
// run or its screenshot fails. dir takes the screenshots.
bool headless_expectation(const std::string& sim, const std::string& script, const std::string& dir,
                          Expectation& e);

// Stable LCD pixels where a window capture (at scale) differs from the expectation.
int mismatches(const RgbImage& window, const Expectation& e, int scale = 1);

// Stable pixels of both that differ between two expectations: what a key changed.
int differences(const Expectation& a, const Expectation& b);
